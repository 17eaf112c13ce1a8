#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Updates 200 feeds served by a local nginx with `podcasts-cli update --all`,
# and in the same run with two other feed readers' update commands on the
# same feeds: once with no added delay, once with 50 ms added to each response.
#   bench/update_bench.sh [BUILD_DIR]   (needs PODCASTS_BENCH_DEPS=1 scripts/install-deps.sh)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
cli=$build/src/app/podcasts-cli
count=${FEEDS:-200}
work=$(mktemp -d)
trap 'kill $(cat "$work"/*.pid 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT

python3 "$here/gen_feeds.py" "$work/www" "$count"
# nginx workers run unprivileged: they must be able to read the feeds.
chmod -R a+rX "$work"
echo "feeds: $count, $(du -sh "$work/www" | cut -f1)"

port=$((20000 + RANDOM % 20000))
slow_port=$((port + 1))
upstream_port=$((port + 2))
mkdir -p "$work/nginx"
cat > "$work/nginx/nginx.conf" <<CONF
worker_processes 2;
pid $work/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  types { application/rss+xml xml; }
  server { listen 127.0.0.1:$port; root $work/www; }
  server { listen 127.0.0.1:$slow_port; location / { proxy_pass http://127.0.0.1:$upstream_port; } }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx"
python3 "$here/delay_server.py" "$work/www" "$upstream_port" 50 & echo $! > "$work/delay.pid"
sleep 1

measure() { # name command...: prints wall seconds and peak RSS
    local name=$1; shift
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" > "$work/$name.out" 2> "$work/$name.err" || true
    read -r wall rss < <(tail -n 1 "$work/time.txt")
    printf '%-22s %8.2f s %8d KB peak\n' "$name" "$wall" "$rss"
    echo "$wall" > "$work/$name.wall"
}

opml() { # base url -> subscription file
    echo '<?xml version="1.0" encoding="UTF-8"?><opml version="1.1"><head><title>bench</title></head><body>'
    for ((i = 0; i < count; i++)); do
        printf '<outline title="Bench Show %03d" text="Bench Show %03d" type="rss" xmlUrl="%s/feed%03d.xml"/>\n' $i $i "$1" $i
    done
    echo '</body></opml>'
}

for variant in plain delayed; do
    if [[ $variant == plain ]]; then base=http://127.0.0.1:$port; else base=http://127.0.0.1:$slow_port; fi
    echo "== $variant ($base)"

    dev=$work/dev-$variant
    mkdir -p "$dev/Program Files/Podcasts/xml"
    opml "$base" > "$dev/Program Files/Podcasts/xml/Podcasts.opml"
    PODCASTS_DEVICE_ROOT=$dev measure "podcasts-cli-$variant" "$cli" update --all
    tail -n 3 "$work/podcasts-cli-$variant.out" | tr -s '\n' ' '; echo

    gp=$work/gpo-$variant
    mkdir -p "$gp"
    for ((i = 0; i < count; i++)); do printf '%s/feed%03d.xml\n' "$base" $i; done > "$work/urls-$variant"
    # Subscribing fetches each feed once; the timed run is the update after it.
    while read -r url; do GPODDER_HOME=$gp GPODDER_DOWNLOAD_DIR=$gp/dl gpo subscribe "$url" > /dev/null 2>&1 || true; done < "$work/urls-$variant"
    GPODDER_HOME=$gp GPODDER_DOWNLOAD_DIR=$gp/dl measure "gpo-update-$variant" gpo update

    nb=$work/nb-$variant
    mkdir -p "$nb"
    : > "$nb/config"
    measure "newsboat-reload-$variant" newsboat -u "$work/urls-$variant" -c "$nb/cache.db" -C "$nb/config" -x reload

    ours=$(cat "$work/podcasts-cli-$variant.wall")
    for peer in gpo-update newsboat-reload; do
        theirs=$(cat "$work/$peer-$variant.wall")
        echo "ratio $peer / podcasts-cli ($variant): $(python3 -c "print(round($theirs / max($ours, 0.001), 2))")"
    done
done
