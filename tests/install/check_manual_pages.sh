#!/usr/bin/env bash
# Formats each manual page with groff, all warnings on: any complaint fails.
# Usage: check_manual_pages.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
    complaints=$(groff -man -ww -z "$page" 2>&1) || status=1
    if [ -n "$complaints" ]; then
        echo "$page:"
        echo "$complaints"
        status=1
    fi
done
exit "$status"
