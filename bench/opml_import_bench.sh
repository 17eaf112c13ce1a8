#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Imports a generated OPML file of 2,000 channels (file import, no fetching)
# with `podcasts-cli import FILE` into a fresh device, and then once more when
# every channel is subscribed already (nothing to save); wall time and peak
# memory, the median of RUNS runs each. Smaller and larger files beside it show
# how the time grows with the number of channels.
#
#   bench/opml_import_bench.sh [BUILD_DIR] [RUNS]
#
# BUILD_DIR (default build-bench) is configured as a Release build when it is
# new. gpo (gpodder) has an import command, but it subscribes to each channel
# by fetching its feed, so it is no file import: it is not run beside ours.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-5}
sizes=${SIZES:-500 1000 2000 4000}

if [[ ! -x /usr/bin/time ]]; then
  echo "opml_import_bench.sh: needs time (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)" >&2
  exit 1
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPODCASTS_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target podcasts-cli --parallel "${PARALLEL:-4}" >/dev/null
cli=$build/src/app/podcasts-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home
mkdir -p "$HOME"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

printf '%-9s %-10s %10s %10s %s\n' channels run "median s" "peak MB" result
for n in $sizes; do
  file=$work/subscriptions-$n.opml
  python3 "$root/bench/gen_opml.py" "$file" "$n"
  for kind in new again; do
    : > "$work/times"
    : > "$work/peaks"
    for ((i = 0; i < runs; i++)); do
      dev=$work/dev-$n-$i
      if [[ $kind == new ]]; then rm -rf "$dev"; fi
      start=$EPOCHREALTIME
      PODCASTS_DEVICE_ROOT=$dev /usr/bin/time -f %M -o "$work/mem" "$cli" import "$file" > "$work/out" 2>&1
      end=$EPOCHREALTIME
      awk -v s="$start" -v e="$end" 'BEGIN { print e - s }' >> "$work/times"
      tail -1 "$work/mem" >> "$work/peaks"
    done
    printf '%-9s %-10s %10.3f %10.1f %s\n' "$n" "$kind" "$(median < "$work/times")" \
      "$(sort -n "$work/peaks" | tail -1 | awk '{ print $1 / 1024 }')" "$(tr -d '\n' < "$work/out")"
  done
done
