#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts the window on a display with an accessibility bus and reads it over
# at-spi, as a screen reader would. Needs python3-pyatspi and at-spi2-core
# (the system Python, where the package installs the module).
#   tests/scripts/atspi-check.sh build/src/app/gui/podcasts [display]
set -eu
program=$1
display=${2:-:67}
here=$(dirname "$0")
root=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$root"' EXIT
Xvfb "$display" -screen 0 1280x720x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
DISPLAY=$display PODCASTS_DEVICE_ROOT=$root QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  dbus-run-session -- sh -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    launcher=$!
    sleep 1
    "$0" &
    app=$!
    status=0
    /usr/bin/python3 "$1" podcasts "Podcast" "Episode List" "Last 10 Podcasts" "Library" "Exit" "Menu" || status=$?
    kill $app $launcher 2>/dev/null || true
    exit $status' "$program" "$here/atspi-tree.py"
