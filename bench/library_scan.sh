#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Scans 10,000 files in 200 channel folders on the three storage roots:
# the library's first scan and a rescan with nothing changed, next to
# `find ROOTS -type f -printf '%s %T@\n'` over the same trees in the same
# run (the floor: one directory walk and one stat per file). Prints the
# median of RUNS runs of each and the peak memory.
#
#   bench/library_scan.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR (default build-bench) is configured as a Release build when it
# is new. The trees are in the page cache for every run (one warm-up walk).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-7}

if [[ ! -x /usr/bin/time ]]; then
  echo "library_scan.sh: needs time (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)" >&2
  exit 1
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPODCASTS_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target library_scan_bench >/dev/null
bench=$build/bench/library_scan_bench

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
device=$work/device
mkdir -p "$device"
python3 "$root/bench/gen_library.py" "$device" 10000 200
export PODCASTS_DEVICE_ROOT=$device
roots=("$device/My Documents/Podcasts" "$device/My Storage/Podcasts" "$device/Storage Card/Podcasts")
echo "files: $(find "${roots[@]}" -type f | wc -l), channel folders: $(find "${roots[@]}" -mindepth 1 -maxdepth 1 -type d | wc -l) on 3 roots"

# Warm-up: the page cache, and the device's first start (registry, folders).
find "${roots[@]}" -type f -printf '%s %T@\n' >/dev/null
"$bench" 1 >/dev/null

samples=$work/samples
for ((i = 0; i < runs; i++)); do
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/mem" find "${roots[@]}" -type f -printf '%s %T@\n' >/dev/null
  end=$EPOCHREALTIME
  echo "find $start $end $(tail -1 "$work/mem")" >>"$samples"

  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/mem" "$bench" 5 >"$work/out"
  end=$EPOCHREALTIME
  read -r _ files _ folders _ first _ rescan _ peak_first _ peak <"$work/out"
  echo "process $start $end $(tail -1 "$work/mem")" >>"$samples"
  echo "first 0 $first $peak_first" >>"$samples"
  echo "rescan 0 $rescan $peak" >>"$samples"
done
echo "library: $files files, $folders channel folder rows; $runs runs"

printf '%-34s %10s %10s %10s\n' what "median s" "x find" "peak MB"
awk '
  { t = $3 - $2; n[$1]++; time[$1, n[$1]] = t; if ($4 > peak[$1]) peak[$1] = $4 }
  END {
    split("find first rescan process", names, " ")
    label["find"] = "find -type f -printf (process)"
    label["first"] = "library first scan (in process)"
    label["rescan"] = "library rescan (in process)"
    label["process"] = "bench process: start, 1 + 5 scans"
    for (k = 1; k in names; k++) {
      tool = names[k]; m = n[tool]
      for (i = 1; i <= m; i++) s[i] = time[tool, i]
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (s[j] < s[i]) { x = s[i]; s[i] = s[j]; s[j] = x }
      med[tool] = (m % 2) ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
    }
    for (k = 1; k in names; k++) {
      tool = names[k]
      printf "%-34s %10.4f %10.2f %10.1f\n", label[tool], med[tool], med[tool] / med["find"], peak[tool] / 1024
    }
  }' "$samples"
