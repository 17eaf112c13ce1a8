#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Downloads one large episode from a local nginx with `podcasts-cli download`
# (subscribed channel, storage checks, partial file, rename) and the same
# file with `curl -o`, taking turns, and reports the throughput ratio and
# both peak memories. A second, small episode shows whether memory grows
# with the size. With episode_download_bench built, it also counts the
# progress messages a screen-like owner window handles for the large file.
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

for tool in nginx curl /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "episode_download_bench: $tool is missing (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)" >&2; exit 2; }
done
[[ -x "$cli" ]] || { echo "episode_download_bench: no podcasts-cli at $cli (build it, or pass its path)" >&2; exit 2; }

work="$(mktemp -d /tmp/episode_bench.XXXXXX)"
out_base="$(mktemp -d "${out_dir:-$work}/episode_bench_out.XXXXXX")"
nginx_pid=""
cleanup() {
  if [[ -n "$nginx_pid" ]]; then kill "$nginx_pid" 2>/dev/null || true; wait "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work" "$out_base"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/nginx"
chmod 755 "$work" "$work/www"
# Real data blocks (not a sparse file), so that the server reads what it sends.
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/www/big.mp3"
head -c "$((small_mib * 1024 * 1024))" /dev/urandom > "$work/www/small.mp3"

port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
cat > "$work/www/feed.xml" <<EOF
<?xml version="1.0"?>
<rss version="2.0"><channel><title>Bench Show</title>
<item><title>Large episode</title><enclosure url="http://127.0.0.1:$port/big.mp3" type="audio/mpeg" length="$((size_mib * 1024 * 1024))"/></item>
<item><title>Small episode</title><enclosure url="http://127.0.0.1:$port/small.mp3" type="audio/mpeg" length="$((small_mib * 1024 * 1024))"/></item>
</channel></rss>
EOF
cat > "$work/nginx/nginx.conf" <<EOF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { audio/mpeg mp3; application/rss+xml xml; }
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
EOF
nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
nginx_pid=$!
for _ in $(seq 50); do
  curl -sf -o /dev/null "http://127.0.0.1:$port/feed.xml" && break
  sleep 0.1
done

# One device whose downloads go below OUT_DIR, subscribed to the channel.
export PODCASTS_DEVICE_ROOT="$out_base/device"
export no_proxy=127.0.0.1
"$cli" subscribe "http://127.0.0.1:$port/feed.xml" >/dev/null
episodes="$out_base/device/My Storage/Podcasts/Bench Show"
out="$out_base/curl_out.mp3"

# measure COMMAND...: prints "seconds peak_kib" of one run.
measure() {
  local stats="$work/time.txt"
  rm -rf "$episodes" "$out"
  /usr/bin/time -v -o "$stats" "$@" >/dev/null 2>"$work/stderr.txt" || {
    echo "episode_download_bench: failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  local wall rss
  wall="$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$stats")"
  rss="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$stats")"
  rm -rf "$episodes" "$out"
  python3 - "$wall" "$rss" <<'PY'
import sys
parts = [float(p) for p in sys.argv[1].split(":")]
secs = 0.0
for p in parts:
    secs = secs * 60 + p
print(f"{secs:.3f} {sys.argv[2]}")
PY
}

best() { sort -n | head -1; }

declare -a cli_big curl_big
cli_rss_big=0; curl_rss_big=0
for _ in $(seq "$runs"); do
  read -r s r < <(measure curl -sf -o "$out" "http://127.0.0.1:$port/big.mp3")
  curl_big+=("$s"); (( r > curl_rss_big )) && curl_rss_big=$r
  read -r s r < <(measure "$cli" download -q "Bench Show" 1)
  cli_big+=("$s"); (( r > cli_rss_big )) && cli_rss_big=$r
done
read -r _ cli_rss_small < <(measure "$cli" download -q "Bench Show" 2)
read -r _ curl_rss_small < <(measure curl -sf -o "$out" "http://127.0.0.1:$port/small.mp3")

cli_best="$(printf '%s\n' "${cli_big[@]}" | best)"
curl_best="$(printf '%s\n' "${curl_big[@]}" | best)"

python3 - "$size_mib" "$small_mib" "$cli_best" "$curl_best" "$cli_rss_big" "$curl_rss_big" \
  "$cli_rss_small" "$curl_rss_small" "${cli_big[*]}" "${curl_big[*]}" <<'PY'
import sys
size, small = int(sys.argv[1]), int(sys.argv[2])
cli_s, curl_s = float(sys.argv[3]), float(sys.argv[4])
cli_rss, curl_rss, cli_small_rss, curl_small_rss = (int(x) for x in sys.argv[5:9])
mib = lambda s: size / s if s > 0 else float("inf")
print(f"episode: {size} MiB from nginx on 127.0.0.1, best of {len(sys.argv[9].split())} runs each, taking turns")
print(f"  runs (s) podcasts-cli: {sys.argv[9]}   curl: {sys.argv[10]}")
print(f"  podcasts-cli download: {mib(cli_s):8.1f} MiB/s   peak RSS {cli_rss / 1024:6.1f} MiB ({small} MiB episode: {cli_small_rss / 1024:.1f} MiB)")
print(f"  curl -o              : {mib(curl_s):8.1f} MiB/s   peak RSS {curl_rss / 1024:6.1f} MiB ({small} MiB file: {curl_small_rss / 1024:.1f} MiB)")
print(f"  throughput ratio podcasts-cli / curl: {curl_s / cli_s:.2f}")
print(f"  podcasts-cli memory growth {small} MiB -> {size} MiB: {(cli_rss - cli_small_rss) / 1024:+.1f} MiB")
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
