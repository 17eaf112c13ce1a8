#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Writes N podcast feeds of 50-500 items each (deterministic), for the update benchmark.
import os
import random
import sys

out, count = sys.argv[1], int(sys.argv[2])
os.makedirs(out, exist_ok=True)
rng = random.Random(42)
words = "news science history music talk tech design sport weather story interview week daily".split()
for n in range(count):
    items = rng.randint(50, 500)
    title = f"Bench Show {n:03d}"
    parts = [
        '<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0" '
        'xmlns:content="http://purl.org/rss/1.0/modules/content/">\n<channel>\n'
        f"<title>{title}</title>\n<link>http://127.0.0.1/show{n}</link>\n"
        f"<description>Benchmark show {n}</description>\n<language>en</language>\n"
    ]
    for i in range(items):
        text = " ".join(rng.choice(words) for _ in range(60))
        day = 1 + i % 28
        parts.append(
            f"<item><title>{title} episode {i}</title><link>http://127.0.0.1/show{n}/{i}</link>"
            f"<description><![CDATA[<p>{text}</p>]]></description>"
            f"<pubDate>Mon, {day:02d} Jul 2024 10:{i % 60:02d}:00 GMT</pubDate>"
            f'<enclosure url="http://127.0.0.1/media/{n}/{i}.mp3" length="{1000000 + i}" type="audio/mpeg"/>'
            f"<guid>show{n}-{i}</guid></item>\n"
        )
    parts.append("</channel>\n</rss>\n")
    with open(os.path.join(out, f"feed{n:03d}.xml"), "w", encoding="utf-8") as f:
        f.write("".join(parts))
