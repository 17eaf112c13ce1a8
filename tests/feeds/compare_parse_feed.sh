#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs two podcasts-cli programs' parse-feed over every file under the given
# folders (with and without --base) and reports each file whose output,
# messages or exit status differ. With --mutants N, N damaged copies of
# each file (tests/feeds/feed_mutants.py) are compared as well.
#
#   compare_parse_feed.sh [--mutants N] REFERENCE_CLI CANDIDATE_CLI DIR...
set -euo pipefail
mutants=0
if [[ ${1:-} == --mutants ]]; then
  mutants=$2
  shift 2
fi
if (($# < 3)); then
  echo "usage: $0 [--mutants N] REFERENCE_CLI CANDIDATE_CLI DIR..." >&2
  exit 2
fi
reference=$1 candidate=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -d '' files < <(find "$@" -type f -print0 | sort -z)
if ((mutants > 0)); then
  python3 "$here/feed_mutants.py" "$work/mutants" "$mutants" "${files[@]}"
  mapfile -d '' more < <(find "$work/mutants" -type f -print0 | sort -z)
  files+=("${more[@]}")
fi

run() { # CLI FILE OUT [ARGS...]
  local cli=$1 file=$2 out=$3
  shift 3
  local status=0
  "$cli" parse-feed "$@" "$file" >"$out.out" 2>"$out.err" || status=$?
  echo "$status" >"$out.status"
}

compared=0 differ=0
for file in "${files[@]}"; do
  for base in "" "http://example.com/shows/feed.xml"; do
    args=()
    [[ -n $base ]] && args=(--base "$base")
    run "$reference" "$file" "$work/a" "${args[@]}"
    run "$candidate" "$file" "$work/b" "${args[@]}"
    compared=$((compared + 1))
    if ! cmp -s "$work/a.out" "$work/b.out" || ! cmp -s "$work/a.err" "$work/b.err" \
      || ! cmp -s "$work/a.status" "$work/b.status"; then
      differ=$((differ + 1))
      echo "differs: $file ${base:+(--base $base)}"
    fi
  done
done
echo "compared $compared runs over ${#files[@]} files: $differ differ"
((differ == 0))
