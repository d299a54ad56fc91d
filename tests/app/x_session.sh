#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the scripts that drive the wizard under Xvfb share; sourced after they set `name` (their
# name in messages). Makes the work folder $work, starts Xvfb on a display it picks and exports
# DISPLAY, finds ImageMagick's convert as $convert, and ends Xvfb, the wizard ($wizard, when
# set) and the work folder on exit.
work=$(mktemp -d)
xvfb=""
wizard=""
cleanup() {
    [ -n "$wizard" ] && kill -KILL "$wizard" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "$name: $*" >&2
    exit 1
}

# Xvfb picks a free display and writes its number once it accepts clients.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/displayfd" >"$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 60 number <"$work/displayfd" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
export DISPLAY=":$number"

# ImageMagick's convert as the other tests find it: /usr/bin first, since /usr/local/bin and the
# PATH may hold other programs of the same name.
convert=""
for folder in /usr/bin /bin /usr/local/bin; do
    if [ -x "$folder/convert" ]; then
        convert="$folder/convert"
        break
    fi
done
[ -n "$convert" ] || fail "ImageMagick's convert is not installed"

# Waits for a window whose title matches $1, gives it the keyboard and prints its id.
window() {
    local id
    id=$(timeout 60 xdotool search --sync --onlyvisible --name "$1" | head -n 1) ||
        fail "no window \"$1\" appeared"
    timeout 60 xdotool windowfocus --sync "$id" || fail "window \"$1\" takes no focus"
    echo "$id"
}
keys() { xdotool key --delay 60 "$@"; }
