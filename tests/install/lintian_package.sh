#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of BUILD_DIR with cpack into WORK and checks it with lintian as a
# distribution would: any error or warning fails. The package is stripped and installed under
# /usr whatever the build tree's own prefix, so a development tree gives the package a release
# tree gives, but for the compiler's optimisation flags.
# Exits 77 (skipped) when a tool is missing.
# Usage: lintian_package.sh BUILD_DIR WORK
set -euo pipefail
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (tools/setup.sh installs it)"
        exit 77
    fi
done
build="$1"
work="$2"
rm -rf "$work"
mkdir -p "$work"
(cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || {
    cat "$work/cpack.log"
    exit 1
}
packages=("$work"/*.deb)
if [ "${#packages[@]}" -ne 1 ] || [ ! -f "${packages[0]}" ]; then
    echo "expected one package in $work, found: ${packages[*]}"
    exit 1
fi
echo "checking ${packages[0]##*/}"
lintian --fail-on error,warning --tag-display-limit 0 --display-info "${packages[0]}"
