#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Downloads one large file from a local nginx with `podcasts-cli fetch` and
# with `curl -o`, taking turns, and reports the throughput ratio and both
# peak memories. A second, small file shows whether memory grows with size.
#
#   bench/fetch_bench.sh [path/to/podcasts-cli]
#   SIZE_MIB=1024 SMALL_MIB=64 RUNS=3 bench/fetch_bench.sh
#   OUT_DIR=/dev/shm bench/fetch_bench.sh   # downloads into memory: no disk noise
#
# Needs nginx-light, curl and time (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${1:-${PODCASTS_CLI:-$root/build/src/app/podcasts-cli}}"
size_mib="${SIZE_MIB:-1024}"
small_mib="${SMALL_MIB:-64}"
runs="${RUNS:-3}"
out_dir="${OUT_DIR:-}"
bench_name=fetch_bench
# shellcheck source=bench/download_bench_lib.sh
source "$root/bench/download_bench_lib.sh"
bench_check_tools "$cli"

work="$(mktemp -d /tmp/fetch_bench.XXXXXX)"
cleanup() {
  bench_stop_nginx
  rm -rf "$work"
  if [[ -n "${out:-}" ]]; then rm -f "$out"; fi
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/device"
bench_random_file "$work/www/big.bin" "$size_mib"
bench_random_file "$work/www/small.bin" "$small_mib"
port="$(bench_free_port)"
bench_start_nginx "$port" "application/octet-stream bin;" small.bin

export PODCASTS_DEVICE_ROOT="$work/device"
out="${out_dir:-$work}/fetch_bench_out.$$"
bench_clear() { rm -f "$out"; }

declare -a cli_big curl_big
cli_rss_big=0; curl_rss_big=0
for _ in $(seq "$runs"); do
  read -r s r < <(bench_measure curl -sf -o "$out" "http://127.0.0.1:$port/big.bin")
  curl_big+=("$s"); (( r > curl_rss_big )) && curl_rss_big=$r
  read -r s r < <(bench_measure "$cli" fetch -q "http://127.0.0.1:$port/big.bin" "$out")
  cli_big+=("$s"); (( r > cli_rss_big )) && cli_rss_big=$r
done
read -r _ cli_rss_small < <(bench_measure "$cli" fetch -q "http://127.0.0.1:$port/small.bin" "$out")
read -r _ curl_rss_small < <(bench_measure curl -sf -o "$out" "http://127.0.0.1:$port/small.bin")

bench_report file fetch "$size_mib" "$small_mib" "${cli_big[*]}" "${curl_big[*]}" \
  "$cli_rss_big" "$curl_rss_big" "$cli_rss_small" "$curl_rss_small"
