#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Starts the wizard on a virtual X display and saves a picture of each of its four pages into
# docs/ (wizard-page1.png … wizard-page4.png). Usage: tools/screenshots.sh [build folder]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build/dev}"
program="$build/tests/app/wizard_screenshots"
[ -x "$program" ] || { echo "screenshots: build $program first (tools/build.sh dev)" >&2; exit 1; }

display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 1024x700x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done

work="${TMPDIR:-/tmp}/orvandel-screens"
rm -rf "$work"
mkdir -p "$work/home"
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
# Pictures for page 3, drawn with ImageMagick: a landscape, the same at dusk, and a text page.
/usr/bin/convert -size 640x480 gradient:'#87c5f5-#1d4fa0' \
    -fill '#f5b02e' -draw 'circle 470,130 470,175' \
    -fill '#2e8b57' -draw 'polygon 0,480 210,230 350,390 450,300 640,480' \
    "$work/landscape.jpg"
/usr/bin/convert -size 640x480 gradient:'#f0a060-#402060' \
    -fill '#fff0c0' -draw 'circle 150,330 150,360' \
    -fill '#203030' -draw 'polygon 0,480 210,230 350,390 450,300 640,480' \
    "$work/dusk.jpg"
/usr/bin/convert -size 420x594 xc:white -fill '#404040' \
    -draw 'rectangle 40,40 380,70' -draw 'rectangle 40,100 360,110' \
    -draw 'rectangle 40,125 370,135' -draw 'rectangle 40,150 300,160' \
    -draw 'rectangle 40,190 365,200' -draw 'rectangle 40,215 350,225' \
    "$work/letter.png"

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$program" docs "$work/letter.png" "$work/dusk.jpg" "$work/landscape.jpg"
echo "screenshots: docs/wizard-page1.png … docs/wizard-page4.png"
