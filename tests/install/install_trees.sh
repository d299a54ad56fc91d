#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build tree twice into ROOT, as a package and as a user would:
#   ROOT/staged: DESTDIR=ROOT/staged with the prefix /usr (the tree is ROOT/staged/usr)
#   ROOT/prefix: the prefix ROOT/prefix itself, no DESTDIR
# Usage: install_trees.sh BUILD ROOT. Anything left in ROOT from an earlier run goes first.
set -euo pipefail
build="$1"
root="$2"
rm -rf "$root"
mkdir -p "$root"
DESTDIR="$root/staged" cmake --install "$build" --prefix /usr
env -u DESTDIR cmake --install "$build" --prefix "$root/prefix"
