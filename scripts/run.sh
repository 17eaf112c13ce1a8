#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing, builds the GUI program and starts it.
#   scripts/run.sh [program arguments]     e.g. scripts/run.sh -reload
# PODCASTS_SCALE sets the window's zoom (default 2); PODCASTS_BUILD_DIR the build folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${PODCASTS_BUILD_DIR:-build}

scripts/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" --target podcasts --parallel "$(nproc)"
exec "$build_dir/src/app/gui/podcasts" "$@"
