#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian 12 packages the build, the tests and the benchmarks need
# (librsvg2-bin renders the icon; desktop-file-utils, appstream, man-db and
# zsh check the desktop entry, the metainfo, the manual pages and completions;
# mpv reads the playlist back and sox makes the short audio files it plays;
# gio opens files in the desktop's default application).
# Only missing packages are installed, and nothing at all (no root, no package
# index refresh) when every one is there: the names are real packages, never
# virtual ones that dpkg cannot report as installed. Run as root or with sudo.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev
  libxml2-dev libxml2-utils libcurl4-openssl-dev
  libgtest-dev libgmock-dev libcpp-httplib-dev libbenchmark-dev
  clang libclang-rt-14-dev openssl tzdata dbus-daemon
  fonts-dejavu-core
  librsvg2-bin man-db groff-base
  desktop-file-utils appstream zsh
  mpv sox libsox-fmt-base libsox-fmt-mp3 libglib2.0-bin
  # the HTTP/2 and HTTP/1.1 server over TLS of the connection tests
  nginx-light
  # the window read over the accessibility bus as a screen reader does
  xvfb at-spi2-core python3-pyatspi python3-gi gir1.2-atspi-2.0
)
# What scripts/package.sh needs to make the Debian package.
if [[ "${PODCASTS_PACKAGE_DEPS:-0}" == 1 ]]; then
  packages+=(dpkg-dev file binutils fakeroot)
fi
if [[ "${PODCASTS_BENCH_DEPS:-0}" == 1 ]]; then
  packages+=(nginx-light python3-podcastparser gpodder newsboat curl time)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
echo "Installing: ${missing[*]}" >&2
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
