#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formats every C++ file of the project in place; with --check, only reports files that differ.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' | sort -u)
((${#files[@]})) || exit 0
if ! command -v clang-format >/dev/null; then
    echo "format: clang-format is not installed (tools/setup.sh installs it)" >&2
    # The check is skipped (ctest's SKIP_RETURN_CODE), except in CI, which has every tool.
    if [ "${1:-}" = "--check" ] && [ -z "${CI:-}" ]; then exit 77; fi
    exit 1
fi
if [ "${1:-}" = "--check" ]; then
    exec clang-format --dry-run --Werror "${files[@]}"
fi
clang-format -i "${files[@]}"
