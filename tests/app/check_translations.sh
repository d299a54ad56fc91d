#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every text of the wizard's sources is in each translation, translated: lupdate reads the
# sources into a copy of each .ts, which must then hold no unfinished and no vanished entry.
# Usage: check_translations.sh SOURCE_DIR
set -euo pipefail
source_dir="$1"
lupdate=$(command -v lupdate || true)
[ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for ts in "$source_dir"/app/translations/*.ts; do
    copy="$work/$(basename "$ts")"
    cp "$ts" "$copy"
    (cd "$source_dir" && "$lupdate" -silent -I . -locations none app -ts "$copy")
    missing=$(grep -c -E 'type="(unfinished|vanished|obsolete)"' "$copy" || true)
    if [ "$missing" != 0 ]; then
        echo "$(basename "$ts"): $missing texts not translated or no longer used:"
        grep -B3 -E 'type="(unfinished|vanished|obsolete)"' "$copy" | grep '<source>' || true
        status=1
    else
        echo "$(basename "$ts"): complete ($(grep -c '<source>' "$copy") texts)"
    fi
done
exit "$status"
