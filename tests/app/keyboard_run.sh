#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The wizard under a real X server (Xvfb), driven by the keyboard alone through its own keys and
# the real file dialog: Alt+N to page 3, Enter on "new page from file", a path typed into the
# dialog (twice), Alt+N to finish, Escape and Enter to quit. The document is then checked with
# qpdf and poppler. Usage: keyboard_run.sh ORVANDEL_PROGRAM
set -euo pipefail
program="$1"
name="keyboard run"
# shellcheck source=tests/app/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

mkdir -p "$work/home/Documents" "$work/pictures"
"$convert" -size 40x30 xc:'#1d4fa0' "$work/pictures/first.jpg"
"$convert" -size 30x20 xc:'#f5b02e' "$work/pictures/second.png"

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=xcb \
    LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE= "$program" >"$work/wizard.log" 2>&1 &
wizard=$!

main=$(window '^Orvandel')
keys alt+n alt+n # page 2, page 3: the document is open and "new page from file" has the focus
for picture in first.jpg second.png; do
    keys Return
    dialog=$(window '^Open$')
    xdotool type --delay 20 "$work/pictures/$picture"
    keys Return
    timeout 60 bash -c "while xdotool search --onlyvisible --name '^Open\$' >/dev/null; do
        sleep 0.1; done" || fail "the file dialog did not close on Enter"
    [ -n "$dialog" ]
    window '^Orvandel' >/dev/null
done
keys alt+n # page 4: the document is finished
pdf="$work/home/Documents/Velmora_PDF.pdf"
timeout 60 bash -c "until [ -s '$pdf' ]; do sleep 0.1; done" || fail "no document written"
window '^Orvandel' >/dev/null
keys Escape
window '^Orvandel$' >/dev/null # the question
keys Return
wait "$wizard" || fail "the wizard ended with status $?: $(cat "$work/wizard.log")"
wizard=""
[ "$main" ]

qpdf --check "$pdf" >/dev/null || fail "qpdf finds the document damaged"
pages=$(qpdf --show-npages "$pdf")
[ "$pages" = 2 ] || fail "the document has $pages pages, not 2"
# The columns are found by their headings (line 1); line 2 is a rule.
sizes=$(pdfimages -list "$pdf" |
    awk 'NR == 1 { for (i = 1; i <= NF; ++i) column[$i] = i }
         NR > 2 { printf "%sx%s ", $column["width"], $column["height"] }')
[ "$sizes" = "40x30 30x20 " ] || fail "the pages' pictures are $sizes"
echo "keyboard run: a two-page document written by keys alone"
