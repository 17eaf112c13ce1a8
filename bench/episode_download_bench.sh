#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Downloads one large episode from a local nginx with `podcasts-cli download`
# (subscribed channel, storage checks, partial file, rename) and the same
# file with `curl -o`, taking turns, and reports the throughput ratio and
# both peak memories. A second, small episode shows whether memory grows
# with the size. With episode_download_bench built, it also counts the
# progress reports a screen-like listener handles for the large file.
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
for _ in $(seq "$runs"); do
  read -r s r < <(bench_measure curl -sf -o "$out" "http://127.0.0.1:$port/big.mp3")
  curl_big+=("$s"); (( r > curl_rss_big )) && curl_rss_big=$r
  read -r s r < <(bench_measure "$cli" download -q "Bench Show" 1)
  cli_big+=("$s"); (( r > cli_rss_big )) && cli_rss_big=$r
done
read -r _ cli_rss_small < <(bench_measure "$cli" download -q "Bench Show" 2)
read -r _ curl_rss_small < <(bench_measure curl -sf -o "$out" "http://127.0.0.1:$port/small.mp3")

bench_report episode download "$size_mib" "$small_mib" "${cli_big[*]}" "${curl_big[*]}" \
  "$cli_rss_big" "$curl_rss_big" "$cli_rss_small" "$curl_rss_small"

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
