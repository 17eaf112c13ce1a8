#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Reads the running window over at-spi as a screen reader does and fails when
# something it should say is missing. Run by atspi-check.sh.
#   atspi-tree.py APP NAME... [--open BUTTON --rows N] [--menu KEY]
# Every NAME must be the name of an object under the application. --open
# presses the button of that name and then wants a list with at least N named
# rows; --menu opens the pop-up of the soft key of that name and wants its
# items, by name, among the application's menu items.
import argparse
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib


def walk(node, depth=0):
    """Yields (depth, role, name, node) for every object under node."""
    if node is None or depth > 40:
        return
    try:
        role = node.getRoleName()
        name = node.name
        count = node.childCount
    except Exception:
        return
    yield depth, role, name, node
    for i in range(count):
        try:
            child = node.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1)


def find_app(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name and app.childCount > 0:
            return app
    return None


def wait_for(what, probe, seconds=30):
    """Polls probe() until it returns something true; the last tree on failure."""
    deadline = time.time() + seconds
    while True:
        found = probe()
        if found or time.time() > deadline:
            return found
        time.sleep(0.25)


def dump(app):
    for depth, role, name, _ in walk(app):
        print("  " * depth + f"{role}: {name!r}")


def press(app, button, answer_late=False):
    """Does the first action of the object named button. A pop-up's press
    answers only once the pop-up closes (it runs until then), so with
    answer_late a missing answer is taken as done."""
    # The foremost screen's objects come last; those of a screen under it
    # are not showing.
    for _, role, name, node in reversed(list(walk(app))):
        if name != button or not node.getState().contains(pyatspi.STATE_SHOWING):
            continue
        try:
            action = node.queryAction()
        except NotImplementedError:
            continue
        if action.nActions > 0:
            if not answer_late:
                return action.doAction(0)
            Atspi.set_timeout(2000, -1)
            try:
                action.doAction(0)
            except GLib.GError:
                pass
            finally:
                Atspi.set_timeout(-1, -1)
            return True
    return False


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("names", nargs="*")
    parser.add_argument("--open")
    parser.add_argument("--rows", type=int, default=1)
    parser.add_argument("--menu")
    parser.add_argument("--items", nargs="*", default=[])
    args = parser.parse_args()

    app = wait_for("application", lambda: find_app(args.app))
    if app is None:
        print(f"no application {args.app!r} on the accessibility bus", file=sys.stderr)
        return 1

    class Missing(Exception):
        pass

    def fail(message):
        dump(app)
        raise Missing(message)

    def named(roles):
        return [name for _, role, name, _ in walk(app) if role in roles and name]

    def missing_names():
        seen = {name for _, _, name, _ in walk(app)}
        return [n for n in args.names if n not in seen]

    def press_then_read(button, roles, enough, failure, answer_late=False):
        if not press(app, button, answer_late):
            fail(f"no {button!r} to press")
        found = wait_for(failure, lambda: (lambda got: got if enough(got) else None)(named(roles)))
        if not found:
            fail(failure)
        return found

    try:
        if wait_for("names", lambda: not missing_names()) is False and missing_names():
            fail(f"missing: {missing_names()}")
        if args.open:
            rows = press_then_read(args.open, ("list item",), lambda got: len(got) >= args.rows,
                                   f"fewer than {args.rows} named list rows after {args.open!r}")
            print("rows:", rows)
        if args.menu:
            items = press_then_read(args.menu, ("menu item", "check menu item"),
                                    lambda got: got and all(i in got for i in args.items),
                                    f"the pop-up of {args.menu!r} shows no items {args.items!r}", answer_late=True)
            print("menu items:", items)
    except Missing as e:
        print(e, file=sys.stderr)
        return 1
    return 0


sys.exit(main())
