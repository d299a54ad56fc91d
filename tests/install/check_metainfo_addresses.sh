#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every web address in the metainfo can exist: each is the repository's address or below it, and
# each file it names as the repository serves it (…/raw/branch/main/PATH) is a file of the
# sources. Usage: check_metainfo_addresses.sh SOURCE_DIR METAINFO REPOSITORY_URL
set -euo pipefail
source_dir="$1"
metainfo="$2"
repository="$3"
status=0
count=0
while IFS= read -r address; do
    count=$((count + 1))
    case "$address" in
    "$repository" | "$repository"/issues) ;;
    "$repository"/raw/branch/main/*)
        path="${address#"$repository"/raw/branch/main/}"
        if [ ! -f "$source_dir/$path" ]; then
            echo "names no file of the repository: $address"
            status=1
        fi
        ;;
    *)
        echo "not an address of the repository: $address"
        status=1
        ;;
    esac
done < <(grep -oE 'https?://[^<"]+' "$metainfo")
if [ "$count" -eq 0 ]; then
    echo "no addresses found in $metainfo"
    status=1
fi
[ "$status" -eq 0 ] && echo "all $count addresses are the repository's"
exit "$status"
