#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Long documents: N small pictures into one PDF and one PostScript document with a low limit of
# open files (ulimit -n 64), on one thread and on two. For each run: wall time, pages per
# second, peak resident set size, the largest size the temporary spill file reached (sampled
# every 50 ms through /proc), the document's size, and whether the temporary folder is empty
# afterwards. Every document's page count is checked (pdfinfo; "%%Pages:" for PostScript).
#
#   bash bench/run_long_document_benchmark.sh [--pages "1000 10000 100000"] [--build-dir DIR]
#                                             [--report FILE] [--no-build]
#
# The pictures are hard links to copies of one 16 x 16 colour PNG, so the corpus costs almost no
# disk space; under the default compression a colour page is stored raw (768 bytes of image
# data).
set -euo pipefail

source "$(dirname "$0")/bench_options.sh"
page_counts="1000 10000 100000"
report="$root/docs/benchmarks-long-documents.md"
usage_lines=13

bench_option() {
    case "$1" in
    --pages) page_counts="$2"; bench_shift=2 ;;
    *) return 1 ;;
    esac
}

bench_parse_options "$@"

bench_build orvandel-convert batch_timer
convert_bin="$build_dir/cli/orvandel-convert"
timer_bin="$build_dir/bench/batch_timer"
work="$build_dir/long-document-work"
rm -rf "$work"
mkdir -p "$work/tmp"

convert -size 16x16 plasma:fractal -seed 7 "$work/seed.png"

# The largest size of the process's "imtemp-" file while it runs, written to $2.
watch_spill() {
    local pid="$1" out="$2" largest=0 size link fd
    while kill -0 "$pid" 2>/dev/null; do
        for fd in /proc/"$pid"/fd/*; do
            link="$(readlink "$fd" 2>/dev/null || true)"
            if [[ "$link" == *imtemp-* ]]; then
                size="$(stat -L -c %s "$fd" 2>/dev/null || echo 0)"
                ((size > largest)) && largest=$size
            fi
        done
        sleep 0.05
    done
    echo "$largest" >"$out"
}

{
    echo "# Long documents"
    echo
    echo "Made by \`bash bench/run_long_document_benchmark.sh\` on $(date -u +%Y-%m-%d) ($(nproc) cores:"
    echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //')). Every run with"
    echo "\`ulimit -n 64\`, the temporary folder a fresh directory (TMPDIR), pictures 16 x 16 colour"
    echo "PNG files, default options (colour pages stored raw: 768 bytes of image data each)."
    echo
    echo "| pages | document | -j | wall s | pages/s | peak RSS MiB | largest spill file MB | document MB | pages found | temporary folder after |"
    echo "|---:|---|---:|---:|---:|---:|---:|---:|---:|---|"
} >"$report.tmp"

for count in $page_counts; do
    pictures="$work/pictures-$count"
    mkdir -p "$pictures"
    # A file system allows some tens of thousands of links to one file: a copy per 50,000.
    python3 -c 'import os, shutil, sys
for i in range(int(sys.argv[3])):
    seed = "%s.%d" % (sys.argv[1], i // 50000)
    if i % 50000 == 0:
        shutil.copyfile(sys.argv[1], seed)
    os.link(seed, "%s/p%06d.png" % (sys.argv[2], i))' "$work/seed.png" "$pictures" "$count"
    for kind in pdf ps; do
        for jobs in 1 2; do
            output="$work/out-$count-$jobs.$kind"
            result="$work/result.txt"
            (
                ulimit -n 64
                TMPDIR="$work/tmp/" exec "$timer_bin" "$result" "$convert_bin" --quiet \
                    --overwrite -j "$jobs" -o "$output" "$pictures" >/dev/null 2>"$work/stderr.txt"
            ) &
            runner=$! # batch_timer (the subshell execs it); orvandel-convert is its child
            convert_pid=""
            while [[ -z "$convert_pid" ]] && kill -0 "$runner" 2>/dev/null; do
                convert_pid="$(pgrep -P "$runner" | head -n 1 || true)"
                [[ -z "$convert_pid" ]] && sleep 0.01
            done
            spill_out="$work/spill.txt"
            echo 0 >"$spill_out"
            [[ -n "$convert_pid" ]] && watch_spill "$convert_pid" "$spill_out"
            wait "$runner" || true
            read -r wall _ _ rss status <"$result"
            if [[ "$kind" == pdf ]]; then
                found="$(pdfinfo "$output" 2>/dev/null | awk '/^Pages:/ {print $2}')"
            else
                found="$(grep -a -m1 '^%%Pages: [0-9]' "$output" | awk '{print $2}' | tr -d '\r')"
            fi
            left="$(find "$work/tmp" -mindepth 1 | wc -l)"
            leftover=$([[ "$left" == 0 ]] && echo empty || echo "$left files left")
            [[ "$status" == 0 ]] || leftover="$leftover (exit $status)"
            awk -v c="$count" -v k="$kind" -v j="$jobs" -v w="$wall" -v r="$rss" \
                -v s="$(cat "$spill_out")" -v d="$(stat -c %s "$output")" -v f="${found:-0}" \
                -v l="$leftover" \
                'BEGIN { printf "| %d | %s | %d | %.2f | %.0f | %.1f | %.2f | %.2f | %d | %s |\n",
                         c, toupper(k), j, w, c / w, r / 1024, s / 1e6, d / 1e6, f, l }' \
                >>"$report.tmp"
            tail -n 1 "$report.tmp"
            rm -f "$output"
        done
    done
    rm -rf "$pictures"
done
mv "$report.tmp" "$report"
echo "report: $report"
