#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The window's update against `podcasts-cli update --all`: FEEDS feeds (2,000
# by default, 50-500 items each) served by a local nginx, then the same again with nothing changed on the server; and the
# episode list of a 3,000-item channel opened. Each round starts both
# programs from the same fresh device (no cached feeds, no validators), the
# order of the two rotating from round to round; medians over ROUNDS rounds.
#   bench/window_memory.sh BUILD_DIR [BUILD_DIR...]
# Several build folders (say, one of an older commit) run in the same rounds.
# AUTO=1: the window's runs queue new episodes after the update with
# AutoDownloadNew on, every channel known (window_memory_bench update auto).
# Needs nginx and /usr/bin/time (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh).
# Runs offscreen unless QT_QPA_PLATFORM says otherwise.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
(($# > 0)) || { echo "usage: window_memory.sh BUILD_DIR [BUILD_DIR...]" >&2; exit 2; }
count=${FEEDS:-2000}
rounds=${ROUNDS:-3}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

bench_name=window_memory
# shellcheck source=download_bench_lib.sh
source "$here/download_bench_lib.sh"
builds=()
for b in "$@"; do
    b=$(cd "$b" && pwd)
    bench_check_tools "$b/src/app/podcasts-cli"
    [[ -x $b/bench/window_memory_bench ]] || { echo "window_memory: no bench/window_memory_bench in $b (build it)" >&2; exit 2; }
    builds+=("$b")
done

work=$(mktemp -d)
bench_clear() { :; }
cleanup() {
    bench_stop_nginx
    rm -rf "$work"
}
trap cleanup EXIT

python3 "$here/gen_feeds.py" "$work/www" "$count"
python3 "$here/gen_feed.py" --items 3000 "$work/www/big.xml"
echo "feeds: $count, $(cat "$work"/www/feed*.xml | wc -c) bytes; big.xml: 3000 items, $(wc -c < "$work/www/big.xml") bytes"
port=$(bench_free_port)
bench_start_nginx "$port" "application/rss+xml xml;" big.xml

# The device every run starts from: the subscription file only.
fresh() { # folder
    local xml="$1/Program Files/Podcasts/xml" i
    rm -rf "$1"
    mkdir -p "$xml"
    {
        echo '<?xml version="1.0" encoding="UTF-8"?><opml version="1.1"><head><title>bench</title></head><body>'
        for ((i = 0; i < count; i++)); do
            printf '<outline title="Bench Show %03d" text="Bench Show %03d" type="rss" xmlUrl="http://127.0.0.1:%d/feed%03d.xml"/>\n' \
                $i $i "$port" $i
        done
        printf '<outline title="Big Show" text="Big Show" type="rss" xmlUrl="http://127.0.0.1:%d/big.xml"/>\n' "$port"
        echo '</body></opml>'
    } > "$xml/Podcasts.opml"
}

results=$work/results.tsv
: > "$results"
timed() { # label run -- command...: one line "label run seconds KiB" in results.tsv
    local label=$1 r=$2; shift 3
    local out=$work/out
    /usr/bin/time -v -o "$out.time" "$@" > "$out.stdout" 2> "$out.stderr" || echo "window_memory: $label $r exited with $?" >&2
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$out.time")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$out.time")
    printf '%s\t%s\t%s\t%s\n' "$label" "$r" "$wall" "$rss" >> "$results"
    printf '  %-28s %-9s %6.2f s %7.1f MiB  %s\n' "$label" "$r" "$wall" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" \
        "$(tail -n 1 "$out.stdout")"
    grep -v '^$' "$out.stderr" | head -n 3 | sed 's/^/    /' || true
}

programs=()
for b in "${builds[@]}"; do
    programs+=("cli|$b" "window|$b")
done
for ((round = 0; round < rounds; round++)); do
    echo "== round $((round + 1)) of $rounds"
    n=${#programs[@]}
    for ((k = 0; k < n; k++)); do
        entry=${programs[$(((k + round) % n))]}
        kind=${entry%%|*}
        b=${entry#*|}
        label="$kind $(basename "$(dirname "$b")")/$(basename "$b")"
        dev=$work/dev
        fresh "$dev"
        for r in changed unchanged; do
            if [[ $kind == cli ]]; then
                PODCASTS_DEVICE_ROOT=$dev timed "$label" $r -- "$b/src/app/podcasts-cli" update --all
            else
                PODCASTS_DEVICE_ROOT=$dev timed "$label" $r -- "$b/bench/window_memory_bench" update ${AUTO:+auto}
            fi
        done
        if [[ $kind == window ]]; then
            PODCASTS_DEVICE_ROOT=$dev timed "$label" open -- "$b/bench/window_memory_bench" open "Big Show" 11
        fi
    done
done

echo
echo "== medians over $rounds rounds (wall s, peak MiB)"
python3 - "$results" << 'PY'
import statistics, sys
rows = {}
for line in open(sys.argv[1]):
    label, r, wall, rss = line.rstrip("\n").split("\t")
    rows.setdefault((label, r), []).append((float(wall), int(rss) / 1024))
for (label, r), v in rows.items():
    print(f"{label:<30} {r:<10} {statistics.median(w for w, _ in v):7.2f} s {statistics.median(m for _, m in v):8.1f} MiB")
PY
