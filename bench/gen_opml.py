#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes an OPML file of N channels in the shape other clients export: folders
# of 50 channels, outline text without title, type="rss", no htmlUrl for every
# third, UTF-8 titles with ampersands, and one channel in 20 listed twice.
import sys

out, count = sys.argv[1], int(sys.argv[2])
lines = ['<?xml version="1.0" encoding="utf-8"?>', '<opml version="2.0">',
         "  <head><title>Generated subscriptions</title></head>", "  <body>"]
for start in range(0, count, 50):
    lines.append(f'    <outline text="Folder {start // 50} &amp; more">')
    for n in range(start, min(start + 50, count)):
        html = "" if n % 3 == 0 else f' htmlUrl="https://show{n}.example.org/"'
        lines.append(f'      <outline type="rss" text="Bench Show {n:05d} &amp; Café"'
                     f' xmlUrl="https://feeds.example.org/show/{n}.xml?format=rss&amp;q={n}"{html}/>')
        if n % 20 == 0:
            lines.append(f'      <outline type="rss" text="Bench Show {n:05d} (again)"'
                         f' xmlUrl="HTTPS://Feeds.Example.org/show/{n}.xml?format=rss&amp;q={n}"/>')
    lines.append("    </outline>")
lines += ["  </body>", "</opml>", ""]
with open(out, "w", encoding="utf-8") as f:
    f.write("\n".join(lines))
