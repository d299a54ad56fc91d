#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# JBIG2 against Group 4 on 20 generated 300-dpi text pages: bytes and encode time of each page,
# written to the build folder's benchmarks-jbig2.md. Fails when the JBIG2 bytes exceed 0.8 of
# Group 4's. Normally run by bench/run_clean_scans_benchmark.sh, which folds its report into
# docs/benchmarks-clean-scans.md.
#
#   bash bench/run_jbig2_benchmark.sh [--rounds N] [--build-dir DIR] [--report FILE] [--no-build]
set -euo pipefail

source "$(dirname "$0")/bench_options.sh"
rounds=3
usage_lines=8

bench_option() {
    case "$1" in
    --rounds) rounds="$2"; bench_shift=2 ;;
    *) return 1 ;;
    esac
}

bench_parse_options "$@"
report="${report:-$build_dir/benchmarks-jbig2.md}"

if ((build)) && [ ! -f "$build_dir/CMakeCache.txt" ]; then
    (cd "$root" && cmake --preset dev >/dev/null)
fi
bench_build jbig2_sizes_bench

table="$(mktemp)"
trap 'rm -f "$table"' EXIT
status=0
"$build_dir/bench/jbig2_sizes_bench" "$rounds" >"$table" || status=$?
{
    echo "# JBIG2 against Group 4 on text pages"
    echo
    echo "Made by \`bash bench/run_jbig2_benchmark.sh --rounds $rounds\` on $(date -u +%Y-%m-%d)"
    echo "($(nproc) cores shared with other builds; $(uname -m))."
    echo
    echo "20 generated text pages of 2480 x 3508 pixels (A4 at 300 dpi, tests/support's"
    echo "MakeTextPage, seeds 1 to 20), each encoded as a 1-bit bitmap stores it by our Group 4"
    echo "encoder and by our lossless JBIG2 encoder (generic region, template 0, typical"
    echo "prediction). Bytes are the page's image data; times the best of $rounds rounds, one thread."
    echo "The last row sums the pages. The limit for JBIG2 / Group 4 over all pages is 0.8."
    echo
    cat "$table"
} >"$report"
cat "$report"
exit "$status"
