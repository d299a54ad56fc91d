#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The wizard under a real X server (Xvfb), ended while its document is open on page 3: by SIGTERM
# (the temporary file is removed, status 143) and by SIGKILL; and by SIGKILL in the middle of
# writing the document. None leaves a file under the document's name; the next start offers the
# kept pages (Cancel discards them, OK finishes the document), and the finished document is byte
# for byte the uninterrupted run's, under the document's own name, not "name(1)".
# Usage: kill_run.sh ORVANDEL_PROGRAM HOLD_PART_WRITE_PRELOAD
set -euo pipefail
program="$1"
hold_preload="$2"
name="kill run"
# shellcheck source=tests/app/x_session.sh
source "$(dirname "${BASH_SOURCE[0]}")/x_session.sh"

documents="$work/home/Documents"
mkdir -p "$documents" "$work/pictures"
"$convert" -size 40x30 xc:'#1d4fa0' "$work/pictures/first.jpg"
"$convert" -size 30x20 xc:'#f5b02e' "$work/pictures/second.png"
pdf="$documents/Velmora_PDF.pdf"

state="$work/home/.state"
kept="$state/orvandel/recovery"
# The same creation date in every run: the documents can be compared byte for byte.
export SOURCE_DATE_EPOCH=1765674000

# Starts the wizard with the given pictures (they become the first pages when page 3 opens);
# with $hold set, the preload holds it once the document's first bytes are written and creates
# the file $held.
hold=""
held="$work/held"
start() {
    HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_STATE_HOME="$state" \
        QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 LANG=C.UTF-8 LANGUAGE= \
        LD_PRELOAD="$hold" ORVANDEL_TEST_HOLD_WRITE="$held" \
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" \
        "$program" "$@" >"$work/wizard.log" 2>&1 &
    wizard=$!
}
# The document's temporary files in the folder.
parts() { find "$documents" -maxdepth 1 -name '.Velmora_PDF.pdf.*.part' | sort; }
# Starts on the two pictures, goes to page 3 and waits until both pages are kept.
open_two_pages() {
    start "$work/pictures/first.jpg" "$work/pictures/second.png"
    window '^Orvandel ' >/dev/null
    keys alt+n alt+n
    timeout 60 bash -c "until [ \"\$(head -n 1 '$kept/arrangement.txt' 2>/dev/null)\" = 'pages 2' ]; do
        sleep 0.1; done" || fail "the two pages were never kept: $(ls -aR "$state" 2>&1)"
    [ ! -e "$pdf" ] || fail "a file stands under the document's name while it is written"
}
# Page 4, then Close and OK.
finish_and_quit() {
    keys alt+n
    timeout 60 bash -c "until [ -s '$pdf' ]; do sleep 0.1; done" || fail "no document written"
    window '^Orvandel ' >/dev/null
    keys Escape
    window '^Orvandel$' >/dev/null
    keys Return
    wait "$wizard" || fail "the wizard ended with status $?: $(cat "$work/wizard.log")"
    wizard=""
}
# Ends the wizard with `signal`; nothing may stand under the document's name after it.
end_with() {
    local signal="$1" status=0
    kill -"$signal" "$wizard"
    wait "$wizard" || status=$?
    wizard=""
    [ ! -e "$pdf" ] || fail "SIG$signal left a file under the document's name"
    if [ "$signal" = TERM ]; then
        [ "$status" = 143 ] || fail "SIGTERM ended the wizard with status $status"
        [ -z "$(parts)" ] || fail "SIGTERM left the temporary file $(parts)"
    fi
}

# An uninterrupted run, to compare with.
open_two_pages
finish_and_quit
[ ! -e "$kept" ] || fail "a finished document left its pages kept"
mv "$pdf" "$work/uninterrupted.pdf"

# SIGTERM on page 3; the next start offers the document, and Cancel discards it.
open_two_pages
end_with TERM
[ -s "$kept/index" ] || fail "SIGTERM lost the kept pages"
start
window '^Orvandel$' >/dev/null # the offer
keys Escape
timeout 60 bash -c "while [ -e '$kept' ]; do sleep 0.1; done" || fail "discarding kept the pages"
window '^Orvandel ' >/dev/null
keys Escape
window '^Orvandel$' >/dev/null
keys Return
wait "$wizard" || fail "the wizard ended with status $?"
wizard=""

# SIGKILL on page 3; the next start offers the document, and OK finishes it: the same bytes as
# the uninterrupted run, under the document's own name.
open_two_pages
end_with KILL
start
window '^Orvandel$' >/dev/null # the offer
keys Return
window '^Orvandel ' >/dev/null
finish_and_quit
[ ! -e "$documents/Velmora_PDF(1).pdf" ] || fail "the killed runs made the next take a number"
[ -z "$(parts)" ] || fail "the killed run's temporary file stayed: $(parts)"
[ ! -e "$kept" ] || fail "the finished document left its pages kept"
qpdf --check "$pdf" >/dev/null || fail "qpdf finds the document damaged"
cmp "$pdf" "$work/uninterrupted.pdf" || fail "the recovered document differs from the uninterrupted run's"
mv "$pdf" "$work/recovered.pdf"

# SIGKILL in the middle of writing the document: held by the preload once the first bytes are in
# the temporary file, killed there. The next start removes that file and finishes the document
# from the kept pages: the same bytes again.
hold="$hold_preload"
open_two_pages
keys alt+n
timeout 60 bash -c "until [ -e '$held' ]; do sleep 0.1; done" ||
    fail "the document was never written: $(cat "$work/wizard.log")"
part="$(parts)"
[ -s "$part" ] || fail "nothing of the document was written before the kill: $(ls -a "$documents")"
end_with KILL
[ -s "$kept/index" ] || fail "the kill in the middle of writing lost the kept pages"
hold=""
start
window '^Orvandel$' >/dev/null # the offer
keys Return
window '^Orvandel ' >/dev/null
[ ! -e "$part" ] || fail "the temporary file of the killed writing stayed once the document was resumed"
finish_and_quit
[ ! -e "$documents/Velmora_PDF(1).pdf" ] || fail "the killed writing made the next take a number"
[ -z "$(parts)" ] || fail "a temporary file stayed: $(parts)"
[ ! -e "$kept" ] || fail "the finished document left its pages kept"
cmp "$pdf" "$work/uninterrupted.pdf" || fail "the document recovered from the killed writing differs from the uninterrupted run's"
echo "kill run: SIGTERM and SIGKILL on page 3 and SIGKILL while writing left nothing under the document's name, and the kept pages made the same document"
