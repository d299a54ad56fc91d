#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The wizard started where there is no display: without DISPLAY and WAYLAND_DISPLAY, and with a
# DISPLAY no X server answers on. Each time it ends with a non-zero status and one line on
# stderr that says so and points to orvandel-convert, and nothing on stdout.
# Usage: no_display.sh ORVANDEL_PROGRAM
set -euo pipefail
program="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "no display: $*" >&2
    exit 1
}

# A display number with no server: the first of :4711 … whose socket does not exist.
number=4711
while [ -e "/tmp/.X11-unix/X$number" ]; do number=$((number + 1)); done

# name | environment | the line's start
cases=(
    "nothing set|env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM|orvandel: no display to show the wizard on"
    "X11 named|env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb|orvandel: no display to show the wizard on"
    "no server|env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:$number|orvandel: cannot open the display \":$number\""
)
for entry in "${cases[@]}"; do
    IFS='|' read -r name environment start <<<"$entry"
    status=0
    # shellcheck disable=SC2086 # the environment is words
    HOME="$work" $environment "$program" >"$work/out" 2>"$work/err" </dev/null || status=$?
    [ "$status" != 0 ] || fail "$name: status 0"
    [ ! -s "$work/out" ] || fail "$name: wrote to stdout: $(cat "$work/out")"
    lines=$(wc -l <"$work/err")
    [ "$lines" = 1 ] || fail "$name: $lines lines on stderr: $(cat "$work/err")"
    line=$(cat "$work/err")
    case "$line" in
    "$start"*orvandel-convert*) ;;
    *) fail "$name: the line is: $line" ;;
    esac
done
echo "no display: one line pointing to orvandel-convert, every time"
