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
# new. `newsboat -i FILE` runs beside ours from the same state (a fresh urls
# file, then the one it wrote), its runs and ours taking turns in an order
# that alternates. gpo (gpodder) has an import command, but it subscribes to
# each channel by fetching its feed, so it is no file import: it is not run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-5}
sizes=${SIZES:-500 1000 2000 4000}

for tool in /usr/bin/time newsboat; do
  if ! command -v "$tool" > /dev/null; then
    echo "opml_import_bench.sh: needs $tool (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)" >&2
    exit 1
  fi
done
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

printf '%-9s %-7s %-9s %10s %10s %9s %s\n' channels run program "median s" "peak MB" "vs ours" result
timed() { # program kind n i command...: appends the wall time and peak memory of one run
  local prog=$1 kind=$2 n=$3 i=$4 start end
  shift 4
  start=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$work/mem" "$@" > "$work/out-$prog" 2>&1
  end=$EPOCHREALTIME
  awk -v s="$start" -v e="$end" 'BEGIN { print e - s }' >> "$work/times-$prog"
  tail -1 "$work/mem" >> "$work/peaks-$prog"
}
for n in $sizes; do
  file=$work/subscriptions-$n.opml
  python3 "$root/bench/gen_opml.py" "$file" "$n"
  for kind in new again; do
    for prog in podcasts newsboat; do : > "$work/times-$prog"; : > "$work/peaks-$prog"; done
    for ((i = 0; i < runs; i++)); do
      dev=$work/dev-$n-$i
      nb=$work/nb-$n-$i
      if [[ $kind == new ]]; then
        rm -rf "$dev" "$nb"
        mkdir -p "$nb"
        : > "$nb/config"
      fi
      order=(podcasts newsboat)
      ((i % 2)) && order=(newsboat podcasts)
      for prog in "${order[@]}"; do
        case $prog in
        podcasts) PODCASTS_DEVICE_ROOT=$dev timed podcasts "$kind" "$n" "$i" "$cli" import "$file" ;;
        newsboat) HOME=$nb timed newsboat "$kind" "$n" "$i" newsboat -u "$nb/urls" -c "$nb/cache.db" -C "$nb/config" -i "$file" ;;
        esac
      done
    done
    ours=$(median < "$work/times-podcasts")
    for prog in podcasts newsboat; do
      m=$(median < "$work/times-$prog")
      result=$(tr -d '\n' < "$work/out-$prog" | cut -c1-60)
      [[ $prog == newsboat ]] && result="$(wc -l < "$work/nb-$n-0/urls") lines in its urls file"
      printf '%-9s %-7s %-9s %10.3f %10.1f %8.2fx %s\n' "$n" "$kind" "$prog" "$m" \
        "$(sort -n "$work/peaks-$prog" | tail -1 | awk '{ print $1 / 1024 }')" \
        "$(awk -v a="$m" -v b="$ours" 'BEGIN { print a / (b > 0 ? b : 1) }')" "$result"
    done
  done
done
