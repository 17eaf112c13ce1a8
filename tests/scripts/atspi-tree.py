#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Prints what a screen reader sees of the running window over at-spi (role
# and name of every object under the application) and fails when one of the
# names given on the command line is missing. Run by atspi-check.sh.
import sys
import time

import pyatspi


def walk(node, depth, seen):
    if node is None or depth > 40:
        return
    try:
        role = node.getRoleName()
        name = node.name
    except Exception:
        return
    print("  " * depth + f"{role}: {name!r}")
    seen.add(name)
    for i in range(node.childCount):
        walk(node.getChildAtIndex(i), depth + 1, seen)


def main():
    app_name, wanted = sys.argv[1], sys.argv[2:]
    deadline = time.time() + 20
    while time.time() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        app = next((a for a in apps if a is not None and a.name == app_name), None)
        if app is not None and app.childCount > 0:
            seen = set()
            walk(app, 0, seen)
            missing = [w for w in wanted if w not in seen]
            if not missing:
                return 0
        time.sleep(1)
    print("missing:", missing if app is not None else f"no application {app_name!r}", file=sys.stderr)
    return 1


sys.exit(main())
