#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Parses a generated RSS feed of 5,000 items (about 14 MB, long CDATA
# descriptions and content:encoded) side by side with libxml2's own parse
# (xmllint --noout, the floor for a tree parser; --stream, its streaming
# reader) and with podcastparser, and prints the median wall time, the
# throughput and the peak memory (max RSS) of each, the peak against the
# file's size, and for podcasts-cli the peak above its own start-up
# (podcasts-cli --version, the cli-start row).
#
#   bench/feed_parse.sh [BUILD_DIR] [RUNS]
#
# With REFERENCE_CLI set to another podcasts-cli (an earlier build), its
# parse-feed runs interleaved with the others as the reference row, for a
# before and after from one run.
# BUILD_DIR (default build-bench) is configured as a Release build when it
# is new. Every tool runs RUNS times (default 9), interleaved, as a process
# of its own, so each figure includes that program's start-up.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-9}

# Debian's module, whatever python3 comes first on PATH.
python=/usr/bin/python3
if ! command -v xmllint >/dev/null || [[ ! -x /usr/bin/time ]] || ! "$python" -c 'import podcastparser' 2>/dev/null; then
  echo "feed_parse.sh: needs xmllint, time and python3-podcastparser (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)" >&2
  exit 1
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPODCASTS_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target podcasts-cli feed_parse_bench >/dev/null

feed=$build/bench/feed_5000.xml
mkdir -p "$build/bench"
if [[ ! "$feed" -nt "$root/bench/gen_feed.py" ]]; then
  python3 "$root/bench/gen_feed.py" --items 5000 "$feed"
fi
bytes=$(stat -c %s "$feed")

cli=$build/src/app/podcasts-cli
parser=$build/bench/feed_parse_bench
tools=(xmllint xmllint-stream parse-feed parse-only cli-start podcastparser)
[[ -n ${REFERENCE_CLI:-} ]] && tools+=(reference)
command_of() {
  case $1 in
    xmllint) cmd=(xmllint --noout "$feed") ;;
    xmllint-stream) cmd=(xmllint --stream --noout "$feed") ;;
    cli-start) cmd=("$cli" --version) ;;
    parse-feed) cmd=("$cli" parse-feed "$feed") ;;
    reference) cmd=("$REFERENCE_CLI" parse-feed "$feed") ;;
    parse-only) cmd=("$parser" "$feed" 1) ;;
    podcastparser)
      cmd=("$python" -c 'import sys, podcastparser
with open(sys.argv[1], "rb") as f: podcastparser.parse("file://" + sys.argv[1], f)' "$feed") ;;
  esac
}

samples=$(mktemp)
memory=$(mktemp)
trap 'rm -f "$samples" "$memory"' EXIT
for ((i = 0; i < runs; i++)); do
  for t in "${tools[@]}"; do
    command_of "$t"
    start=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$memory" "${cmd[@]}" >/dev/null
    end=$EPOCHREALTIME
    echo "$t $start $end $(tail -1 "$memory")" >>"$samples"
  done
done

awk -v f="$feed" -v b="$bytes" -v r="$runs" 'BEGIN { printf "feed: %s (%.2f MB, 5000 items), %d runs each\n", f, b / 1e6, r }'
printf '%-14s %10s %10s %10s %8s %12s %10s\n' tool "median s" "MB/s" "peak MB" "x file" "above start" "x xmllint"
awk -v bytes="$bytes" -v order="${tools[*]}" '
  { t = $3 - $2; n[$1]++; time[$1, n[$1]] = t; if ($4 > peak[$1]) peak[$1] = $4 }
  END {
    split(order, names, " ")
    for (k = 1; k in names; k++) {
      tool = names[k]; m = n[tool]
      for (i = 1; i <= m; i++) s[i] = time[tool, i]
      for (i = 1; i <= m; i++) for (j = i + 1; j <= m; j++) if (s[j] < s[i]) { x = s[i]; s[i] = s[j]; s[j] = x }
      med[tool] = (m % 2) ? s[(m + 1) / 2] : (s[m / 2] + s[m / 2 + 1]) / 2
    }
    for (k = 1; k in names; k++) {
      tool = names[k]
      above = (tool == "parse-feed") ? sprintf("%.1f", (peak[tool] - peak["cli-start"]) / 1024) : "-"
      printf "%-14s %10.3f %10.1f %10.1f %8.2f %12s %10.2f\n", tool, med[tool], bytes / 1e6 / med[tool], peak[tool] / 1024,
        peak[tool] * 1024 / bytes, above, med[tool] / med["xmllint"]
    }
  }' "$samples"
