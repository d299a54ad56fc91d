#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# JBIG2 against Group 4 on 20 generated 300-dpi text pages: bytes and encode time of each page,
# written to the build folder's benchmarks-jbig2.md. Fails when the JBIG2 bytes exceed 0.8 of
# Group 4's. Normally run by bench/run_clean_scans_benchmark.sh, which folds its report into
# docs/benchmarks-clean-scans.md.
#
#   bash bench/run_jbig2_benchmark.sh [--rounds N] [--build-dir DIR] [--report FILE] [--no-build]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
rounds=3
build_dir="$root/build/dev"
report="$build_dir/benchmarks-jbig2.md"
build=1

usage() { sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; }

while (($#)); do
    case "$1" in
    --rounds) rounds="$2"; shift ;;
    --build-dir) build_dir="$(realpath -m "$2")"; report="$build_dir/benchmarks-jbig2.md"; shift ;;
    --report) report="$(realpath -m "$2")"; shift ;;
    --no-build) build=0 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "run_jbig2_benchmark: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done

if ((build)); then
    [ -f "$build_dir/CMakeCache.txt" ] || (cd "$root" && cmake --preset dev >/dev/null)
    cmake --build "$build_dir" -j2 --target jbig2_sizes_bench >/dev/null
fi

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
