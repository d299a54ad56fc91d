#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of the project (C++, shell, CMake) names its licence in its first lines:
#   // SPDX-License-Identifier: GPL-3.0-or-later   (C++; the first line)
#   # SPDX-License-Identifier: GPL-3.0-or-later    (shell after its #! line, CMake first)
# `tools/spdx.sh` adds the line where it is missing; `tools/spdx.sh --check` only lists the files
# without it and fails when there are any (the test spdx_lines runs it).
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
[ "${1:-}" = "--check" ] && check=1
tag="SPDX-License-Identifier: GPL-3.0-or-later"
missing=0
while IFS= read -r -d '' file; do
    if head -n 2 "$file" | grep -qF "$tag"; then
        continue
    fi
    missing=$((missing + 1))
    if [ "$check" -eq 1 ]; then
        echo "no licence line: $file"
        continue
    fi
    case "$file" in
    *.cpp | *.h) line="// $tag" ;;
    *) line="# $tag" ;;
    esac
    if head -n 1 "$file" | grep -q '^#!'; then
        sed -i "1a $line" "$file"
    else
        sed -i "1i $line" "$file"
    fi
done < <(find . \( -path ./build -o -path ./.git -o -path ./fuzz/corpus \) -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' -o -name '*.sh' -o -name 'CMakeLists.txt' -o -name '*.cmake' \
    -o -path ./.ci/run \) -print0)
if [ "$check" -eq 1 ] && [ "$missing" -gt 0 ]; then
    echo "$missing files without \"$tag\" (tools/spdx.sh adds it)"
    exit 1
fi
[ "$check" -eq 1 ] || echo "added the licence line to $missing files"
