#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets with clang (ASan and UBSan on) and runs each
# for a while, seeded with the test fixtures. A crash, a leak or a sanitizer
# report fails the run and leaves the input in build-fuzz/findings/.
#   scripts/fuzz.sh [SECONDS]   seconds per target, 20 by default
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
scripts/install-deps.sh
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPODCASTS_BUILD_FUZZ=ON -DPODCASTS_BUILD_TESTS=OFF -DPODCASTS_BUILD_BENCH=OFF
targets=()
for source in fuzz/*_fuzzer.cpp; do
  targets+=("$(basename "$source" .cpp)")
done
# Only the targets: the programs and their widgets are not what is fuzzed.
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
findings=$PWD/build-fuzz/findings
mkdir -p "$findings"
for target in "${targets[@]}"; do
  name=${target%_fuzzer}
  seeds=tests/data/${name}s
  [[ -d $seeds ]] || seeds=tests/data/$name
  # New inputs go to a scratch corpus, never into the fixtures.
  corpus=$(mktemp -d)
  trap 'rm -rf "$corpus"' EXIT
  echo "fuzz: $target for ${seconds}s, seeds from $seeds"
  "build-fuzz/fuzz/$target" -max_total_time="$seconds" -dict="fuzz/$target.dict" \
    -artifact_prefix="$findings/$target-" -print_final_stats=1 "$corpus" "$seeds"
  rm -rf "$corpus"
done
