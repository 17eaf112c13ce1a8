#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package (Debian 12, as root or with sudo; installs what
# is missing): a Release build in build-release/, then cpack -G DEB.
#   scripts/package.sh          writes build-release/podcasts_<version>_<arch>.deb
# PODCASTS_JOBS sets the build's parallel jobs (default: every core). When
# lintian is installed, its findings on the package are printed.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build-release
jobs=${PODCASTS_JOBS:-$(nproc)}

PODCASTS_PACKAGE_DEPS=1 scripts/install-deps.sh
# Built with the hardening flags a Debian package is built with.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags() { echo "$(dpkg-buildflags --get "$1") $(dpkg-buildflags --get CPPFLAGS)"; }
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DPODCASTS_BUILD_TESTS=OFF -DPODCASTS_BUILD_BENCH=OFF \
  -DCMAKE_C_FLAGS="$(flags CFLAGS)" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build "$build_dir" --parallel "$jobs"
rm -f "$build_dir"/podcasts_*.deb
(cd "$build_dir" && cpack -G DEB)
package=$(ls "$build_dir"/podcasts_*.deb)
if command -v lintian >/dev/null; then
  echo "lintian $package:" >&2
  lintian --info "$package" >&2 || true
fi
echo "$package"
