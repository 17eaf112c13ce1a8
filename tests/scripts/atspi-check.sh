#!/bin/sh
# SPDX-License-Identifier: MIT
# Starts the window on a display of its own with a session bus and an
# accessibility bus of its own, and reads it over at-spi as a screen reader
# would: the main view's names, a list's rows and a pop-up menu's items.
#   tests/scripts/atspi-check.sh build/src/app/gui/podcasts
# Exits 77 (skipped) only when a tool it needs is not installed.
set -eu
program=$1
here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3 # the system Python, where python3-pyatspi installs the module
launcher=/usr/libexec/at-spi-bus-launcher
for tool in Xvfb dbus-run-session dbus-daemon "$python" "$launcher"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
    exit 77
  fi
done
if ! "$python" -c 'import pyatspi' 2>/dev/null; then
  echo "SKIP: python3-pyatspi is not installed (scripts/install-deps.sh installs it)"
  exit 77
fi

work=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# The server picks a free display and writes its number once it listens,
# so that parallel runs never meet on one display.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r number <"$work/display"
mkdir "$work/device" "$work/runtime" "$work/config"
chmod 700 "$work/runtime"

# Everything else lives and dies inside one private session bus; the
# accessibility bus is found through it, never through the display.
status=0
env -u AT_SPI_BUS_ADDRESS DISPLAY=":$number" XDG_RUNTIME_DIR="$work/runtime" \
  XDG_CONFIG_HOME="$work/config" PODCASTS_DEVICE_ROOT="$work/device" \
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0 \
  dbus-run-session -- sh -c '
    "$2" --launch-immediately >/dev/null 2>&1 &
    bus=$!
    "$0" >"$4/app.log" 2>&1 &
    app=$!
    status=0
    "$1" "$3/atspi-tree.py" podcasts "Podcast" "Episode List" "Last 10 Podcasts" "Library" "Exit" "Menu" \
      --open "Podcast" --rows 1 --menu "Menu" --items "New Subscription" "Enter URL" || status=$?
    kill $app 2>/dev/null || true
    wait $app 2>/dev/null || true
    kill $bus 2>/dev/null || true
    exit $status' "$program" "$python" "$launcher" "$here" "$work" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- the program said:"
  cat "$work/app.log" 2>/dev/null || true
fi
exit "$status"
