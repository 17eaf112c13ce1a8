#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Makes the download folders of a device for the library benchmark: CHANNELS
# channel folders spread over the three storage roots (every tenth one on two
# roots), FILES files in all, a few bytes each, mostly audio and video.
#   gen_library.py DEVICE_ROOT [FILES] [CHANNELS]
import os
import sys

root = sys.argv[1]
files = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
channels = int(sys.argv[3]) if len(sys.argv) > 3 else 200
roots = [os.path.join(root, top, "Podcasts") for top in ("My Documents", "My Storage", "Storage Card")]
extensions = ["mp3", "mp3", "mp4", "m4a", "pdf"]

for n in range(files):
    channel = n % channels
    # Every tenth channel has folders on two roots; the rest one.
    where = roots[(channel + (n // channels) % 2 * (channel % 10 == 0)) % 3]
    folder = os.path.join(where, "Channel %03d" % channel)
    os.makedirs(folder, exist_ok=True)
    name = "Episode %05d of channel %03d.%s" % (n, channel, extensions[n % len(extensions)])
    with open(os.path.join(folder, name), "wb") as f:
        f.write(b"x" * (1 + n % 7))
