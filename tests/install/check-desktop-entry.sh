#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-desktop-entry.sh FILE: desktop-file-validate on the desktop entry.
# Errors and warnings fail; hints do not (the entry is in two main
# categories, AudioVideo and Network, on purpose).
set -euo pipefail
status=0
out=$(desktop-file-validate "$1" 2>&1) || status=$?
[[ -n $out ]] && echo "$out"
if [[ $status -ne 0 ]] || grep -qE ': (error|warning): ' <<<"$out"; then
  exit 1
fi
