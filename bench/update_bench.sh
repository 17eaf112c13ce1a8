#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Updates 200 feeds served by a local nginx (spread over the host names
# 127.0.0.1-127.0.0.4) with `podcasts-cli update --all`, beside `gpo update`
# and `newsboat -x reload`, and beside another podcasts-cli (BEFORE=path, for
# a before/after comparison) in the same run.
#   bench/update_bench.sh [BUILD_DIR]   (needs PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)
# Environment: FEEDS (200), REPS (3), BEFORE (a second podcasts-cli), PEERS (1:
# gpo and newsboat run where they can), CASES (all of the list below),
# STREAMS (podcasts-cli's StreamsPerHost; its default when unset).
#
# Cases: plain HTTP with no delay; 50 ms added to every answer (a gate nginx
# asks before serving), over plain HTTP/1.1, HTTPS with HTTP/2 and HTTPS with
# HTTP/1.1 only; a 50 ms network round trip (a relay that delays every byte
# each way), plain and HTTP/2; 2 MB/s per connection (a relay that paces the
# server's bytes from the first one). HTTPS uses a certificate authority made
# here, which podcasts-cli is told through its CaFile setting; programs that
# cannot be told (the peers, a build without the setting) run on plain HTTP only.
#
# Each repetition runs every case for every program from the same fresh state
# (no subscriptions' validators, no cached feeds): the first run fetches every
# feed, the second is the first with validators, the third the steady state.
# Programs take turns in an order rotated every repetition; figures are medians.
# nginx logs every request with its connection and protocol: a run's requests,
# answers, body bytes, connections and protocols are counted from its lines.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-rel}
cli=$build/src/app/podcasts-cli
count=${FEEDS:-200}
reps=${REPS:-3}
before=${BEFORE:-}
peers=${PEERS:-1}
all_cases="0ms 50ms 50ms-h2 50ms-h1tls rtt50 rtt50-h2 2mbps"
cases=${CASES:-$all_cases}
hosts=4

for tool in nginx openssl gpo newsboat /usr/bin/time python3 curl; do
    command -v "$tool" > /dev/null || { echo "update_bench: $tool is missing (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)" >&2; exit 2; }
done
[[ -x "$cli" ]] || { echo "update_bench: no podcasts-cli at $cli (build it, or pass the build folder)" >&2; exit 2; }
[[ -z "$before" || -x "$before" ]] || { echo "update_bench: BEFORE=$before is not a program" >&2; exit 2; }

work=$(mktemp -d)
pids=()
cleanup() {
    [[ -f "$work/nginx/nginx.pid" ]] && kill "$(cat "$work/nginx/nginx.pid")" 2> /dev/null || true
    for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

python3 "$here/gen_feeds.py" "$work/www" "$count"
# nginx workers run unprivileged: they must be able to read the feeds.
chmod -R a+rX "$work"
feed_bytes=$(cat "$work"/www/*.xml | wc -c)
echo "feeds: $count, $feed_bytes bytes, on $hosts host names; $reps repetitions"

# The certificate authority and the servers' certificate, for all four names.
tls=$work/tls
mkdir -p "$tls"
san=$(for ((h = 1; h <= hosts; h++)); do printf 'IP:127.0.0.%d,' "$h"; done)
(
    cd "$tls"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "/CN=Bench Authority" \
        -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign -keyout ca.key -out ca.pem
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 -keyout server.key -out server.csr
    printf 'subjectAltName=%s\n' "${san%,}" > server.ext
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext -out server.pem
) > "$work/openssl.log" 2>&1 || { cat "$work/openssl.log" >&2; exit 2; }
chmod -R a+rX "$tls"

base=$((20000 + RANDOM % 20000))
# Ports nginx listens on; the relayed cases' clients go to the relay's port.
declare -A nginx_port=([0ms]=$base [50ms]=$((base + 1)) [50ms-h2]=$((base + 2)) [50ms-h1tls]=$((base + 3))
    [rtt50]=$((base + 4)) [rtt50-h2]=$((base + 5)) [2mbps]=$((base + 6)))
declare -A client_port=([0ms]=$base [50ms]=$((base + 1)) [50ms-h2]=$((base + 2)) [50ms-h1tls]=$((base + 3))
    [rtt50]=$((base + 14)) [rtt50-h2]=$((base + 15)) [2mbps]=$((base + 16)))
declare -A scheme=([0ms]=http [50ms]=http [50ms-h2]=https [50ms-h1tls]=https [rtt50]=http [rtt50-h2]=https [2mbps]=http)
gate_port=$((base + 20))

listen() { # port extra -> one listen line per host address
    local h
    for ((h = 1; h <= hosts; h++)); do printf 'listen 127.0.0.%d:%d%s; ' "$h" "$1" "$2"; done
}
cert="ssl_certificate $tls/server.pem; ssl_certificate_key $tls/server.key;"
gate="location / { auth_request /delay; } location = /delay { internal; access_log off; proxy_pass http://127.0.0.1:$gate_port; }"
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" << CONF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 4096; }
http {
  # conditional: 1 when the request carried If-None-Match or If-Modified-Since
  map "\$http_if_none_match\$http_if_modified_since" \$conditional { "" 0; default 1; }
  log_format bench '\$host \$status \$body_bytes_sent \$conditional \$connection \$server_protocol \$server_port "\$http_user_agent"';
  access_log $work/nginx/access.log bench;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  keepalive_requests 10000;
  types { application/rss+xml xml; }
  root $work/www;
  server { $(listen "${nginx_port[0ms]}" "") }
  # The gate answers after 50 ms; nginx then serves the file itself, with its
  # own ETag, Last-Modified and 304 handling.
  server { $(listen "${nginx_port[50ms]}" "") $gate }
  server { $(listen "${nginx_port[50ms-h2]}" " ssl http2") $cert $gate }
  server { $(listen "${nginx_port[50ms-h1tls]}" " ssl") $cert $gate }
  server { $(listen "${nginx_port[rtt50]}" "") }
  server { $(listen "${nginx_port[rtt50-h2]}" " ssl http2") $cert }
  server { $(listen "${nginx_port[2mbps]}" "") }
}
CONF
python3 "$here/delay_server.py" "$gate_port" 50 &
pids+=($!)
addresses=$(for ((h = 1; h <= hosts; h++)); do printf '127.0.0.%d,' "$h"; done)
addresses=${addresses%,}
python3 "$here/relay.py" "$addresses" "${client_port[rtt50]}" "${nginx_port[rtt50]}" --rtt 50 &
pids+=($!)
python3 "$here/relay.py" "$addresses" "${client_port[rtt50-h2]}" "${nginx_port[rtt50-h2]}" --rtt 50 &
pids+=($!)
python3 "$here/relay.py" "$addresses" "${client_port[2mbps]}" "${nginx_port[2mbps]}" --rate 2000000 &
pids+=($!)
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" -e "$work/nginx/error.log"
log=$work/nginx/access.log
for c in $cases; do
    for ((i = 0; i < 100; i++)); do
        curl -s --cacert "$tls/ca.pem" -o /dev/null "${scheme[$c]}://127.0.0.$hosts:${client_port[$c]}/feed000.xml" && break
        sleep 0.1
    done
done

urls() { # case -> one feed URL a line, feeds dealt out over the host names
    local i
    for ((i = 0; i < count; i++)); do
        printf '%s://127.0.0.%d:%d/feed%03d.xml\n' "${scheme[$1]}" $((i % hosts + 1)) "${client_port[$1]}" $i
    done
}
opml() { # url file -> subscription file
    local i=0 url
    echo '<?xml version="1.0" encoding="UTF-8"?><opml version="1.1"><head><title>bench</title></head><body>'
    while read -r url; do
        printf '<outline title="Bench Show %03d" text="Bench Show %03d" type="rss" xmlUrl="%s"/>\n' $i $i "$url"
        i=$((i + 1))
    done < "$1"
    echo '</body></opml>'
}

# gpo fetches every feed when it subscribes, so its fresh state is made once:
# subscribe untimed, then drop the episodes and the stored validators, so that
# its first timed update, like everyone's, gets and stores every feed whole.
urls 0ms > "$work/urls-template"
opml "$work/urls-template" > "$work/template.opml"
GPODDER_HOME=$work/gpo-template GPODDER_DOWNLOAD_DIR=$work/gpo-template/dl gpo import "$work/template.opml" > "$work/gpo-import.out" 2>&1
python3 - "$work/gpo-template/Database" "$count" << 'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("DELETE FROM episode")
db.execute("UPDATE podcast SET http_etag = NULL, http_last_modified = NULL")
db.commit()
n = db.execute("SELECT count(*) FROM podcast").fetchone()[0]
if n != int(sys.argv[2]):
    sys.exit(f"update_bench: gpo subscribed {n} of {sys.argv[2]} feeds")
db.execute("VACUUM")
PY

results=$work/results.tsv
: > "$results"
timed() { # case run program rep command...: one timed run, one line in results.tsv
    local c=$1 r=$2 prog=$3 rep=$4 name="$1-$2-$3-$4"; shift 4
    local out=$work/out/$name
    mkdir -p "$work/out"
    local from
    from=$(($(stat -c %s "$log") + 1))
    /usr/bin/time -v -o "$out.time" "$@" > "$out.stdout" 2> "$out.stderr" || echo "update_bench: $name exited with $?" >&2
    sleep 0.3 # the last log lines
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$out.time")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$out.time")
    tail -c +"$from" "$log" | grep -v '"curl/' > "$out.log" || true
    # requests, 200s, 304s, other statuses, body bytes, conditional requests, connections, protocols
    read -r req ok nm other bytes cond conns protos < <(awk '
        { req++; b += $3; cond += $4; conn[$5] = 1; proto[$6] = 1 }
        $2 == 200 { ok++ } $2 == 304 { nm++ } $2 != 200 && $2 != 304 { other++ }
        END { p = ""; for (k in proto) p = p (p == "" ? "" : ",") k; if (p == "") p = "-"
              printf "%d %d %d %d %d %d %d %s\n", req, ok, nm, other, b, cond, length(conn), p }' "$out.log")
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%s\n' "$c" "$r" "$prog" "$rep" "$wall" "$rss" \
        "$req" "$ok" "$nm" "$other" "$bytes" "$cond" "$conns" "$protos" >> "$results"
}

runs="first unchanged steady"
programs() { # case -> the programs that can run it
    echo podcasts
    [[ -n "$before" && ${scheme[$1]} == http ]] && echo before
    if [[ $peers == 1 && ${scheme[$1]} == http && $1 != rtt50 ]]; then
        echo gpo
        echo newsboat
    fi
}
run_program() { # case program rep: fresh state, then the three runs
    local c=$1 prog=$2 rep=$3 r state=$work/state/$1-$2-$3
    rm -rf "$state"
    mkdir -p "$state"
    case $prog in
    podcasts | before)
        local exe=$cli
        [[ $prog == before ]] && exe=$before
        mkdir -p "$state/dev/Program Files/Podcasts/xml"
        cp "$work/opml-$c" "$state/dev/Program Files/Podcasts/xml/Podcasts.opml"
        [[ ${scheme[$c]} == https ]] && PODCASTS_DEVICE_ROOT=$state/dev "$exe" config CaFile "$tls/ca.pem" > /dev/null
        [[ -n "${STREAMS:-}" && $prog == podcasts ]] && PODCASTS_DEVICE_ROOT=$state/dev "$exe" config StreamsPerHost "$STREAMS" > /dev/null
        for r in $runs; do PODCASTS_DEVICE_ROOT=$state/dev timed "$c" "$r" "$prog" "$rep" "$exe" update --all; done
        ;;
    gpo)
        cp -a "$work/gpo-template" "$state/gpo"
        python3 - "$state/gpo/Database" ":${client_port[0ms]}/" ":${client_port[$c]}/" << 'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("UPDATE podcast SET url = replace(url, ?, ?)", (sys.argv[2], sys.argv[3]))
db.commit()
PY
        for r in $runs; do GPODDER_HOME=$state/gpo GPODDER_DOWNLOAD_DIR=$state/gpo/dl timed "$c" "$r" gpo "$rep" gpo update; done
        ;;
    newsboat)
        : > "$state/config"
        for r in $runs; do
            HOME=$state timed "$c" "$r" newsboat "$rep" newsboat -u "$work/urls-$c" -c "$state/cache.db" -C "$state/config" -x reload
        done
        ;;
    esac
    rm -rf "$state"
}

for c in $cases; do
    urls "$c" > "$work/urls-$c"
    opml "$work/urls-$c" > "$work/opml-$c"
done
for ((rep = 0; rep < reps; rep++)); do
    ci=0
    for c in $cases; do
        mapfile -t progs < <(programs "$c")
        n=${#progs[@]}
        for ((k = 0; k < n; k++)); do
            prog=${progs[$(((k + rep + ci) % n))]}
            run_program "$c" "$prog" "$rep"
        done
        ci=$((ci + 1))
    done
    echo "repetition $((rep + 1)) of $reps done" >&2
done
cp "$results" "${RESULTS:-/dev/null}" 2> /dev/null || true

echo
python3 - "$results" "$feed_bytes" "$count" "$cases" << 'PY'
import statistics, sys
from collections import defaultdict
rows = defaultdict(list)
for line in open(sys.argv[1]):
    c, r, prog, rep, wall, rss, req, ok, nm, other, nbytes, cond, conns, protos = line.rstrip("\n").split("\t")
    rows[(c, r, prog)].append(dict(wall=float(wall), mib=int(rss) / 1024, req=int(req), ok=int(ok), nm=int(nm),
                                   other=int(other), bytes=int(nbytes), conns=int(conns), protos=protos))
feed_bytes, feeds, cases = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4].split()
print(f"{feeds} feeds of {feed_bytes} bytes in all; medians of {max(len(v) for v in rows.values())} runs:"
      " s wall, MiB peak, body bytes and connections counted at nginx")
order = ["podcasts", "before", "gpo", "newsboat"]
med = lambda vs, k: statistics.median(v[k] for v in vs)
print(f"{'case':<12}{'run':<10}{'program':<10}{'s':>8}{'MiB':>8}{'bytes':>11}{'conns':>7}  {'answers':<22}{'protocol':<10}{'vs ours':>8}")
for c in cases:
    for r in ["first", "unchanged", "steady"]:
        ours = rows.get((c, r, "podcasts"))
        for p in order:
            vs = rows.get((c, r, p))
            if not vs:
                continue
            answers = f"{med(vs, 'ok'):.0f}x200 {med(vs, 'nm'):.0f}x304 {med(vs, 'other'):.0f} other"
            ratio = f"{med(vs, 'wall') / max(med(ours, 'wall'), 0.001):.2f}x" if ours and p != "podcasts" else ""
            protos = ",".join(sorted({v["protos"] for v in vs}))
            print(f"{c:<12}{r:<10}{p:<10}{med(vs, 'wall'):>8.2f}{med(vs, 'mib'):>8.1f}{med(vs, 'bytes'):>11.0f}"
                  f"{med(vs, 'conns'):>7.0f}  {answers:<22}{protos:<10}{ratio:>8}")
goals = []
def wall(c, r, p="podcasts"):
    vs = rows.get((c, r, p))
    return med(vs, "wall") if vs else None
for r in ["unchanged", "steady"]:
    h2 = wall("50ms-h2", r)
    if h2 is not None:
        goals.append((f"50 ms per answer, HTTP/2, {r}: {h2:.2f} s <= 0.5 s", h2 <= 0.5))
    h1, old = wall("50ms", r), wall("50ms", r, "before")
    if h1 is not None and old is not None:
        goals.append((f"50 ms per answer, HTTP/1.1, {r}: {h1:.2f} s <= before's {old:.2f} s", h1 <= old))
    rtt = wall("rtt50-h2", r)
    if rtt is not None and h2 is not None:
        goals.append((f"50 ms round trip, HTTP/2, {r}: {rtt:.2f} s <= 2 x {h2:.2f} s", rtt <= 2 * h2))
for c in cases:
    for r in ["first", "unchanged", "steady"]:
        vs = rows.get((c, r, "podcasts"))
        if vs:
            goals.append((f"{c} {r}: at most {4} connections (median {med(vs, 'conns'):.0f}, most {max(v['conns'] for v in vs)})",
                          max(v["conns"] for v in vs) <= 4))
print()
for text, met in goals:
    print(("met     " if met else "MISSED  ") + text)
PY
