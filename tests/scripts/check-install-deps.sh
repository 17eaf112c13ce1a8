#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# check-install-deps.sh SCRIPT: on a machine that has every package, the
# installer ends at once without asking for root or refreshing the package
# index; and every name it lists is a package dpkg can report as installed
# (a virtual name never is, and would make it run apt-get at every start).
set -euo pipefail
script=$1
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
for tool in apt-get sudo; do
  printf '#!/bin/sh\necho "%s was called" >&2\nexit 42\n' "$tool" >"$stubs/$tool"
  chmod +x "$stubs/$tool"
done
PATH="$stubs:$PATH" bash "$script"
echo "nothing to install, nothing run"
