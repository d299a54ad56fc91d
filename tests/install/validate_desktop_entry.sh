#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# desktop-file-validate on the installed desktop entry: errors and warnings fail; hints (such
# as the note that an entry with two main categories may be listed twice) are shown only.
# Usage: validate_desktop_entry.sh FILE
set -euo pipefail
report=$(desktop-file-validate "$1" 2>&1) || {
    echo "$report"
    exit 1
}
echo "${report:-no remarks}"
if grep -E ': (error|warning): ' <<<"$report" >/dev/null; then exit 1; fi
