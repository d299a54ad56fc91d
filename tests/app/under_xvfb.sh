#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a wizard test program on a real X server (Xvfb, on a display it picks itself) through
# Qt's xcb platform, so that windows, focus and painting go through an X server as on a
# desktop. Usage: under_xvfb.sh PROGRAM [ARGUMENT...]; the program's exit status is returned.
set -euo pipefail
work=$(mktemp -d)
xvfb=""
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# Xvfb writes the display's number once it accepts clients.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb=$!
if ! read -r -t 60 number <"$work/displayfd"; then
    echo "under_xvfb: Xvfb did not start: $(cat "$work/xvfb.log")" >&2
    exit 1
fi
status=0
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"
