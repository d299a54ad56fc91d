#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Batch benchmarks of orvandel-convert against img2pdf, mutool convert, GraphicsMagick and
# ImageMagick, and against two floors of our own: bench/batch_floor (decode every picture fully
# and compress it again, no document) and a plain copy of the input files.
#
# Generates its corpus once (cached), runs every command of a workload in turn, round after
# round (round robin), and writes the medians to docs/benchmarks.md.
#
#   bash bench/run_batch_benchmarks.sh [--quick] [--runs N] [--build-dir DIR] [--corpus DIR]
#                                      [--report FILE] [--convert PATH] [--no-build]
#
# orvandel-convert is asked for --help first; a workload it cannot run (an option it lacks, a
# conversion that fails on one file) gets "not measured: <reason>" in the report, and the run
# goes on.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
quick=0
runs=""
build_dir="$root/build/dev"
corpus=""
report="$root/docs/benchmarks.md"
convert_bin=""
build=1

usage() { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; }

while (($#)); do
    case "$1" in
    --quick) quick=1 ;;
    --runs) runs="$2"; shift ;;
    --build-dir) build_dir="$(realpath -m "$2")"; shift ;;
    --corpus) corpus="$(realpath -m "$2")"; shift ;;
    --report) report="$(realpath -m "$2")"; shift ;;
    --convert) convert_bin="$(realpath -m "$2")"; shift ;;
    --no-build) build=0 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "run_batch_benchmarks: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done

# Corpus sizes and rounds. A command whose first run takes longer than slow_limit seconds runs
# once only, so that a full run stays within about 15 minutes on two shared cores.
if ((quick)); then
    photo_count=4 page_count=4 small_count=40 default_runs=2 slow_limit=20
else
    photo_count=20 page_count=20 small_count=200 default_runs=3 slow_limit=45
fi
runs="${runs:-$default_runs}"
startup_runs=$((runs * 3 > 5 ? runs * 3 : 5))
corpus="${corpus:-$root/build/bench-corpus}"
work="$build_dir/bench-work"
floor_bin="$build_dir/bench/batch_floor"
timer_bin="$build_dir/bench/batch_timer"
convert_bin="${convert_bin:-$build_dir/cli/orvandel-convert}"
im_convert=/usr/bin/convert # /usr/local/bin/convert may be a stand-in; this is ImageMagick's
im_system_policy=/etc/ImageMagick-6/policy.xml
policy_dir="$root/bench/policy"

log() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*" >&2; }

# ---- build ----------------------------------------------------------------------------------

if ((build)); then
    log "building batch_floor, batch_timer and orvandel-convert in $build_dir"
    if [ ! -f "$build_dir/CMakeCache.txt" ]; then
        (cd "$root" && cmake --preset dev >/dev/null)
    fi
    cmake --build "$build_dir" -j2 --target batch_floor batch_timer >/dev/null
    cmake --build "$build_dir" -j2 --target orvandel-convert >/dev/null ||
        log "orvandel-convert does not build; its rows will say so"
fi
for program in "$floor_bin" "$timer_bin"; do
    [ -x "$program" ] || { echo "run_batch_benchmarks: $program is missing" >&2; exit 1; }
done
for tool in cjpeg tiffcp qpdf "$im_convert"; do
    command -v "$tool" >/dev/null || {
        echo "run_batch_benchmarks: $tool is needed to make the corpus; run tools/setup.sh" >&2
        exit 1
    }
done

# ---- corpus ---------------------------------------------------------------------------------
# Made once into the cache folder; each file is written under a temporary name and renamed, so
# an interrupted run leaves no half-made file behind.

mkdir -p "$corpus/photos" "$corpus/pages" "$corpus/small"

# A colour photograph: a plasma fractal (large soft structures) enlarged to 4000 x 3000 with
# sensor-like noise on top, then libjpeg at quality 92 with 4:2:0 chroma, about 3.5-4 MB.
make_photo() {
    local index=$1 target=$2
    "$im_convert" -seed "$index" -size 1000x750 plasma:fractal -blur 0x1 -resize 4000x3000\! \
        -attenuate 0.4 +noise Gaussian ppm:- |
        cjpeg -quality 92 -sample 2x2 -outfile "$target.part"
    mv "$target.part" "$target"
}

readonly words="lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor
incididunt ut labore et dolore magna aliqua Ut enim ad minim veniam quis nostrud exercitation
ullamco laboris nisi aliquip ex ea commodo consequat Duis aute irure in reprehenderit voluptate
velit esse cillum fugiat nulla pariatur Excepteur sint occaecat cupidatat non proident sunt
culpa qui officia deserunt mollit anim id est laborum 1997 42 2480 page, table. figure; (see)"

# A scanned text page: A4 at 300 dpi (2480 x 3508), a heading and about 60 lines of words in
# DejaVu Sans at 9 points, paragraphs of random length, thresholded to 1 bit (about 100 KB).
make_page() {
    local index=$1 target=$2 y=330 line
    local -a draw=(-pointsize 64 -annotate +236+260 "Chapter $index" -pointsize 38)
    while IFS= read -r line; do
        [ -n "$line" ] && draw+=(-annotate "+236+$y" "$line")
        y=$((y + 52))
    done < <(awk -v seed="$index" -v list="$words" 'BEGIN {
        srand(seed); n = split(list, word, /[ \n]+/); line = ""; lines = 0
        while (lines < 60) {
            w = word[int(rand() * n) + 1]
            if (length(line) + length(w) + 1 > 78 || (rand() < 0.01 && length(line) > 20)) {
                print line; lines++
                if (rand() < 0.12) { print ""; lines++ }
                line = w
            } else { line = (line == "") ? w : line " " w }
        }
    }')
    "$im_convert" -size 2480x3508 xc:white -font DejaVu-Sans -fill black "${draw[@]}" \
        -threshold 50% -type bilevel -density 300 -units PixelsPerInch \
        -define png:bit-depth=1 -define png:color-type=0 "png:$target.part"
    mv "$target.part" "$target"
}

# Makes the files "<folder>/<stem>-NN.<extension>" 1 to count that are missing, and lists them
# all in the array `made`.
make_numbered() { # count folder stem extension maker what
    local count=$1 folder=$2 stem=$3 extension=$4 maker=$5 what=$6 i file
    made=()
    for ((i = 1; i <= count; ++i)); do
        file="$corpus/$folder/$stem-$(printf %02d "$i").$extension"
        if [ ! -s "$file" ]; then
            log "corpus: $what $i of $count"
            "$maker" "$i" "$file"
        fi
        made+=("$file")
    done
}
make_numbered "$photo_count" photos photo jpg make_photo photo
photos=("${made[@]}")
make_numbered "$page_count" pages page png make_page "bilevel page"
pages=("${made[@]}")
small=()
tiff="$corpus/pages-$(printf %02d "$page_count").tif"
if [ ! -s "$tiff" ]; then
    log "corpus: $page_count pages as one Group 4 TIFF"
    # Page by page: ImageMagick holding all 20 pages at once runs into the system's disk cache
    # cap and fails without a message.
    rm -rf "$corpus/tiff-pages"
    mkdir -p "$corpus/tiff-pages"
    for page in "${pages[@]}"; do
        "$im_convert" "$page" -compress Group4 "tiff:$corpus/tiff-pages/$(basename "$page" .png).tif"
    done
    tiffcp -c g4 "$corpus/tiff-pages"/*.tif "$tiff.part"
    rm -rf "$corpus/tiff-pages"
    mv "$tiff.part" "$tiff"
fi
# Small pictures: 640 x 480 tiles cut from the photographs at full scale (36 from each), saved
# at quality 85 with 4:2:0 chroma, about 80-100 KB each.
for ((tile = 0; tile < small_count; tile += 36)); do
    last=$((tile + 35 < small_count ? tile + 35 : small_count - 1))
    if [ ! -s "$corpus/small/small-$(printf %03d "$last").jpg" ]; then
        photo="$corpus/photos/photo-$(printf %02d $((tile / 36 + 1))).jpg"
        [ -s "$photo" ] || make_photo $((tile / 36 + 1)) "$photo"
        log "corpus: small pictures $((tile + 1)) to $((tile + 36))"
        "$im_convert" "$photo" -gravity center -crop 3840x2880+0+0 +repage -gravity northwest \
            -crop 640x480 +repage -quality 85 -sampling-factor 2x2 -scene "$tile" \
            "$corpus/small/small-%03d.jpg"
    fi
done
for ((i = 0; i < small_count; ++i)); do small+=("$corpus/small/small-$(printf %03d "$i").jpg"); done
small_ten=("${small[@]:0:10}")
small_one=("${small[0]}")

# Every input is read once now, so that the first timed command does not pay for the disk.
cat "${photos[@]}" "${pages[@]}" "$tiff" "${small[@]}" >/dev/null

# ---- the machine and the tools --------------------------------------------------------------

load_start="$(cut -d' ' -f1-3 /proc/loadavg)"
started_at="$(date -u '+%Y-%m-%d %H:%M UTC')"
clock_start=$SECONDS

have() { command -v "$1" >/dev/null 2>&1; }

# ImageMagick: enable its PDF and PostScript coders for the timed command alone. A private
# mount namespace (root) lets the benchmark policy replace the system's for that one process;
# otherwise XDG_CONFIG_HOME adds it after the system's policy, which enables the coders but
# keeps the system's resource caps.
im_prefix=()
im_policy_note=""
if [ -x "$im_convert" ]; then
    if [ -f "$im_system_policy" ] && have unshare &&
        unshare --mount --propagation private sh -c 'mount --bind "$1" "$2"' magick-policy \
            "$policy_dir/ImageMagick/policy.xml" "$im_system_policy" 2>/dev/null; then
        im_prefix=(unshare --mount --propagation private sh -c
            'mount --bind "$1" "$2" && shift 2 && exec "$@"' magick-policy
            "$policy_dir/ImageMagick/policy.xml" "$im_system_policy")
        im_policy_note="ImageMagick ran with bench/policy/ImageMagick/policy.xml bind-mounted over
$im_system_policy in a private mount namespace of each timed command (unshare, root): PDF and
PostScript coders enabled, memory caps lifted, the system's file untouched. Each ImageMagick
command line below runs as \`unshare --mount --propagation private sh -c 'mount --bind \"\$1\"
\"\$2\" && shift 2 && exec \"\$@\"' magick-policy bench/policy/ImageMagick/policy.xml
$im_system_policy /usr/bin/convert ...\`."
    else
        im_prefix=(env "XDG_CONFIG_HOME=$policy_dir")
        im_policy_note="ImageMagick ran with XDG_CONFIG_HOME=bench/policy: the benchmark policy
enables the PDF and PostScript coders, but the system's resource caps (memory, map, disk) still
hold, so ImageMagick may keep pixels in disk cache files (no root for a private mount namespace).
Each ImageMagick command line below runs as \`env XDG_CONFIG_HOME=bench/policy /usr/bin/convert ...\`."
    fi
fi

# orvandel-convert: what --help lists decides the options used.
ours_help=""
ours_version=""
ours_missing=""
if [ ! -x "$convert_bin" ]; then
    ours_missing="$convert_bin is not built"
else
    ours_help="$("$convert_bin" --help 2>&1 || true)"
    ours_version="$("$convert_bin" --version 2>/dev/null | head -1 || true)"
fi
# An option counts when --help shows it as a word of its own ("[-k pdf|ps]", "  -j N").
ours_has() { grep -Eq -- "(^|[^[:alnum:]-])$1([^[:alnum:]-]|\$)" <<<"$ours_help"; }
ours_base=()
ours_options=""
# The paper name as --help spells it (A4 unless it shows a4).
ours_paper=A4
grep -q -w a4 <<<"$ours_help" && ! grep -q -w A4 <<<"$ours_help" && ours_paper=a4
if [ -z "$ours_missing" ]; then
    ours_has '--overwrite' && ours_base+=(--overwrite)
    ours_has '--quiet' && ours_base+=(--quiet)
    for option in -o -k -p -c -j --keep-jpeg --quality --quiet --overwrite; do
        ours_has "$option" && ours_options+="${ours_options:+, }\`$option\`"
    done
fi

# ---- rows -----------------------------------------------------------------------------------
# A row is one command of one workload. Its command is kept as a quoted word list in which
# @IN@ stands for the workload's inputs and @OUT@ for its output file (or folder, for copies).

row_workload=() row_label=() row_kind=() row_command=() row_output=() row_skip=()
declare -A workload_title workload_inputs workload_display workload_pages workload_runs
workload_order=()

add_workload() { # id title display-of-inputs pages runs files...
    local id=$1
    workload_order+=("$id")
    workload_title[$id]=$2
    workload_display[$id]=$3
    workload_pages[$id]=$4
    workload_runs[$id]=$5
    shift 5
    workload_inputs[$id]="$(printf '%q ' "$@")"
}

add_row() { # workload kind label output skip-reason command...
    local index=${#row_label[@]}
    row_workload[index]=$1
    row_kind[index]=$2
    row_label[index]=$3
    row_output[index]=$4
    row_skip[index]=$5
    shift 5
    row_command[index]="$(printf '%q ' "$@")"
}

tool_reason() { # tool: empty when installed
    have "$1" || printf 'not measured: %s is not installed (tools/setup.sh)' "$1"
}

# Our own command for a workload, with the options it needs; a reason instead when --help
# does not list one of them.
ours_row() { # workload label kind(pdf|ps) compression needed-options -- extra arguments
    local workload=$1 label=$2 kind=$3 compression=$4 needed=$5 reason=""
    shift 5
    [ "${1:-}" != -- ] || shift
    local -a extra=("$@")
    if [ -n "$ours_missing" ]; then
        reason="not measured: $ours_missing"
    else
        local option
        for option in -o $needed; do
            ours_has "$option" || reason="${reason:-not measured: \`$option\` is not in orvandel-convert --help}"
        done
    fi
    local -a command=("$convert_bin" -o @OUT@)
    ours_has -k && command+=(-k "$kind")
    ours_has -p && command+=(-p "$ours_paper")
    ours_has -c && command+=(-c "$compression")
    ours_has '--quality' && [ "$compression" = jpeg ] && command+=(--quality 80)
    add_row "$workload" ours "$label" "out.$kind" "$reason" "${command[@]}" "${ours_base[@]}" \
        "${extra[@]}" @IN@
}

floor_row() { # workload mode
    add_row "$1" floor "floor: decode + encode ($2)" "" "" "$floor_bin" "$2" @IN@
}
copy_row() { add_row "$1" copy "floor: plain copy" "copy" "" cp -t @OUT@ @IN@; }
gm_row() { # workload output-kind arguments...
    local workload=$1 kind=$2
    shift 2
    add_row "$workload" peer "GraphicsMagick convert" "out.$kind" "$(tool_reason gm)" \
        gm convert @IN@ "$@" "$kind:@OUT@"
}
im_row() {
    local workload=$1 kind=$2 reason=""
    shift 2
    [ -x "$im_convert" ] || reason="not measured: ImageMagick is not installed"
    add_row "$workload" peer "ImageMagick convert" "out.$kind" "$reason" \
        "${im_prefix[@]}" "$im_convert" @IN@ "$@" "$kind:@OUT@"
}
img2pdf_row() {
    add_row "$1" peer "img2pdf" "out.pdf" "$(tool_reason img2pdf)" img2pdf -o @OUT@ @IN@
}
mutool_row() {
    add_row "$1" peer "mutool convert" "out.pdf" "$(tool_reason mutool)" \
        mutool convert -o @OUT@ @IN@
}

jpeg_args=(-compress JPEG -quality 80 -sampling-factor 2x2)

add_workload photos "$photo_count photos 4000 x 3000 to PDF, JPEG compressed again (quality 80, 4:2:0)" \
    "photos/photo-*.jpg" "$photo_count" "$runs" "${photos[@]}"
floor_row photos jpeg
copy_row photos
ours_row photos "orvandel-convert -j 1" pdf jpeg "-j" -- -j 1
ours_row photos "orvandel-convert -j 2" pdf jpeg "-j" -- -j 2
gm_row photos pdf "${jpeg_args[@]}"
im_row photos pdf "${jpeg_args[@]}"

add_workload keep "$photo_count photos 4000 x 3000 to PDF, JPEG data passed through" \
    "photos/photo-*.jpg" "$photo_count" "$runs" "${photos[@]}"
copy_row keep
ours_row keep "orvandel-convert --keep-jpeg" pdf jpeg "--keep-jpeg" -- --keep-jpeg
mutool_row keep
img2pdf_row keep

add_workload small "$small_count small JPEGs 640 x 480 to PDF, JPEG compressed again" \
    "small/small-*.jpg" "$small_count" "$runs" "${small[@]}"
floor_row small jpeg
copy_row small
ours_row small "orvandel-convert" pdf jpeg "" --
ours_row small "orvandel-convert -j 2" pdf jpeg "-j" -- -j 2
gm_row small pdf "${jpeg_args[@]}"
im_row small pdf "${jpeg_args[@]}"
img2pdf_row small

add_workload small10 "10 small JPEGs 640 x 480 to PDF (memory against the $small_count-page run)" \
    "small/small-00[0-9].jpg" 10 "$runs" "${small_ten[@]}"
floor_row small10 jpeg
ours_row small10 "orvandel-convert" pdf jpeg "" --

add_workload startup "start-up: one small JPEG 640 x 480 to PDF" "small/small-000.jpg" 1 \
    "$startup_runs" "${small_one[@]}"
floor_row startup jpeg
ours_row startup "orvandel-convert" pdf jpeg "" --
img2pdf_row startup
mutool_row startup
gm_row startup pdf "${jpeg_args[@]}"

add_workload bilevel "$page_count bilevel A4 pages at 300 dpi (1-bit PNG) to PDF, Group 4" \
    "pages/page-*.png" "$page_count" "$runs" "${pages[@]}"
floor_row bilevel g4
copy_row bilevel
ours_row bilevel "orvandel-convert" pdf g4 "" --
# GraphicsMagick's PDF coder writes Group 4 (K -1) for -compress Fax; its -compress Group4
# falls back to run-length for these pages.
gm_row bilevel pdf -compress Fax
im_row bilevel pdf -compress Group4
img2pdf_row bilevel

add_workload tiff "the same $page_count pages as one Group 4 TIFF to PDF, Group 4" \
    "$(basename "$tiff")" "$page_count" "$runs" "$tiff"
floor_row tiff g4
copy_row tiff
ours_row tiff "orvandel-convert" pdf g4 "" --
gm_row tiff pdf -compress Fax
im_row tiff pdf -compress Group4
img2pdf_row tiff

add_workload photos_ps "$photo_count photos to PostScript, JPEG" "photos/photo-*.jpg" \
    "$photo_count" "$runs" "${photos[@]}"
floor_row photos_ps jpeg
ours_row photos_ps "orvandel-convert -j 1" ps jpeg "-j" -- -j 1
ours_row photos_ps "orvandel-convert -j 2" ps jpeg "-j" -- -j 2

add_workload small_ps "$small_count small JPEGs to PostScript, JPEG" "small/small-*.jpg" \
    "$small_count" "$runs" "${small[@]}"
floor_row small_ps jpeg
ours_row small_ps "orvandel-convert" ps jpeg "" --

add_workload bilevel_ps "$page_count bilevel PNG pages to PostScript, Group 4" \
    "pages/page-*.png" "$page_count" "$runs" "${pages[@]}"
floor_row bilevel_ps g4
ours_row bilevel_ps "orvandel-convert" ps g4 "" --

# When -j is missing, a sequential run is still worth timing: -j 1 rows run without it.
if [ -z "$ours_missing" ] && ! ours_has -j; then
    for ((r = 0; r < ${#row_label[@]}; ++r)); do
        if [ "${row_kind[r]}" = ours ] && [[ "${row_label[r]}" == *"-j 1" ]]; then
            row_command[r]="${row_command[r]/-j 1 /}"
            row_label[r]="${row_label[r]% -j 1} (no -j)"
            row_skip[r]=""
        fi
    done
fi

# ---- running --------------------------------------------------------------------------------

rm -rf "$work"
mkdir -p "$work"

# Expands a row's command for the given inputs and output into the array `expanded`.
expand_command() { # row output inputs...
    local row=$1 output=$2 word
    shift 2
    local -a template
    eval "template=(${row_command[row]})"
    expanded=()
    for word in "${template[@]}"; do
        case "$word" in
        @IN@) expanded+=("$@") ;;
        *@OUT@*) expanded+=("${word//@OUT@/$output}") ;;
        *) expanded+=("$word") ;;
        esac
    done
}

# The first line of a log that says what went wrong, fit for a table cell.
reason_from() {
    local text
    text="$(grep -v -e '^[[:space:]]*$' -e '^Usage:' "$1" | head -2 | tr '\n' ' ' | cut -c1-200 || true)"
    text="${text% }"
    text="${text//|/\\|}"
    printf '%s' "${text:-no message}"
}

# Fresh output place for one run of a row.
output_path() { # row
    local row=$1 out="$work/row-$1"
    if [ "${row_kind[row]}" = copy ]; then
        rm -rf "$out.d"
        mkdir -p "$out.d"
        printf '%s' "$out.d"
    elif [ -n "${row_output[row]}" ]; then
        rm -f "$out.${row_output[row]##*.}"
        printf '%s' "$out.${row_output[row]##*.}"
    else
        printf '%s' "$out.none"
    fi
}

row_walls=() row_cpus=() row_rss=() row_status=() row_done_runs=() row_out_path=()
# Our rows are first tried on one input file: a conversion that cannot work yet is then
# reported with its own message instead of being timed.
for ((r = 0; r < ${#row_label[@]}; ++r)); do
    [ -z "${row_skip[r]}" ] || continue
    [ "${row_kind[r]}" = ours ] || continue
    inputs=()
    eval "inputs=(${workload_inputs[${row_workload[r]}]})"
    out="$(output_path "$r")"
    expand_command "$r" "$out" "${inputs[0]}"
    if ! "${expanded[@]}" >"$work/probe-$r.log" 2>&1 || [ ! -s "$out" ]; then
        row_skip[r]="not measured: $(reason_from "$work/probe-$r.log")"
    fi
done

for workload in "${workload_order[@]}"; do
    eval "inputs=(${workload_inputs[$workload]})"
    rows=()
    for ((r = 0; r < ${#row_label[@]}; ++r)); do
        [ "${row_workload[r]}" = "$workload" ] && [ -z "${row_skip[r]}" ] && rows+=("$r")
    done
    total_runs=${workload_runs[$workload]}
    log "workload $workload: ${#rows[@]} commands x $total_runs rounds"
    for ((round = 1; round <= total_runs; ++round)); do
        for r in "${rows[@]}"; do
            [ -z "${row_skip[r]}" ] || continue
            [ "${row_status[r]:-}" != failed ] || continue
            # A slow command (its first run beyond slow_limit) runs once only.
            if ((round > 1)) && [ "${row_done_runs[r]:-0}" -ge 1 ] &&
                awk -v w="${row_walls[r]%% *}" -v limit="$slow_limit" 'BEGIN { exit !(w > limit) }'; then
                continue
            fi
            out="$(output_path "$r")"
            expand_command "$r" "$out" "${inputs[@]}"
            result_file="$work/result-$r"
            if "$timer_bin" "$result_file" "${expanded[@]}" >"$work/row-$r.log" 2>&1; then
                read -r wall user system rss _ <"$result_file"
                row_walls[r]="${row_walls[r]:-}$wall "
                row_cpus[r]="${row_cpus[r]:-}$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.6f", u + s }') "
                row_rss[r]="${row_rss[r]:-}$rss "
                row_done_runs[r]=$((${row_done_runs[r]:-0} + 1))
                row_out_path[r]="$out"
            else
                row_status[r]=failed
                row_skip[r]="failed: $(reason_from "$work/row-$r.log")"
            fi
        done
    done
done

load_end="$(cut -d' ' -f1-3 /proc/loadavg)"
elapsed=$((SECONDS - clock_start))

# ---- figures --------------------------------------------------------------------------------

median() { tr ' ' '\n' | grep . | sort -g | awk '{ v[NR] = $1 } END {
    if (NR == 0) { exit 1 }
    if (NR % 2) { printf "%.6f", v[(NR + 1) / 2] } else { printf "%.6f", (v[NR / 2] + v[NR / 2 + 1]) / 2 } }'; }

row_wall=() row_cpu=() row_peak=() row_size=() row_pages=()
for ((r = 0; r < ${#row_label[@]}; ++r)); do
    [ -z "${row_skip[r]}" ] || continue
    row_wall[r]="$(median <<<"${row_walls[r]}")"
    row_cpu[r]="$(median <<<"${row_cpus[r]}")"
    row_peak[r]="$(median <<<"${row_rss[r]}")"
    out="${row_out_path[r]}"
    case "${row_kind[r]}" in
    floor)
        row_size[r]="$(sed -n 's/.*bytes=\([0-9]*\).*/\1/p' "$work/row-$r.log")"
        row_pages[r]="$(sed -n 's/.*pages=\([0-9]*\).*/\1/p' "$work/row-$r.log")"
        ;;
    copy)
        row_size[r]="$(find "$out" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')"
        row_pages[r]="$(find "$out" -type f | wc -l) files"
        ;;
    *)
        row_size[r]="$(stat -c %s "$out" 2>/dev/null || echo 0)"
        case "$out" in
        *.pdf) row_pages[r]="$(qpdf --show-npages "$out" 2>/dev/null || echo "?")" ;;
        *.ps) row_pages[r]="$(grep -a -c '^%%Page:' "$out" || true)" ;;
        esac
        ;;
    esac
done

# The row of a workload with the given label prefix (first match), or nothing.
find_row() { # workload label
    local r
    for ((r = 0; r < ${#row_label[@]}; ++r)); do
        if [ "${row_workload[r]}" = "$1" ] && [[ "${row_label[r]}" == "$2"* ]]; then
            printf '%s' "$r"
            return
        fi
    done
}
measured() { [ -n "$1" ] && [ -z "${row_skip[$1]}" ]; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
seconds() { awk -v s="$1" 'BEGIN { if (s < 1) printf "%.0f ms", s * 1000; else printf "%.2f s", s }'; }
mebibytes() { awk -v k="$1" 'BEGIN { printf "%.0f MB", k / 1024 }'; }
size_text() {
    awk -v b="$1" 'BEGIN { if (b >= 1048576) printf "%.1f MB", b / 1048576; else printf "%.0f KB", b / 1024 }'
}

# Shows a command line with the corpus folder and the inputs abbreviated.
display_command() { # row
    local r=$1 word text=""
    local -a template
    eval "template=(${row_command[r]})"
    # ImageMagick's policy wrapper is told in the notes.
    if [[ "${row_label[r]}" == ImageMagick* ]]; then template=("${template[@]:${#im_prefix[@]}}"); fi
    for word in "${template[@]}"; do
        case "$word" in
        @IN@) word="${workload_display[${row_workload[r]}]}" ;;
        *@OUT@*)
            if [ "${row_kind[r]}" = copy ]; then word=copy/; else word="${word//@OUT@/out.${row_output[r]##*.}}"; fi
            ;;
        "$convert_bin") word=orvandel-convert ;;
        "$floor_bin") word=batch_floor ;;
        "$policy_dir"/*) word="bench/policy/${word#"$policy_dir"/}" ;;
        "$policy_dir") word=bench/policy ;;
        esac
        if [[ "$word" =~ [[:space:]\"\$] ]]; then word="'$word'"; fi
        text+="${text:+ }$word"
    done
    printf '%s' "$text"
}

# ---- report ---------------------------------------------------------------------------------

mkdir -p "$(dirname "$report")"
tmp_report="$report.part"
{
    echo "# Batch benchmarks"
    echo
    echo "Written by \`bench/run_batch_benchmarks.sh$( ((quick)) && echo " --quick")\` on $started_at" \
        "($( ((quick)) && echo "quick mode: fewer files" || echo "full corpus"); median of" \
        "$runs rounds, $startup_runs for start-up; a command whose first run took more than" \
        "$slow_limit s ran once). Every command of a workload runs once per round, in turn."
    echo "Wall time is elapsed time; CPU time is user + system of the command and every process it"
    echo "waited for; peak RSS is the largest resident set among them (wait4)."
    echo
    echo "Document sizes by kind of page (scanned text, screenshots, gray and colour photographs,"
    echo "JPEG files and a mixed folder, against img2pdf and GraphicsMagick) are in"
    echo "[benchmarks-sizes.md](benchmarks-sizes.md), written by \`bench/run_size_benchmarks.sh\`."
    echo "The photo paths at the machine's limits (pixel and coefficient JPEG pages, kept JPEG data, with"
    echo "system time and page faults) are in [benchmarks-photos.md](benchmarks-photos.md), from"
    echo "\`bench/run_photo_benchmarks.sh\`."
    echo "JBIG2 against Group 4 on 300-dpi text pages (bytes and encode time) is in"
    echo "[benchmarks-clean-scans.md](benchmarks-clean-scans.md), with straightening and black-and-white"
    echo "pages, from \`bench/run_clean_scans_benchmark.sh\`."
    echo
    echo "## Machine"
    echo
    echo "- CPU: $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), $(nproc) cores available"
    echo "- Memory: $(awk '/MemTotal/ { printf "%.1f GB", $2 / 1048576 }' /proc/meminfo)"
    echo "- System: $(. /etc/os-release && echo "$PRETTY_NAME"), Linux $(uname -r)"
    echo "- Load average (1, 5, 15 min) at the start: $load_start; at the end: $load_end;" \
        "run time $((elapsed / 60)) min $((elapsed % 60)) s."
    echo "  The machine is shared with other developers' builds and tests, so the figures are"
    echo "  noisy: compare ratios within one run, not absolute times between runs."
    echo "- orvandel-convert: ${ours_version:-version unknown}, commit" \
        "$(git -C "$root" rev-parse --short HEAD)$(git -C "$root" diff --quiet HEAD 2>/dev/null || echo ' (with local changes)');" \
        "options found in --help: ${ours_options:-none}"
    echo "- Peers: $(gm version 2>/dev/null | head -1 | cut -d' ' -f1-2);" \
        "$("$im_convert" -version 2>/dev/null | head -1 | cut -d' ' -f2-3);" \
        "mutool $(mutool -v 2>&1 | sed -n 's/.*version //p' | head -1);" \
        "img2pdf $(img2pdf --version 2>/dev/null | awk '{ print $2 }')"
    echo "- Floors: batch_floor on libjpeg-turbo $(dpkg-query -W -f='${Version}' libjpeg62-turbo 2>/dev/null)," \
        "libpng $(pkg-config --modversion libpng 2>/dev/null), libtiff $(pkg-config --modversion libtiff-4 2>/dev/null);" \
        "the copy floor is \`cp\` of the input files into one folder."
    echo
    echo "## Goals"
    echo
    echo "| goal | measured | target | result |"
    echo "|---|---|---|---|"
    goal() { # text value target-text verdict-expression(awk, uses v) missing-reason
        local text=$1 value=$2 target=$3 test=$4 missing=$5
        if [ -z "$value" ]; then
            echo "| $text | not measured: $missing | $target | - |"
        else
            local verdict
            verdict="$(awk -v v="$value" "BEGIN { print ($test) ? \"met\" : \"missed\" }")"
            echo "| $text | $value | $target | $verdict |"
        fi
    }
    ratio_of() { # row-a row-b: wall(a) / wall(b) when both measured
        measured "$1" && measured "$2" && ratio "${row_wall[$1]}" "${row_wall[$2]}"
    }
    why() { # rows...: the first reason among them
        local r
        for r in "$@"; do
            if [ -z "$r" ]; then echo "row missing" && return; fi
            if [ -n "${row_skip[r]}" ]; then
                local reason="${row_skip[r]#not measured: }"
                echo "${row_label[r]}: $reason" && return
            fi
        done
    }
    p_floor=$(find_row photos "floor: decode") p_j1=$(find_row photos "orvandel-convert -j 1")
    [ -n "$p_j1" ] || p_j1=$(find_row photos "orvandel-convert (no -j)")
    p_j2=$(find_row photos "orvandel-convert -j 2") p_gm=$(find_row photos GraphicsMagick)
    k_ours=$(find_row keep orvandel-convert) k_mutool=$(find_row keep mutool) k_img2pdf=$(find_row keep img2pdf)
    s_floor=$(find_row small "floor: decode") s_ours=$(find_row small "orvandel-convert")
    t_ours=$(find_row startup orvandel-convert)
    b_floor=$(find_row bilevel "floor: decode") b_ours=$(find_row bilevel orvandel-convert) b_gm=$(find_row bilevel GraphicsMagick)
    ps_photos=$(find_row photos_ps "orvandel-convert -j 1")
    [ -n "$ps_photos" ] || ps_photos=$(find_row photos_ps "orvandel-convert (no -j)")
    ps_small=$(find_row small_ps orvandel-convert) ps_bilevel=$(find_row bilevel_ps orvandel-convert)
    ten_ours=$(find_row small10 orvandel-convert)

    goal "photos, JPEG, \`-j 1\` / floor" "$(ratio_of "$p_j1" "$p_floor")" "≤ 1.2" "v <= 1.2" "$(why "$p_j1" "$p_floor")"
    goal "photos, JPEG: GraphicsMagick / \`-j 2\`" "$(ratio_of "$p_gm" "$p_j2")" "≥ 3" "v >= 3" "$(why "$p_j2" "$p_gm")"
    goal "photos, \`--keep-jpeg\` / mutool convert" "$(ratio_of "$k_ours" "$k_mutool")" "≤ 1.5" "v <= 1.5" "$(why "$k_ours" "$k_mutool")"
    goal "photos: img2pdf / \`--keep-jpeg\`" "$(ratio_of "$k_img2pdf" "$k_ours")" "≥ 5" "v >= 5" "$(why "$k_ours" "$k_img2pdf")"
    goal "$small_count small JPEGs / floor" "$(ratio_of "$s_ours" "$s_floor")" "≤ 1.3" "v <= 1.3" "$(why "$s_ours" "$s_floor")"
    goal "start-up: one small JPEG, wall (s)" "$(measured "$t_ours" && printf '%.3f' "${row_wall[t_ours]}")" "< 0.050 s" "v < 0.050" "$(why "$t_ours")"
    goal "bilevel PNG pages, G4 / floor" "$(ratio_of "$b_ours" "$b_floor")" "≤ 1.5" "v <= 1.5" "$(why "$b_ours" "$b_floor")"
    goal "bilevel PNG pages: GraphicsMagick / ours" "$(ratio_of "$b_gm" "$b_ours")" "≥ 4" "v >= 4" "$(why "$b_ours" "$b_gm")"
    goal "photos to PostScript / to PDF (\`-j 1\`)" "$(ratio_of "$ps_photos" "$p_j1")" "≤ 1.3" "v <= 1.3" "$(why "$ps_photos" "$p_j1")"
    goal "small JPEGs to PostScript / to PDF" "$(ratio_of "$ps_small" "$s_ours")" "≤ 1.3" "v <= 1.3" "$(why "$ps_small" "$s_ours")"
    goal "bilevel pages to PostScript / to PDF" "$(ratio_of "$ps_bilevel" "$b_ours")" "≤ 1.3" "v <= 1.3" "$(why "$ps_bilevel" "$b_ours")"
    goal "peak RSS, $photo_count photos, \`-j 2\` (MB)" "$(measured "$p_j2" && awk -v k="${row_peak[p_j2]}" 'BEGIN { printf "%.0f", k / 1024 }')" "≤ 150 MB" "v <= 150" "$(why "$p_j2")"
    goal "peak RSS, $small_count pages / 10 pages" "$(measured "$s_ours" && measured "$ten_ours" && ratio "${row_peak[s_ours]}" "${row_peak[ten_ours]}")" "≤ 1.5" "v <= 1.5" "$(why "$s_ours" "$ten_ours")"
    echo
    echo "Ratios are of median wall times in this run (the tables below also give CPU time against"
    echo "the floor, which a busy machine disturbs less). The goals were set for the full corpus"
    echo "($( ((quick)) && echo "this quick run used fewer files, so start-up weighs more" || echo "used here"))."
    echo
    echo "## Workloads"
    for workload in "${workload_order[@]}"; do
        echo
        echo "### ${workload_title[$workload]}"
        echo
        floor="$(find_row "$workload" "floor: decode")"
        copy="$(find_row "$workload" "floor: plain copy")"
        case "$workload" in
        keep) floor="$(find_row photos "floor: decode")" ;;
        esac
        echo "| command | runs | wall | per page | CPU | peak RSS | output | pages | × floor | CPU × floor | × copy |"
        echo "|---|---|---|---|---|---|---|---|---|---|---|"
        for ((r = 0; r < ${#row_label[@]}; ++r)); do
            [ "${row_workload[r]}" = "$workload" ] || continue
            if [ -n "${row_skip[r]}" ]; then
                echo "| ${row_label[r]} | ${row_skip[r]} | | | | | | | | | |"
                continue
            fi
            pages_note="${row_pages[r]}"
            [ "${row_pages[r]}" = "${workload_pages[$workload]}" ] || [ "${row_kind[r]}" = copy ] ||
                pages_note="${row_pages[r]} (expected ${workload_pages[$workload]})"
            [ "${row_kind[r]}" = floor ] && [ "${row_size[r]}" != "" ] && size="$(size_text "${row_size[r]}") (data only)" ||
                size="$(size_text "${row_size[r]}")"
            per_page="$(awk -v w="${row_wall[r]}" -v p="${workload_pages[$workload]}" 'BEGIN { printf "%.6f", w / p }')"
            to_floor="-" to_copy="-" cpu_to_floor="-"
            measured "$floor" && to_floor="$(ratio "${row_wall[r]}" "${row_wall[floor]}")"
            measured "$floor" && cpu_to_floor="$(ratio "${row_cpu[r]}" "${row_cpu[floor]}")"
            measured "$copy" && to_copy="$(ratio "${row_wall[r]}" "${row_wall[copy]}")"
            echo "| ${row_label[r]} | ${row_done_runs[r]} | $(seconds "${row_wall[r]}") |" \
                "$(seconds "$per_page") | $(seconds "${row_cpu[r]}") | $(mebibytes "${row_peak[r]}") |" \
                "$size | $pages_note | $to_floor | $cpu_to_floor | $to_copy |"
        done
        [ "$workload" = keep ] && echo && echo "× floor compares with the decode-and-encode floor of the photos above."
        [[ "$workload" == *_ps ]] && echo && echo "The PostScript goals compare these rows with our PDF rows above."
    done
    echo
    echo "## Command lines"
    echo
    echo "Inputs are in the corpus folder (\`${corpus#"$root"/}\`); \`out.*\` is a fresh file for each run."
    for workload in "${workload_order[@]}"; do
        echo
        echo "${workload_title[$workload]}:"
        echo
        for ((r = 0; r < ${#row_label[@]}; ++r)); do
            [ "${row_workload[r]}" = "$workload" ] || continue
            echo "- ${row_label[r]}: \`$(display_command "$r")\`"
        done
    done
    echo
    echo "## Notes"
    echo
    echo "- $im_policy_note" | tr '\n' ' ' | sed 's/ $//'
    echo
    echo "- GraphicsMagick needs no policy for PDF or PostScript. Its PDF coder writes Group 4"
    echo "  (CCITTFaxDecode, K -1) for \`-compress Fax\`, while \`-compress Group4\` falls back to"
    echo "  run-length for these pages, so the bilevel rows use \`-compress Fax\`."
    echo "- The decode-and-encode floor (bench/batch_floor.cpp) decodes every picture fully in one"
    echo "  process and compresses it again (JPEG: quality 80, 4:2:0, integer DCT, no optimised"
    echo "  Huffman tables; bilevel: libtiff's Group 4), counting the bytes without writing a"
    echo "  document; its output column is the size of the compressed data."
    echo "- img2pdf stores PNG pages as they are (Flate), not as Group 4: its bilevel PNG output is"
    echo "  the size of the PNG files. mutool convert and img2pdf copy JPEG data without decoding it."
    echo "- Corpus: photographs are plasma fractals with noise, JPEG quality 92, 4:2:0; bilevel"
    echo "  pages are DejaVu Sans text at 300 dpi, thresholded to 1 bit; small pictures are"
    echo "  640 x 480 tiles of the photographs at quality 85."
    not_measured=0
    for ((r = 0; r < ${#row_label[@]}; ++r)); do
        [ -n "${row_skip[r]}" ] && [ "${row_kind[r]}" = ours ] && not_measured=$((not_measured + 1))
    done
    if ((not_measured)); then
        echo "- $not_measured of our rows were not measured in this run; each says why in its table."
    fi
} >"$tmp_report"
mv "$tmp_report" "$report"
log "report written to $report (load average $load_start at the start, $load_end at the end)"
