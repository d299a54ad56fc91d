#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats each installed manual page (gzip-compressed, as man reads them) with groff, all
# warnings on: any complaint, or a page that is not gzip data, fails.
# Usage: check_manual_pages.sh PAGE.gz...
set -euo pipefail
status=0
for page in "$@"; do
    if ! text=$(gzip -dc "$page"); then
        echo "$page: not gzip data"
        status=1
        continue
    fi
    complaints=$(groff -man -ww -z <<<"$text" 2>&1) || status=1
    if [ -n "$complaints" ]; then
        echo "$page:"
        echo "$complaints"
        status=1
    fi
done
exit "$status"
