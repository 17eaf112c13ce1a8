#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes damaged copies of feed files, the way the fuzzer damages its
inputs: cut short, bytes changed, and the fuzzer's dictionary tokens
(fuzz/feed_fuzzer.dict) dropped in at random places. The same arguments
give the same files.

    feed_mutants.py OUT_DIR COPIES FILE...
"""
import ast
import os
import random
import sys


def tokens(dictionary):
    found = []
    with open(dictionary, encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith('"'):
                found.append(ast.literal_eval(line).encode("latin-1", "backslashreplace"))
    return found


def mutate(rng, data, words):
    data = bytearray(data)
    for _ in range(rng.randint(1, 4)):
        how = rng.randrange(5)
        at = rng.randint(0, len(data))
        if how == 0:
            del data[at:]
        elif how == 1 and data:
            data[min(at, len(data) - 1)] = rng.randrange(256)
        elif how == 2:
            data[at:at] = rng.choice(words)
        elif how == 3:
            del data[at:at + rng.randint(1, 64)]
        else:
            start = rng.randint(0, len(data))
            data[at:at] = data[start:start + rng.randint(1, 256)]
    return bytes(data)


def main():
    out, copies, files = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    here = os.path.dirname(os.path.abspath(__file__))
    words = tokens(os.path.join(here, "..", "..", "fuzz", "feed_fuzzer.dict"))
    rng = random.Random(29)
    os.makedirs(out, exist_ok=True)
    for n, path in enumerate(sorted(files)):
        with open(path, "rb") as f:
            data = f.read()
        for k in range(copies):
            with open(os.path.join(out, "%04d-%d.xml" % (n, k)), "wb") as f:
                f.write(mutate(rng, data, words))


if __name__ == "__main__":
    main()
