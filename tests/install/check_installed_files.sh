#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that PREFIX holds exactly the files an installation of Orvandel consists of, and that
# the programs are executable. Usage: check_installed_files.sh PREFIX APP_ID
set -euo pipefail
prefix="$1"
id="$2"

expected=(
    bin/orvandel
    bin/orvandel-convert
    share/orvandel/version.dat
    share/orvandel/docs/help.html
    share/orvandel/docs/help_de.html
    share/orvandel/docs/help.css
    share/orvandel/translations/orvandel_de.qm
    "share/applications/$id.desktop"
    "share/metainfo/$id.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$id.svg"
    share/man/man1/orvandel.1.gz
    share/man/man1/orvandel-convert.1.gz
    share/doc/orvandel/changelog.gz
    share/doc/orvandel/copyright
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png")
done

status=0
for program in bin/orvandel bin/orvandel-convert; do
    if [ ! -x "$prefix/$program" ]; then
        echo "not executable: $program"
        status=1
    fi
done
# Every file expected and nothing else (no libraries, headers or test programs).
if ! diff -u <(printf '%s\n' "${expected[@]}" | sort) \
    <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort); then
    echo "the installed files differ from the expected ones (-expected +installed)"
    status=1
fi
[ "$status" -eq 0 ] && echo "all ${#expected[@]} files installed in $prefix"
exit "$status"
