#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Time from process start to the main view painted, with a subscription file
# of 1,000 channels (each with a small cached feed), and the program's peak
# resident memory at that moment. Median of RUNS runs after one warm-up.
#   bench/startup_bench.sh [BUILD_DIR]     (CHANNELS=1000 RUNS=7 by default)
# Runs offscreen unless QT_QPA_PLATFORM says otherwise.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
program=$build/src/app/gui/podcasts
channels=${CHANNELS:-1000}
runs=${RUNS:-7}
[[ -x $program ]] || { echo "no program at $program; build the podcasts target first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" && chmod 700 "$work/run"
xml="$work/device/Program Files/Podcasts/xml"
mkdir -p "$xml"
python3 - "$xml" "$channels" <<'PY'
import sys, os
folder, count = sys.argv[1], int(sys.argv[2])
with open(os.path.join(folder, "Podcasts.opml"), "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<opml version="1.0">\n<head title="Bench"/>\n<body>\n')
    for i in range(count):
        title = f"Bench Channel {i:04d}"
        f.write(f'  <outline title="{title}" type="rss" version="RSS" '
                f'xmlUrl="http://127.0.0.1:9/feeds/{i}.xml" htmlUrl="http://127.0.0.1:9/{i}/"/>\n')
        with open(os.path.join(folder, title + ".xml"), "w", encoding="utf-8") as feed:
            feed.write('<?xml version="1.0"?><rss version="2.0"><channel>'
                       f'<title>{title}</title><link>http://127.0.0.1:9/{i}/</link><description>d</description>')
            for j in range(5):
                feed.write(f'<item><title>Episode {j}</title><pubDate>Mon, 0{j+1} Jan 2024 10:00:00 GMT</pubDate>'
                           f'<enclosure url="http://127.0.0.1:9/{i}/{j}.mp3" length="1000" type="audio/mpeg"/></item>')
            feed.write('</channel></rss>\n')
    f.write('</body>\n</opml>\n')
PY

run_once() {
  local start out
  start=$(date +%s%3N)
  out=$(PODCASTS_DEVICE_ROOT="$work/device" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
        PODCASTS_EXIT_WHEN_SHOWN=1 "$program")
  local shown rss
  shown=$(sed -n 's/^shown-at-ms=//p' <<<"$out")
  rss=$(sed -n 's/^peak-rss-kb=//p' <<<"$out")
  echo "$((shown - start)) $rss"
}

run_once >/dev/null # warm-up: first start writes the device's defaults
results=()
for ((i = 0; i < runs; i++)); do results+=("$(run_once)"); done
printf '%s\n' "${results[@]}" | sort -n | awk -v n="$runs" -v c="$channels" '
  { ms[NR] = $1; kb[NR] = $2 }
  END { m = int((n + 1) / 2); printf "channels: %d  runs: %d\nstart to main view shown: median %d ms (min %d, max %d)\npeak resident memory then: %.1f MB\n", c, n, ms[m], ms[1], ms[n], kb[m] / 1024 }'
