#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Clean scans measured, one report: straightening (--deskew: the angles found on text pages
# turned by known angles, and recognition on the straightened pages), black and white (--bw:
# recognition and size against the gray pages) and JBIG2 against Group 4 (size and encode time),
# from bench/run_cleanup_benchmark.sh and bench/run_jbig2_benchmark.sh, into
# docs/benchmarks-clean-scans.md. The report's section "What this run says", written by hand,
# is kept from the report it replaces.
#
#   bash bench/run_clean_scans_benchmark.sh [--jobs J] [--rounds N] [--build-dir DIR]
#                                           [--report FILE] [--no-build] [--reuse-corpus]
set -euo pipefail

source "$(dirname "$0")/bench_options.sh"
jobs=2
rounds=3
cleanup_options=()
usage_lines=11

bench_option() {
    case "$1" in
    --jobs) jobs="$2"; bench_shift=2 ;;
    --rounds) rounds="$2"; bench_shift=2 ;;
    --reuse-corpus) cleanup_options+=(--reuse-corpus) ;;
    *) return 1 ;;
    esac
}

bench_parse_options "$@"
report="${report:-$root/docs/benchmarks-clean-scans.md}"
common_options=()
((build)) || common_options+=(--no-build)

cleanup_report="$build_dir/benchmarks-cleanup.md"
jbig2_report="$build_dir/benchmarks-jbig2.md"
bash "$root/bench/run_cleanup_benchmark.sh" --jobs "$jobs" --build-dir "$build_dir" \
    --report "$cleanup_report" "${common_options[@]}" "${cleanup_options[@]}"
status=0
bash "$root/bench/run_jbig2_benchmark.sh" --rounds "$rounds" --build-dir "$build_dir" \
    --report "$jbig2_report" "${common_options[@]}" >/dev/null || status=$?

# Each part's report one heading level down, without its own "Made by" line.
part() {
    sed -e '1s/^# /## /' -e '2,$s/^## /### /' -e '/^Made by `bash bench\//,/^$/d' "$1"
}
notes=""
if [ -f "$report" ]; then
    notes="$(sed -n '/^## What this run says/,$p' "$report")"
fi
{
    echo "# Clean scans benchmark"
    echo
    echo "Made by \`bash bench/run_clean_scans_benchmark.sh --jobs $jobs --rounds $rounds\` on"
    echo "$(date -u +%Y-%m-%d) ($(nproc) processors shared with other builds, $(uname -m),"
    echo "Leptonica $(pkg-config --modversion lept),"
    echo "$(tesseract --version 2>/dev/null | head -n 1 || echo "Tesseract 5"), language data from tesseract-ocr-eng)."
    echo
    echo "The figures: the straightening angles and the recognition on straightened pages"
    echo "(\`--deskew\`), the recognition and document size of black-and-white pages (\`--bw\`), and"
    echo "JBIG2's size against Group 4's with both encode times."
    echo
    part "$cleanup_report"
    echo
    part "$jbig2_report"
    if [ -n "$notes" ]; then
        echo
        echo "$notes"
    fi
} >"$report.tmp"
mv "$report.tmp" "$report"
echo "report: $report"
exit "$status"
