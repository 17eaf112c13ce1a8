#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Updates 200 feeds served by a local nginx (spread over 127.0.0.1-127.0.0.4)
# with `podcasts-cli update --all`, `gpo update` and `newsboat -x reload`.
#   bench/update_bench.sh [BUILD_DIR]   (needs PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)
# Three servers: no added delay, 50 ms added to every response, and 2 MB/s per
# connection. On each, every program starts from fresh subscriptions with no
# stored validators and no cached feeds (the "changed" run: every feed is new to
# it), and is run once more right after that (the "unchanged" run: nothing on
# the server changed). nginx logs status and body bytes of every request; the
# bytes received by a run are summed from the lines it caused.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build-rel}
cli=$build/src/app/podcasts-cli
count=${FEEDS:-200}
hosts=4

for tool in nginx gpo newsboat /usr/bin/time python3; do
    command -v "$tool" > /dev/null || { echo "update_bench: $tool is missing (PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)" >&2; exit 2; }
done
[[ -x "$cli" ]] || { echo "update_bench: no podcasts-cli at $cli (build it, or pass the build folder)" >&2; exit 2; }

work=$(mktemp -d)
cleanup() {
    [[ -f "$work/nginx/nginx.pid" ]] && kill "$(cat "$work/nginx/nginx.pid")" 2> /dev/null || true
    [[ -f "$work/gate.pid" ]] && kill "$(cat "$work/gate.pid")" 2> /dev/null || true
    wait 2> /dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

python3 "$here/gen_feeds.py" "$work/www" "$count"
# nginx workers run unprivileged: they must be able to read the feeds.
chmod -R a+rX "$work"
feed_bytes=$(cat "$work"/www/*.xml | wc -c)
echo "feeds: $count, $feed_bytes bytes, on $hosts host names"

base_port=$((20000 + RANDOM % 20000))
declare -A case_port=([0ms]=$base_port [50ms]=$((base_port + 1)) [2mbps]=$((base_port + 2)))
gate_port=$((base_port + 3))

listen() { # port -> one listen line per host address
    local h
    for ((h = 1; h <= hosts; h++)); do printf 'listen 127.0.0.%d:%d; ' "$h" "$1"; done
}
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" << CONF
worker_processes 2;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
  # conditional: 1 when the request carried If-None-Match or If-Modified-Since
  map "\$http_if_none_match\$http_if_modified_since" \$conditional { "" 0; default 1; }
  log_format bench '\$host \$status \$body_bytes_sent \$conditional \$request_time "\$request" "\$http_user_agent"';
  access_log $work/nginx/access.log bench;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  types { application/rss+xml xml; }
  server { $(listen "${case_port[0ms]}") root $work/www; }
  # The gate answers after 50 ms; nginx then serves the file itself, with its
  # own ETag, Last-Modified and 304 handling.
  server {
    $(listen "${case_port[50ms]}") root $work/www;
    location / { auth_request /delay; }
    location = /delay { internal; access_log off; proxy_pass http://127.0.0.1:$gate_port; }
  }
  server { $(listen "${case_port[2mbps]}") root $work/www; limit_rate 2m; }
}
CONF
python3 "$here/delay_server.py" "$gate_port" 50 & echo $! > "$work/gate.pid"
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx"
log=$work/nginx/access.log
for ((i = 0; i < 50; i++)); do
    curl -s -o /dev/null "http://127.0.0.$hosts:${case_port[50ms]}/feed000.xml" && break
    sleep 0.1
done

urls() { # port -> one feed URL a line, feeds dealt out over the host names
    local i
    for ((i = 0; i < count; i++)); do printf 'http://127.0.0.%d:%d/feed%03d.xml\n' $((i % hosts + 1)) "$1" $i; done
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
urls "${case_port[0ms]}" > "$work/urls-template"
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
run() { # case run program command...: one timed run, one line in results.tsv
    local c=$1 r=$2 prog=$3 name="$1 $2 $3"; shift 3
    local out=$work/out-${name// /-}
    local from
    from=$(($(stat -c %s "$log") + 1))
    /usr/bin/time -v -o "$out.time" "$@" > "$out.stdout" 2> "$out.stderr" || echo "update_bench: $name exited with $?" >&2
    sleep 0.2 # the last log lines
    local wall rss
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s }' "$out.time")
    rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$out.time")
    tail -c +"$from" "$log" > "$out.log"
    # requests, 200s, 304s, other statuses, body bytes, conditional requests, and how many hosts were asked
    read -r req ok nm other bytes cond nhosts < <(awk '
        { req++; b += $3; cond += $4; h[$1] = 1 }
        $2 == 200 { ok++ } $2 == 304 { nm++ } $2 != 200 && $2 != 304 { other++ }
        END { printf "%d %d %d %d %d %d %d\n", req, ok, nm, other, b, cond, length(h) }' "$out.log")
    printf '%s\t%s\t%s\t%s\t%d\t%d\t%d\t%d\t%d\t%d\t%d\t%d\n' "$c" "$r" "$prog" "$wall" "$rss" "$req" "$ok" "$nm" "$other" "$bytes" "$cond" "$nhosts" >> "$results"
    printf '%-6s %-9s %-9s %7.2f s %6.1f MiB %4d req (%d x 200, %d x 304, %d other, %d conditional) %10d bytes, %d hosts\n' \
        "$c" "$r" "$prog" "$wall" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$req" "$ok" "$nm" "$other" "$cond" "$bytes" "$nhosts"
}

for c in 0ms 50ms 2mbps; do
    port=${case_port[$c]}
    urls "$port" > "$work/urls-$c"
    echo "== $c (port $port)"

    dev=$work/dev-$c
    mkdir -p "$dev/Program Files/Podcasts/xml"
    opml "$work/urls-$c" > "$dev/Program Files/Podcasts/xml/Podcasts.opml"
    for r in changed unchanged; do
        PODCASTS_DEVICE_ROOT=$dev run "$c" "$r" podcasts "$cli" update --all
        echo "       $(tail -n 1 "$work/out-$c-$r-podcasts.stdout")"
    done

    gp=$work/gpo-$c
    cp -a "$work/gpo-template" "$gp"
    python3 - "$gp/Database" ":${case_port[0ms]}/" ":$port/" << 'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("UPDATE podcast SET url = replace(url, ?, ?)", (sys.argv[2], sys.argv[3]))
db.commit()
PY
    for r in changed unchanged; do
        GPODDER_HOME=$gp GPODDER_DOWNLOAD_DIR=$gp/dl run "$c" "$r" gpo gpo update
    done

    nb=$work/nb-$c
    mkdir -p "$nb"
    : > "$nb/config"
    for r in changed unchanged; do
        HOME=$nb run "$c" "$r" newsboat newsboat -u "$work/urls-$c" -c "$nb/cache.db" -C "$nb/config" -x reload
    done
done

echo
echo "== figures"
python3 - "$results" "$feed_bytes" "$count" << 'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    c, r, prog, wall, rss, req, ok, nm, other, nbytes, cond, nhosts = line.rstrip("\n").split("\t")
    rows[(c, r, prog)] = dict(wall=float(wall), mib=int(rss) / 1024, req=int(req), ok=int(ok), nm=int(nm),
                              other=int(other), bytes=int(nbytes))
feed_bytes, feeds = int(sys.argv[2]), int(sys.argv[3])
progs = ["podcasts", "gpo", "newsboat"]
print(f"{feeds} feeds of {feed_bytes} bytes in all; times in s, peak memory in MiB, bytes are nginx body bytes")
cases = sorted({(c, r) for c, r, _ in rows}, key=lambda k: (["0ms", "50ms", "2mbps"].index(k[0]), k[1]))
print(f"{'case':<18}" + "".join(f"{p + ' s':>12}{'bytes':>11}{'MiB':>7}" for p in progs) + f"{'peer/ours':>11}")
misses = []
for c, r in cases:
    line = f"{c + ' ' + r:<18}"
    for p in progs:
        v = rows[(c, r, p)]
        line += f"{v['wall']:>12.2f}{v['bytes']:>11}{v['mib']:>7.1f}"
    ours = rows[(c, r, "podcasts")]
    best = min(rows[(c, r, p)]["wall"] for p in progs[1:])
    ratio = best / max(ours["wall"], 0.01)
    print(line + f"{ratio:>10.2f}x")
    if ratio < 2:
        misses.append(f"{c} {r}: {ratio:.2f}x the faster peer's speed, not 2x "
                      f"(ours {ours['wall']:.2f} s, needs <= {best / 2:.2f} s)")
    if ours["mib"] >= 40:
        misses.append(f"{c} {r}: podcasts-cli peaks at {ours['mib']:.1f} MiB, not under 40")
    for p in progs:
        v = rows[(c, r, p)]
        if v["ok"] + v["nm"] != feeds:
            print(f"{'':<18}note: {p} had {v['ok']} x 200 and {v['nm']} x 304 for {feeds} feeds, {v['other']} other answers")
    if r == "unchanged":
        full = rows[(c, "changed", "podcasts")]["bytes"]
        share = ours["bytes"] / max(full, 1)
        print(f"{'':<18}unchanged bytes of podcasts-cli: {share:.2%} of its full update ({ours['bytes']} of {full})")
        if share >= 0.05:
            misses.append(f"{c} unchanged: podcasts-cli receives {share:.1%} of a full update, not under 5%")
print()
print("goals met" if not misses else "goals missed:\n  " + "\n  ".join(misses))
PY
