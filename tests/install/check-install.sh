#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-install.sh BUILD_DIR PREFIX APP_ID VERSION
# Installs the build into a temporary folder with DESTDIR and checks that the
# files are where a desktop looks for them and that the installed programs run.
set -euo pipefail
build=$1 prefix=$2 id=$3 version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR=$work/root cmake --install "$build" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
usr=$work/root$prefix

for file in \
  share/applications/$id.desktop \
  share/metainfo/$id.metainfo.xml \
  share/icons/hicolor/scalable/apps/$id.svg \
  share/man/man1/podcasts.1.gz \
  share/man/man1/podcasts-cli.1.gz \
  share/bash-completion/completions/podcasts-cli \
  share/doc/podcasts/copyright; do
  [[ -f $usr/$file ]] || fail "$file is not installed"
done
for program in podcasts podcasts-cli; do
  [[ -x $usr/bin/$program ]] || fail "bin/$program is not installed as a program"
done
compgen -G "$usr/share/zsh/*/_podcasts-cli" >/dev/null || fail "no zsh completion"

# Each PNG icon is the size its folder names (the IHDR width and height).
for size in 16 22 24 32 48 64 128 256 512; do
  png=$usr/share/icons/hicolor/${size}x${size}/apps/$id.png
  [[ -f $png ]] || fail "no ${size}x${size} icon"
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [[ $width == "$size" && $height == "$size" ]] || fail "$png is ${width}x${height}"
done

# The installed command-line program runs, and man finds its page there.
help=$("$usr/bin/podcasts-cli" --help) || fail "podcasts-cli --help"
grep -q '^Commands:' <<<"$help" || fail "podcasts-cli --help printed: $help"
[[ $("$usr/bin/podcasts-cli" --version) == "podcasts-cli $version" ]] || fail "podcasts-cli --version"
page=$(man --manpath="$usr/share/man" -w podcasts-cli) || fail "man does not find podcasts-cli"
[[ $page == "$usr/share/man/man1/podcasts-cli.1.gz" ]] || fail "man found $page"

# The installed window program starts and shows its window, on a device of its own.
mkdir -m 700 "$work/run"
shown=$(env PODCASTS_DEVICE_ROOT="$work/device" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen \
  PODCASTS_EXIT_WHEN_SHOWN=1 "$usr/bin/podcasts") || fail "podcasts did not start"
grep -q '^shown-at-ms=' <<<"$shown" || fail "podcasts printed: $shown"

# The desktop finds the entry for the feed links and the program's icon by name.
grep -qx "Exec=podcasts %U" "$usr/share/applications/$id.desktop" || fail "Exec line"
grep -qx "Icon=$id" "$usr/share/applications/$id.desktop" || fail "Icon line"
update-desktop-database "$usr/share/applications"
for type in x-scheme-handler/feed x-scheme-handler/podcast x-scheme-handler/itpc x-scheme-handler/pcast \
  application/rss+xml application/atom+xml text/x-opml; do
  grep -qx "$type=$id.desktop;" "$usr/share/applications/mimeinfo.cache" || fail "no handler for $type"
done

# The installed bash completion completes the commands.
words=$(bash -c "source '$usr/share/bash-completion/completions/podcasts-cli'
  COMP_WORDS=(podcasts-cli up); COMP_CWORD=1; _podcasts_cli; echo \"\${COMPREPLY[*]}\"")
[[ $words == update ]] || fail "bash completion offered: $words"
echo "installed and checked in $usr"
