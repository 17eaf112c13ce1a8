#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Downloads one large episode from a local nginx with `podcasts-cli download`
# (subscribed channel, storage checks, partial file, rename) and the same
# file with `curl -o`, taking turns, and reports the throughput ratio and
# both peak memories. A second, small episode shows whether memory grows
# with the size. Then a download stopped half-way is resumed: nginx counts
# the bytes it sends, which must be no more than the missing ones, and the
# resume is timed against `curl -C -` finishing the same partial file. Runs
# take turns, who goes first alternating; figures are medians. With
# episode_download_bench built, it also counts the progress reports a
# screen-like listener handles for the large file.
#
#   bench/episode_download_bench.sh [path/to/podcasts-cli]
#   SIZE_MIB=1024 SMALL_MIB=64 RUNS=3 bench/episode_download_bench.sh
#   OUT_DIR=/dev/shm bench/episode_download_bench.sh   # downloads into memory: no disk noise
#
# Needs nginx-light, curl and time (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-${PODCASTS_CLI:-$root/build/src/app/podcasts-cli}}"
consumer="${PODCASTS_DOWNLOAD_BENCH:-$(dirname "$cli")/../../bench/episode_download_bench}"
size_mib="${SIZE_MIB:-1024}"
small_mib="${SMALL_MIB:-64}"
runs="${RUNS:-3}"
out_dir="${OUT_DIR:-}"
bench_name=episode_download_bench
# shellcheck source=bench/download_bench_lib.sh
source "$root/bench/download_bench_lib.sh"
bench_check_tools "$cli"

work="$(mktemp -d /tmp/episode_bench.XXXXXX)"
out_base="$(mktemp -d "${out_dir:-$work}/episode_bench_out.XXXXXX")"
cleanup() {
  bench_stop_nginx
  rm -rf "$work" "$out_base"
}
trap cleanup EXIT

mkdir -p "$work/www"
bench_random_file "$work/www/big.mp3" "$size_mib"
bench_random_file "$work/www/small.mp3" "$small_mib"
port="$(bench_free_port)"
cat > "$work/www/feed.xml" <<EOF
<?xml version="1.0"?>
<rss version="2.0"><channel><title>Bench Show</title>
<item><title>Large episode</title><enclosure url="http://127.0.0.1:$port/big.mp3" type="audio/mpeg" length="$((size_mib * 1024 * 1024))"/></item>
<item><title>Small episode</title><enclosure url="http://127.0.0.1:$port/small.mp3" type="audio/mpeg" length="$((small_mib * 1024 * 1024))"/></item>
</channel></rss>
EOF
bench_start_nginx "$port" "audio/mpeg mp3; application/rss+xml xml;" feed.xml

# One device whose downloads go below OUT_DIR, subscribed to the channel.
export PODCASTS_DEVICE_ROOT="$out_base/device"
export no_proxy=127.0.0.1
"$cli" subscribe "http://127.0.0.1:$port/feed.xml" >/dev/null
episodes="$out_base/device/My Storage/Podcasts/Bench Show"
out="$out_base/curl_out.mp3"
bench_clear() { rm -rf "$episodes" "$out"; }

declare -a cli_big curl_big
cli_rss_big=0; curl_rss_big=0
for i in $(seq "$runs"); do
  for who in $( ((i % 2)) && echo "cli curl" || echo "curl cli"); do
    if [[ $who == curl ]]; then
      read -r s r < <(bench_measure curl -sf -o "$out" "http://127.0.0.1:$port/big.mp3")
      curl_big+=("$s"); (( r > curl_rss_big )) && curl_rss_big=$r
    else
      read -r s r < <(bench_measure "$cli" download -q "Bench Show" 1)
      cli_big+=("$s"); (( r > cli_rss_big )) && cli_rss_big=$r
    fi
  done
done
read -r _ cli_rss_small < <(bench_measure "$cli" download -q "Bench Show" 2)
read -r _ curl_rss_small < <(bench_measure curl -sf -o "$out" "http://127.0.0.1:$port/small.mp3")

bench_report episode download "$size_mib" "$small_mib" "${cli_big[*]}" "${curl_big[*]}" \
  "$cli_rss_big" "$curl_rss_big" "$cli_rss_small" "$curl_rss_small"

# A download stopped half-way (SIGINT, as Ctrl-C): its partial and record
# are kept once and put back before every resumed run.
size_bytes=$((size_mib * 1024 * 1024))
partial="$episodes/Large episode.qdl"
bench_clear
"$cli" download -q "Bench Show" 1 >/dev/null 2>&1 &
dl_pid=$!
until [[ -f "$partial" ]] && (( $(stat -c %s "$partial") >= size_bytes / 2 )); do
  kill -0 "$dl_pid" 2>/dev/null || { echo "$bench_name: the download to stop ended first" >&2; exit 1; }
  sleep 0.01
done
kill -INT "$dl_pid"; wait "$dl_pid" || true
[[ -f "$partial.resume" ]] || { echo "$bench_name: the stopped download kept no record" >&2; exit 1; }
mkdir -p "$work/saved"
cp "$partial" "$partial.resume" "$work/saved/"
kept="$(stat -c %s "$partial")"
missing=$((size_bytes - kept))
restore() { bench_clear; mkdir -p "$episodes"; cp "$work/saved/"* "$episodes/"; }

declare -a cli_resume curl_resume
cli_rss_resume=0; max_sent=0
bench_sent_bytes >/dev/null
for i in $(seq "$runs"); do
  for who in $( ((i % 2)) && echo "cli curl" || echo "curl cli"); do
    restore
    if [[ $who == curl ]]; then
      cp "$partial" "$out"
      read -r s _ < <(bench_timed curl -sf -C - -o "$out" "http://127.0.0.1:$port/big.mp3")
      curl_resume+=("$s")
      cmp -s "$out" "$work/www/big.mp3" || { echo "$bench_name: curl's resumed file differs" >&2; exit 1; }
      bench_sent_bytes >/dev/null
    else
      read -r s r < <(bench_timed "$cli" download -q "Bench Show" 1)
      cli_resume+=("$s"); (( r > cli_rss_resume )) && cli_rss_resume=$r
      cmp -s "$episodes/Large episode.mp3" "$work/www/big.mp3" || {
        echo "$bench_name: the resumed episode differs" >&2; exit 1; }
      sent="$(bench_sent_bytes)"; (( sent > max_sent )) && max_sent=$sent
    fi
  done
done
bench_clear
python3 - "$kept" "$missing" "$max_sent" "${cli_resume[*]}" "${curl_resume[*]}" "$cli_rss_resume" "$cli_rss_small" "$small_mib" <<'PY'
import statistics, sys
kept, missing, sent = (int(x) for x in sys.argv[1:4])
cli = [float(x) for x in sys.argv[4].split()]
curl = [float(x) for x in sys.argv[5].split()]
rss, small_rss, small = int(sys.argv[6]), int(sys.argv[7]), sys.argv[8]
mib = missing / 1048576
c, k = statistics.median(cli), statistics.median(curl)
print(f"resume: {kept} bytes kept, {missing} missing; median of {len(cli)} runs each, taking turns")
print(f"  runs (s) podcasts-cli: {' '.join(sys.argv[4].split())}   curl -C -: {' '.join(sys.argv[5].split())}")
print(f"  bytes nginx sent per resumed download (most): {sent} ({'no more than' if sent <= missing else 'MORE than'} the missing bytes)")
print(f"  podcasts-cli resume: {mib / c:8.1f} MiB/s   curl -C -: {mib / k:8.1f} MiB/s   ratio {k / c:.2f}")
print(f"  podcasts-cli peak RSS resuming: {rss / 1024:.1f} MiB ({small} MiB whole episode: {small_rss / 1024:.1f} MiB)")
PY

# The same download driven the way the download screen drives it: every
# transfer message goes through an owner window's queue.
if [[ -x "$consumer" ]]; then
  rm -rf "$episodes"
  /usr/bin/time -v -o "$work/time.txt" "$consumer" "Bench Show" 1 >"$work/consumer.txt" 2>"$work/stderr.txt" || {
    echo "episode_download_bench: failed: $consumer" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  rss="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")"
  echo "  screen-like consumer: $(cat "$work/consumer.txt"), peak RSS $((rss / 1024)) MiB"
  rm -rf "$episodes"
fi
