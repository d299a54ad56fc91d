#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Photo benchmarks of orvandel-convert at the limits of the machine: the JPEG pages made from
# decoded pixels (--pixel-reencode) and from the files' DCT coefficients (the default) against
# bench/batch_floor and GraphicsMagick, and --keep-jpeg against a plain copy and mutool
# convert. Each command runs under /usr/bin/time -v: wall, user and system time, peak RSS and
# page faults, the median of the runs (round robin).
#
#   bash bench/run_photo_benchmarks.sh [--runs N] [--build-dir DIR] [--corpus DIR]
#
# The corpus is bench/run_batch_benchmarks.sh's (build/bench-corpus/photos/photo-*.jpg: 4000 x
# 3000, quality 92, 4:2:0); run that script once to make it. Prints a Markdown report, kept in
# docs/benchmarks-photos.md.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
runs=3
build_dir="$root/build/dev"
corpus="$root/build/bench-corpus"

while (($#)); do
    case "$1" in
    --runs) runs="$2"; shift ;;
    --build-dir) build_dir="$(realpath -m "$2")"; shift ;;
    --corpus) corpus="$(realpath -m "$2")"; shift ;;
    -h | --help) sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run_photo_benchmarks: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

convert_bin="$build_dir/cli/orvandel-convert"
floor_bin="$build_dir/bench/batch_floor"
for program in "$convert_bin" "$floor_bin" /usr/bin/time; do
    [ -x "$program" ] || { echo "run_photo_benchmarks: $program is missing" >&2; exit 1; }
done
shopt -s nullglob
photos=("$corpus"/photos/photo-*.jpg)
((${#photos[@]})) || { echo "run_photo_benchmarks: no photos in $corpus/photos" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat "${photos[@]}" >/dev/null

ours=(env SOURCE_DATE_EPOCH=1780000000 "$convert_bin" --quiet --overwrite -k pdf -p A4 -c jpeg --quality 80)
labels=() commands=() outputs=()
# row LABEL OUTPUT COMMAND...: OUTPUT (a file or folder, or "") is removed before each run, so
# that every command writes a new file rather than replacing the last round's.
row() { labels+=("$1"); outputs+=("$2"); shift 2; commands+=("$(printf '%q ' "$@")"); }
row "floor: batch_floor jpeg" "" "$floor_bin" jpeg "${photos[@]}"
row "orvandel-convert --pixel-reencode -j 1" "$work/pixel1.pdf" "${ours[@]}" --pixel-reencode -j 1 -o "$work/pixel1.pdf" "${photos[@]}"
row "orvandel-convert --pixel-reencode -j 2" "$work/pixel2.pdf" "${ours[@]}" --pixel-reencode -j 2 -o "$work/pixel2.pdf" "${photos[@]}"
row "orvandel-convert -j 1 (coefficients)" "$work/coef1.pdf" "${ours[@]}" -j 1 -o "$work/coef1.pdf" "${photos[@]}"
row "orvandel-convert -j 2 (coefficients)" "$work/coef2.pdf" "${ours[@]}" -j 2 -o "$work/coef2.pdf" "${photos[@]}"
# The floor codes with the standard tables: the same without optimised tables, for a like
# comparison.
row "orvandel-convert --pixel-reencode --no-optimize -j 1" "$work/pixel1n.pdf" "${ours[@]}" --pixel-reencode --no-optimize -j 1 -o "$work/pixel1n.pdf" "${photos[@]}"
row "orvandel-convert --no-optimize -j 1 (coefficients)" "$work/coef1n.pdf" "${ours[@]}" --no-optimize -j 1 -o "$work/coef1n.pdf" "${photos[@]}"
command -v gm >/dev/null &&
    row "GraphicsMagick convert" "$work/gm.pdf" gm convert "${photos[@]}" -compress JPEG -quality 80 \
        -sampling-factor 2x2 "pdf:$work/gm.pdf"
row "floor: plain copy" "$work/copy" bash -c 'mkdir -p "$0" && cp -t "$0" "$@"' "$work/copy" "${photos[@]}"
# The same copy written through to the disk, as a finished document is (it is synced before it
# takes its name).
row "floor: plain copy, then synced" "$work/copy" \
    bash -c 'mkdir -p "$0" && cp -t "$0" "$@" && sync --data "$0"/*' "$work/copy" "${photos[@]}"
row "orvandel-convert --keep-jpeg" "$work/kept.pdf" "${ours[@]}" --keep-jpeg -o "$work/kept.pdf" "${photos[@]}"
command -v mutool >/dev/null && row "mutool convert" "$work/mutool.pdf" mutool convert -o "$work/mutool.pdf" "${photos[@]}"

# One run: "wall user sys rss_kb minor major" from /usr/bin/time -v.
# The wall time is taken around it in nanoseconds: time's own figure has centiseconds only, too
# coarse for the commands of a tenth of a second.
measure() {
    local start end
    start="$(date +%s%N)"
    /usr/bin/time -v -o "$work/time.txt" bash -c "$1" >/dev/null 2>"$work/err.txt" ||
        { echo "run_photo_benchmarks: failed: $1" >&2; cat "$work/err.txt" >&2; exit 1; }
    end="$(date +%s%N)"
    awk -F': ' -v w="$(((end - start) / 1000))e-6" '
        /User time/ { u = $2 } /System time/ { s = $2 } /Maximum resident/ { r = $2 }
        /Minor \(reclaiming/ { mi = $2 } /Major \(requiring/ { ma = $2 }
        END { printf "%.3f %.2f %.2f %d %d %d\n", w, u, s, r, mi, ma }' "$work/time.txt"
}

declare -A results
for ((round = 0; round < runs; ++round)); do
    for i in "${!commands[@]}"; do
        [ -z "${outputs[$i]}" ] || rm -rf "${outputs[$i]}"
        results[$i]+="$(measure "${commands[$i]}")"$'\n'
    done
done

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
column_median() { awk -v c="$2" '{ print $c }' <<<"${results[$1]}" | sed '/^$/d' | median; }

echo "Written by \`bench/run_photo_benchmarks.sh --runs $runs\` on $(date -u '+%Y-%m-%d %H:%M UTC'),"
echo "${#photos[@]} photos $(basename "${photos[0]}") ...; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "| command | wall | user | system | peak RSS | minor faults | major faults |"
echo "|---|---|---|---|---|---|---|"
declare -A wall
for i in "${!commands[@]}"; do
    wall[$i]="$(column_median "$i" 1)"
    printf '| %s | %.3f s | %.2f s | %.2f s | %d MB | %d | %d |\n' "${labels[$i]}" "${wall[$i]}" \
        "$(column_median "$i" 2)" "$(column_median "$i" 3)" \
        $(($(column_median "$i" 4) / 1024)) "$(column_median "$i" 5)" "$(column_median "$i" 6)"
done
echo
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }
index_of() {
    local i
    for i in "${!labels[@]}"; do [ "${labels[$i]}" != "$1" ] || echo "$i"; done
}
floor="${wall[$(index_of "floor: batch_floor jpeg")]}"
copy="${wall[$(index_of "floor: plain copy")]}"
synced_copy="${wall[$(index_of "floor: plain copy, then synced")]}"
echo "| figure | ratio |"
echo "|---|---|"
echo "| --pixel-reencode -j 1 / floor | $(ratio "${wall[$(index_of "orvandel-convert --pixel-reencode -j 1")]}" "$floor") |"
echo "| coefficients -j 1 / floor | $(ratio "${wall[$(index_of "orvandel-convert -j 1 (coefficients)")]}" "$floor") |"
echo "| --pixel-reencode --no-optimize -j 1 / floor | $(ratio "${wall[$(index_of "orvandel-convert --pixel-reencode --no-optimize -j 1")]}" "$floor") |"
echo "| coefficients --no-optimize -j 1 / floor | $(ratio "${wall[$(index_of "orvandel-convert --no-optimize -j 1 (coefficients)")]}" "$floor") |"
gm_index="$(index_of "GraphicsMagick convert")"
[ -n "$gm_index" ] &&
    echo "| GraphicsMagick / coefficients -j 2 | $(ratio "${wall[$gm_index]}" "${wall[$(index_of "orvandel-convert -j 2 (coefficients)")]}") |"
echo "| --keep-jpeg / plain copy | $(ratio "${wall[$(index_of "orvandel-convert --keep-jpeg")]}" "$copy") |"
echo "| --keep-jpeg / plain copy, then synced | $(ratio "${wall[$(index_of "orvandel-convert --keep-jpeg")]}" "$synced_copy") |"
mutool_index="$(index_of "mutool convert")"
[ -n "$mutool_index" ] &&
    echo "| mutool / --keep-jpeg | $(ratio "${wall[$mutool_index]}" "${wall[$(index_of "orvandel-convert --keep-jpeg")]}") |"
cmp -s "$work/coef1.pdf" "$work/coef2.pdf" && echo && echo "-j 1 and -j 2 documents: the same bytes." ||
    { echo; echo "-j 1 and -j 2 documents differ."; }
echo
sizes=""
for f in pixel1 coef1 kept gm mutool; do
    [ ! -f "$work/$f.pdf" ] || sizes+="$f.pdf $(stat -c %s "$work/$f.pdf") bytes; "
done
echo "Output sizes: $sizes"
