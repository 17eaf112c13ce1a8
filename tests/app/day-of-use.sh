#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A day of podcasts-cli in a script, every step's exit code and output
# checked: three feeds subscribed from 127.0.0.1, updated, listed as JSON,
# an episode downloaded and played through a recording player, a channel
# renamed, the subscriptions exported and imported again on a fresh device.
# Usage: day-of-use.sh PODCASTS_CLI SERVE_FOLDER
set -uo pipefail

cli=$1
serve=$2
work=$(mktemp -d)
server_pid=
cleanup() {
  exec 3>&- 2>/dev/null
  [[ -n $server_pid ]] && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# step WANTED_EXIT COMMAND...: runs podcasts-cli, its output in $out and $err.
step() {
  local wanted=$1
  shift
  out=$("$cli" "$@" 2>"$work/err")
  local code=$?
  err=$(<"$work/err")
  [[ $code == "$wanted" ]] || fail "podcasts-cli $* exited $code, not $wanted: $err"
}

expect() { # expect TEXT HAYSTACK WHAT
  [[ $2 == *"$1"* ]] || fail "$3 lacks \"$1\": $2"
}

expect_downloaded() { # expect_downloaded TITLE LISTING WHAT: the row's mark is "*"
  grep -Eq "^ *[0-9]+ \*.* $1\(" <<<"$2" || fail "$3 does not mark \"$1\" downloaded: $2"
}

# The feeds, each with two episodes.
www=$work/www
mkdir -p "$www/media"
for name in Alpha Bravo Charlie; do
  lower=${name,,}
  cat >"$www/$lower.xml" <<FEED
<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0"><channel><title>$name</title><link>http://127.0.0.1/</link>
<item><title>$name two</title><pubDate>Tue, 02 Jan 2024 10:00:00 GMT</pubDate>
<enclosure url="media/${lower}2.mp3" type="audio/mpeg" length="4"/></item>
<item><title>$name one</title><pubDate>Mon, 01 Jan 2024 10:00:00 GMT</pubDate>
<enclosure url="media/${lower}1.mp3" type="audio/mpeg" length="4"/></item>
</channel></rss>
FEED
  printf 'ID3x' >"$www/media/${lower}1.mp3"
  printf 'ID3y' >"$www/media/${lower}2.mp3"
done

# The server lives as long as this script holds its standard input open.
exec 3> >("$serve" "$www" >"$work/port")
server_pid=$!
for _ in $(seq 100); do
  [[ -s $work/port ]] && break
  sleep 0.1
done
port=$(<"$work/port")
[[ $port =~ ^[0-9]+$ ]] || fail "the server gave no port"
base=http://127.0.0.1:$port

export PODCASTS_DEVICE_ROOT=$work/device
export HOME=$work/home
mkdir -p "$HOME"

# A new device comes with a few channels of the web: they go first.
step 0 list --titles
seeded=$out
while IFS= read -r title; do
  [[ -n $title ]] && step 0 delete "$title"
done <<<"$seeded"
step 0 list
[[ -z $out ]] || fail "channels left after the deletes: $out"

for name in Alpha Bravo Charlie; do
  step 0 subscribe "$base/${name,,}.xml"
  [[ $out == "\"$name\" added." ]] || fail "subscribe said: $out"
done
step 1 subscribe "$base/alpha.xml"
expect "subscribed already as \"Alpha\"" "$err" "a second subscribe"

step 0 update --all --quiet
step 0 episodes Alpha --json
expect '"title": "Alpha two"' "$out" "the episodes as JSON"
expect '"title": "Alpha one"' "$out" "the episodes as JSON"

step 0 download --quiet Alpha 2
file="$PODCASTS_DEVICE_ROOT/My Storage/Podcasts/Alpha/Alpha one.mp3"
[[ $(<"$file") == ID3x ]] || fail "the download is not at $file"
step 0 episodes Alpha
expect_downloaded "Alpha one" "$out" "the episode list after the download"

# The recording player writes its arguments, one a line.
player=$work/player.sh
record=$work/played
cat >"$player" <<PLAYER
#!/bin/sh
printf '%s\n' "\$@" > "$record.part" && mv "$record.part" "$record"
PLAYER
chmod +x "$player"
step 0 player "$player %1"
step 0 play Alpha 2
for _ in $(seq 100); do
  [[ -e $record ]] && break
  sleep 0.1
done
[[ $(<"$record") == "$file" ]] || fail "the player was handed: $(<"$record" 2>/dev/null)"

step 0 rename Alpha "Alpha Renamed"
step 0 list
expect "Alpha Renamed	$base/alpha.xml" "$out" "the list after the rename"
[[ $out != *"available Alpha	"* ]] || fail "the old title is still listed: $out"
step 0 episodes "Alpha Renamed"
expect_downloaded "Alpha one" "$out" "the renamed channel's episodes"
rm -f "$record"
step 0 play "Alpha Renamed" 2
for _ in $(seq 100); do
  [[ -e $record ]] && break
  sleep 0.1
done
[[ $(<"$record") == "$PODCASTS_DEVICE_ROOT/My Storage/Podcasts/Alpha Renamed/Alpha one.mp3" ]] ||
  fail "after the rename the player was handed: $(<"$record" 2>/dev/null)"

step 0 export -
opml=$out
expect "xmlUrl=\"$base/bravo.xml\"" "$opml" "the exported document"

export PODCASTS_DEVICE_ROOT=$work/fresh
out=$(printf '%s\n' "$opml" | "$cli" import - 2>"$work/err") || fail "import - failed: $(<"$work/err")"
step 0 list --json
for pair in "Alpha Renamed|alpha" "Bravo|bravo" "Charlie|charlie"; do
  expect "\"title\": \"${pair%|*}\"" "$out" "the fresh device's list"
  expect "\"xmlUrl\": \"$base/${pair#*|}.xml\"" "$out" "the fresh device's list"
done
echo "a day of use: every step as expected"
