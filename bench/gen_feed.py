#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes a large RSS 2.0 podcast feed for the parse benchmark.

Each item carries a long HTML description and content:encoded in CDATA,
an enclosure, a date and the usual iTunes extras, so the file looks like a
big real-world feed. The output is the same for the same arguments.
"""
import argparse
import random

WORDS = ("podcast episode interview music science history news story guest host talk "
         "week today season chapter listener question answer update review special live "
         "recording studio world people idea future past city night morning").split()


def sentence(rng, n):
    return " ".join(rng.choice(WORDS) for _ in range(n)).capitalize() + "."


def paragraph_html(rng, sentences):
    parts = []
    for _ in range(sentences):
        s = sentence(rng, rng.randint(8, 16))
        if rng.random() < 0.3:
            s = "<b>" + s + "</b>"
        elif rng.random() < 0.2:
            s = '<a href="https://example.com/notes/%d">%s</a>' % (rng.randint(1, 99999), s)
        parts.append(s)
    return "<p>" + " ".join(parts) + "</p>"


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--items", type=int, default=5000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("out")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    days = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
    months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
    with open(args.out, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n'
                  '<rss version="2.0" xmlns:content="http://purl.org/rss/1.0/modules/content/"'
                  ' xmlns:itunes="http://www.itunes.com/dtds/podcast-1.0.dtd"'
                  ' xmlns:atom="http://www.w3.org/2005/Atom">\n<channel>\n'
                  '<title>Benchmark Radio</title>\n<link>https://example.com/</link>\n'
                  '<atom:link href="https://example.com/feed.xml" rel="self" type="application/rss+xml"/>\n'
                  '<description>A generated feed with many long episodes.</description>\n'
                  '<language>en-us</language>\n<copyright>Nobody</copyright>\n'
                  '<lastBuildDate>Mon, 01 Jan 2024 00:00:00 GMT</lastBuildDate>\n'
                  '<itunes:author>Bench Host</itunes:author>\n<itunes:explicit>false</itunes:explicit>\n'
                  '<image><url>https://example.com/cover.jpg</url><title>Benchmark Radio</title>'
                  '<link>https://example.com/</link></image>\n')
        for i in range(args.items, 0, -1):
            description = "".join(paragraph_html(rng, 3) for _ in range(3))
            content = "".join(paragraph_html(rng, 3) for _ in range(5))
            date = "%s, %02d %s %d %02d:%02d:%02d +0000" % (
                days[i % 7], 1 + i % 28, months[i % 12], 2000 + i % 24, i % 24, i % 60, (i * 7) % 60)
            out.write("<item>\n<title>Episode %d: %s</title>\n" % (i, sentence(rng, 6)))
            out.write("<link>https://example.com/episodes/%d</link>\n" % i)
            out.write('<guid isPermaLink="false">bench-%d</guid>\n' % i)
            out.write("<pubDate>%s</pubDate>\n" % date)
            out.write("<description><![CDATA[%s]]></description>\n" % description)
            out.write("<content:encoded><![CDATA[%s]]></content:encoded>\n" % content)
            out.write('<enclosure url="https://cdn.example.com/audio/episode-%d.mp3" length="%d" type="audio/mpeg"/>\n'
                      % (i, rng.randint(5_000_000, 150_000_000)))
            out.write("<itunes:duration>%02d:%02d:%02d</itunes:duration>\n" % (i % 3, i % 60, i % 59))
            out.write("<itunes:episode>%d</itunes:episode>\n<itunes:explicit>false</itunes:explicit>\n</item>\n" % i)
        out.write("</channel>\n</rss>\n")


if __name__ == "__main__":
    main()
