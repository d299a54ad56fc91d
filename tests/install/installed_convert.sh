#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The installed orvandel-convert, run from its installed place: it names the build's version and
# turns a picture (the installed 48-pixel icon) into a one-page PDF that qpdf accepts.
# Usage: installed_convert.sh PREFIX APP_ID VERSION WORK_FOLDER
set -euo pipefail
prefix="$1"
id="$2"
version="$3"
work="$4"
program="$prefix/bin/orvandel-convert"

rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

printed=$("$program" --version)
case "$printed" in
*"$version"*) ;;
*)
    echo "--version printed '$printed', not the version $version"
    exit 1
    ;;
esac

written=$("$program" --quiet -o "$work/owl.pdf" "$prefix/share/icons/hicolor/48x48/apps/$id.png")
[ "$written" = "$work/owl.pdf" ] || {
    echo "wrote '$written' instead of $work/owl.pdf"
    exit 1
}
qpdf --check "$work/owl.pdf"
pages=$(qpdf --show-npages "$work/owl.pdf")
[ "$pages" = 1 ] || {
    echo "$pages pages instead of 1"
    exit 1
}
