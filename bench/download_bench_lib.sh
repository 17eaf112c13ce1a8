# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2154  # bench_name and work come from the sourcing script
# Sourced by the download benchmarks: a local nginx serving a folder, a timed
# run under /usr/bin/time, and the report comparing podcasts-cli with curl.
# The caller sets bench_name (for messages) and work (its scratch folder),
# and defines bench_clear, which removes what a run downloaded.

bench_nginx_pid=""

# bench_check_tools CLI: ends the script when a tool or the CLI is missing.
bench_check_tools() {
  local tool
  for tool in nginx curl /usr/bin/time python3; do
    command -v "$tool" >/dev/null || { echo "$bench_name: $tool is missing (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)" >&2; exit 2; }
  done
  [[ -x "$1" ]] || { echo "$bench_name: no podcasts-cli at $1 (build it, or pass its path)" >&2; exit 2; }
}

bench_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# bench_start_nginx PORT TYPES PROBE: serves $work/www on 127.0.0.1:PORT with
# the MIME TYPES given (nginx "types" entries) and waits until PROBE answers.
bench_start_nginx() {
  local port="$1" types="$2" probe="$3"
  mkdir -p "$work/nginx"
  # nginx started by root serves as an unprivileged user, who must read the files.
  chmod 755 "$work" "$work/www"
  cat > "$work/nginx/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 64; }
http {
  # What the server sent, request by request: the benchmarks count the bytes.
  log_format sent '\$status \$body_bytes_sent "\$http_range"';
  access_log $work/nginx/access.log sent;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { $types }
  server {
    listen 127.0.0.1:$port;
    root $work/www;
  }
}
CONF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" &
  bench_nginx_pid=$!
  local _
  for _ in $(seq 50); do
    curl -sf -o /dev/null -r 0-0 "http://127.0.0.1:$port/$probe" && break
    sleep 0.1
  done
}

bench_stop_nginx() {
  if [[ -n "$bench_nginx_pid" ]]; then kill "$bench_nginx_pid" 2>/dev/null || true; wait "$bench_nginx_pid" 2>/dev/null || true; fi
}

# bench_random_file PATH MIB: real data blocks (not a sparse file), so that
# the server reads what it sends.
bench_random_file() {
  head -c "$(($2 * 1024 * 1024))" /dev/urandom > "$1"
}

# bench_measure COMMAND...: prints "seconds peak_kib" of one run, with what
# runs leave cleared before and after.
bench_measure() {
  bench_clear
  bench_timed "$@"
  bench_clear
}

# bench_timed COMMAND...: prints "seconds peak_kib" of one run as it finds
# the files.
bench_timed() {
  local stats="$work/time.txt"
  /usr/bin/time -v -o "$stats" "$@" >/dev/null 2>"$work/stderr.txt" || {
    echo "$bench_name: failed: $*" >&2; cat "$work/stderr.txt" >&2; exit 1; }
  local wall rss
  wall="$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$stats")"
  rss="$(awk -F': ' '/Maximum resident set size/ {print $2}' "$stats")"
  python3 - "$wall" "$rss" <<'PY'
import sys
parts = [float(p) for p in sys.argv[1].split(":")]
secs = 0.0
for p in parts:
    secs = secs * 60 + p
print(f"{secs:.3f} {sys.argv[2]}")
PY
}

# bench_median: the median of the numbers on standard input, one a line.
bench_median() {
  sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# bench_sent_bytes: the body bytes nginx sent since the last call.
bench_sent_bytes() {
  local log="$work/nginx/access.log" seen="$work/nginx/access.seen"
  local lines total
  lines="$(wc -l < "$log")"
  total="$(awk -v from="$(cat "$seen" 2>/dev/null || echo 0)" 'NR > from { s += $2 } END { print s + 0 }' "$log")"
  echo "$lines" > "$seen"
  echo "$total"
}

# bench_report KIND VERB SIZE SMALL CLI_RUNS CURL_RUNS CLI_RSS CURL_RSS CLI_SMALL_RSS CURL_SMALL_RSS:
# the runs are space-separated seconds; KIND names what was fetched
# ("file", "episode"), VERB the podcasts-cli command.
bench_report() {
  local cli_median curl_median
  cli_median="$(tr ' ' '\n' <<<"$5" | bench_median)"
  curl_median="$(tr ' ' '\n' <<<"$6" | bench_median)"
  python3 - "$@" "$cli_median" "$curl_median" <<'PY'
import sys
kind, verb = sys.argv[1], sys.argv[2]
size, small = int(sys.argv[3]), int(sys.argv[4])
cli_runs, curl_runs = sys.argv[5], sys.argv[6]
cli_rss, curl_rss, cli_small_rss, curl_small_rss = (int(x) for x in sys.argv[7:11])
cli_s, curl_s = float(sys.argv[11]), float(sys.argv[12])
mib = lambda s: size / s if s > 0 else float("inf")
cli_label = f"podcasts-cli {verb}"
curl_label = "curl -o".ljust(len(cli_label))
print(f"{kind}: {size} MiB from nginx on 127.0.0.1, median of {len(cli_runs.split())} runs each, taking turns")
print(f"  runs (s) podcasts-cli: {cli_runs}   curl: {curl_runs}")
print(f"  {cli_label}: {mib(cli_s):8.1f} MiB/s   peak RSS {cli_rss / 1024:6.1f} MiB ({small} MiB {kind}: {cli_small_rss / 1024:.1f} MiB)")
print(f"  {curl_label}: {mib(curl_s):8.1f} MiB/s   peak RSS {curl_rss / 1024:6.1f} MiB ({small} MiB file: {curl_small_rss / 1024:.1f} MiB)")
print(f"  throughput ratio podcasts-cli / curl: {curl_s / cli_s:.2f}")
print(f"  podcasts-cli memory growth {small} MiB -> {size} MiB: {(cli_rss - cli_small_rss) / 1024:+.1f} MiB")
PY
}
