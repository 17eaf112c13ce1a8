#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists the library at 10,000 and 100,000 files (200 and 2,000 channel
# folders on the three storage roots) three ways, interleaved in each run:
# `find ROOTS -type f -printf '%s %T@\n'` (the floor: one directory walk and
# one stat per file), `podcasts-cli library --json` (start-up, the scan and
# the JSON of every file), and library_scan_bench (the first scan and a
# rescan with nothing changed, in process). Prints the median of RUNS runs
# of each, its ratio to find and the peak memory.
#
#   bench/library_scan.sh [BUILD_DIR] [RUNS] [FILE_COUNTS...]
#
# With BASE_CLI set to another build's podcasts-cli (an earlier commit, say),
# that one runs in the same rotation too, and its `library --json` must give
# the same bytes.
#
# BUILD_DIR (default build-bench) is configured as a Release build when it
# is new. The trees are in the page cache for every run (one warm-up walk).
# Fails when a listing finds no file or another count than find.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-7}
shift $(($# > 2 ? 2 : $#))
counts=("$@")
((${#counts[@]})) || counts=(10000 100000)

if [[ ! -x /usr/bin/time ]]; then
  echo "library_scan.sh: needs time (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)" >&2
  exit 1
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPODCASTS_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target library_scan_bench podcasts-cli >/dev/null
bench=$build/bench/library_scan_bench
cli=$build/src/app/podcasts-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for count in "${counts[@]}"; do
  channels=$((count / 50))
  device=$work/device-$count
  mkdir -p "$device"
  python3 "$root/bench/gen_library.py" "$device" "$count" "$channels"
  export PODCASTS_DEVICE_ROOT=$device
  roots=("$device/My Documents/Podcasts" "$device/My Storage/Podcasts" "$device/Storage Card/Podcasts")
  found=$(find "${roots[@]}" -type f | wc -l)

  # Warm-up: the page cache, and the device's first start (registry, folders).
  find "${roots[@]}" -type f -printf '%s %T@\n' >/dev/null
  "$bench" 1 >/dev/null
  # The listing shows audio and video; the generator's other files are PDFs.
  media=$(find "${roots[@]}" -type f ! -name '*.pdf' | wc -l)
  "$cli" library --json >"$work/listing"
  listed=$(grep -c '"fileName"' "$work/listing" || true)
  if ((listed != media)); then
    echo "library_scan.sh: podcasts-cli library --json lists $listed files, find $media audio and video" >&2
    exit 1
  fi
  tools=(find cli bench)
  if [[ -n ${BASE_CLI:-} ]]; then
    "$BASE_CLI" library --json >"$work/base-listing"
    if ! cmp -s "$work/listing" "$work/base-listing"; then
      echo "library_scan.sh: $BASE_CLI library --json gives other bytes than $cli" >&2
      exit 1
    fi
    tools+=(base)
  fi

  samples=$work/samples-$count
  : >"$samples"
  for ((i = 0; i < runs; i++)); do
    # Rotated, so that no tool always runs right after the same one.
    order=("${tools[@]}")
    for ((k = 0; k < i % ${#tools[@]}; k++)); do order=("${order[@]:1}" "${order[0]}"); done
    for tool in "${order[@]}"; do
      case $tool in
        find) cmd=(find "${roots[@]}" -type f -printf '%s %T@\n') ;;
        cli) cmd=("$cli" library --json) ;;
        base) cmd=("$BASE_CLI" library --json) ;;
        bench) cmd=("$bench" 5) ;;
      esac
      start=$EPOCHREALTIME
      /usr/bin/time -f %M -o "$work/mem" "${cmd[@]}" >"$work/out"
      end=$EPOCHREALTIME
      echo "$tool $start $end $(tail -1 "$work/mem")" >>"$samples"
      if [[ $tool == bench ]]; then
        read -r _ files _ folders _ first _ rescan _ peak_first _ peak <"$work/out"
        echo "first 0 $first $peak_first" >>"$samples"
        echo "rescan 0 $rescan $peak" >>"$samples"
      fi
    done
  done
  if ((files != found)); then
    echo "library_scan.sh: the scan found $files files, find $found" >&2
    exit 1
  fi
  echo "library: $found files ($media audio and video listed), $folders channel folder rows on 3 roots; $runs runs"

  printf '%-36s %10s %10s %10s\n' what "median s" "x find" "peak MB"
  awk '
    { t = $3 - $2; n[$1]++; time[$1, n[$1]] = t; if ($4 > peak[$1]) peak[$1] = $4 }
    END {
      split("find cli base first rescan bench", names, " ")
      label["find"] = "find -type f -printf (process)"
      label["cli"] = "podcasts-cli library --json"
      label["base"] = "BASE_CLI library --json"
      label["first"] = "library first scan (in process)"
      label["rescan"] = "library rescan (in process)"
      label["bench"] = "bench process: start, 1 + 5 scans"
      for (k = 1; k in names; k++) {
        tool = names[k]; m = n[tool]
        for (i = 1; i <= m; i++) s[i] = time[tool, i]
        for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (s[j] < s[i]) { x = s[i]; s[i] = s[j]; s[j] = x }
        med[tool] = (m % 2) ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
      }
      for (k = 1; k in names; k++) {
        tool = names[k]
        if (!n[tool]) continue
        printf "%-36s %10.4f %10.2f %10.1f\n", label[tool], med[tool], med[tool] / med["find"], peak[tool] / 1024
      }
    }' "$samples"
  rm -rf "$device"
done
