#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-manpage.sh PAGE: the page renders, and man and groff warn of nothing.
set -euo pipefail
export LC_ALL=C.UTF-8 MANWIDTH=80
warnings=$(man --warnings -l "$1" 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
  echo "$warnings"
  exit 1
fi
text=$(man -l "$1" 2>/dev/null)
if [[ $(wc -l <<<"$text") -lt 10 ]]; then
  echo "$1 renders to almost nothing:"
  echo "$text"
  exit 1
fi
