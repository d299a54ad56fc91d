#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Document sizes by kind of page: orvandel-convert's choices (-c auto, optimised JPEG tables,
# gray and indexed Flate pages) against img2pdf, which stores PNG data with Flate and passes
# JPEG files through, and GraphicsMagick's JPEG pages at the same quality. Checks on the way
# that lossless pages give their pictures back exactly (extracted by poppler's pdfimages and
# rendered by MuPDF) and that optimised tables decode to the same pixels as the standard ones.
#
#   bash bench/run_size_benchmarks.sh [--quick] [--runs N] [--build-dir DIR] [--corpus DIR]
#                                     [--report FILE] [--no-build]
#
# The corpus is made once (cached); times are medians of N rounds (3; quick: 1) taken with
# bench/batch_timer, one command after the other. Writes docs/benchmarks-sizes.md.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
quick=0
runs=""
build_dir="$root/build/dev"
corpus=""
report="$root/docs/benchmarks-sizes.md"
build=1

usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; }

while (($#)); do
    case "$1" in
    --quick) quick=1 ;;
    --runs) runs="$2"; shift ;;
    --build-dir) build_dir="$(realpath -m "$2")"; shift ;;
    --corpus) corpus="$(realpath -m "$2")"; shift ;;
    --report) report="$(realpath -m "$2")"; shift ;;
    --no-build) build=0 ;;
    -h | --help) usage; exit 0 ;;
    *) echo "run_size_benchmarks: unknown option $1" >&2; usage >&2; exit 2 ;;
    esac
    shift
done

if ((quick)); then count=3 default_runs=1; else count=10 default_runs=3; fi
runs="${runs:-$default_runs}"
corpus="${corpus:-$root/build/bench-corpus-sizes}"
work="$build_dir/bench-sizes-work"
ours="$build_dir/cli/orvandel-convert"
timer="$build_dir/bench/batch_timer"
im=/usr/bin/convert

log() { printf '[%(%H:%M:%S)T] %s\n' -1 "$*" >&2; }

if ((build)); then
    log "building orvandel-convert and batch_timer in $build_dir"
    [ -f "$build_dir/CMakeCache.txt" ] || (cd "$root" && cmake --preset dev >/dev/null)
    cmake --build "$build_dir" -j2 --target orvandel-convert batch_timer >/dev/null
fi
for tool in "$ours" "$timer" "$im" cjpeg djpeg gm img2pdf pdfimages mutool qpdf; do
    command -v "$tool" >/dev/null || {
        echo "run_size_benchmarks: $tool is missing (tools/setup.sh)" >&2
        exit 1
    }
done

# ---- corpus ---------------------------------------------------------------------------------
# Each file is written under a temporary name and renamed, so an interrupted run leaves no
# half-made file.

mkdir -p "$corpus"/{photos,pages,shots,grays,pngphotos,tiffphotos}

# Photograph-like pixels: a plasma fractal enlarged with sensor-like noise on top.
photo_pixels() { # seed width height
    "$im" -seed "$1" -size $(($2 / 4))x$(($3 / 4)) plasma:fractal -blur 0x1 -resize "$2x$3!" \
        -attenuate 0.4 +noise Gaussian -depth 8 ppm:-
}
# A camera's JPEG: 3000 x 2000, quality 92, 4:2:0.
make_photo() { photo_pixels "$1" 3000 2000 | cjpeg -quality 92 -sample 2x2 -outfile "$2.part"; }
# The same kind of photograph saved losslessly, as PNG or TIFF (RGB, 2000 x 1500).
make_pngphoto() { photo_pixels "$1" 2000 1500 | "$im" ppm:- -type TrueColor "png24:$2.part"; }
make_tiffphoto() { photo_pixels "$1" 2000 1500 | "$im" ppm:- -compress LZW "tiff:$2.part"; }
# A gray photograph, 8-bit gray PNG (1600 x 1200).
make_gray() { photo_pixels "$1" 1600 1200 | "$im" ppm:- -colorspace gray -depth 8 "png:$2.part"; }

# A scanned text page: A4 at 300 dpi, 60 lines of words, thresholded to black and white.
make_page() {
    local text
    text="$(awk -v seed="$1" 'BEGIN {
        srand(seed); split("the of and to in is was for on that with as by at from his it " \
            "an were are which this be or has had not but one their they all its page table " \
            "figure report annual section contract party agreement 1997 2026 42 (see) notes;", w)
        for (l = 0; l < 60; ++l) {
            line = ""
            while (length(line) < 70) line = line w[int(rand() * 64) + 1] " "
            print line
        }
    }')"
    "$im" -size 2480x3508 xc:white -font DejaVu-Sans -pointsize 36 -fill black \
        -annotate +230+300 "$text" -threshold 50% -type bilevel -density 300 \
        -units PixelsPerInch "png:$2.part"
}

# A screenshot or diagram: flat colours, window frames, lines of text without smoothing in a few
# colours, a table and a bar chart, saved as 24-bit RGB as screenshot tools do (1280 x 800).
make_shot() {
    local seed=$1 x y i line
    local -a draw=(-fill '#2b5797' -draw 'rectangle 0,0 1279,30' -fill white
        -annotate +10+21 "Window $seed - Orders and invoices" -fill '#e8e8e8'
        -draw 'rectangle 0,31 200,799' -fill black)
    for ((i = 0; i < 30; ++i)); do
        draw+=(-annotate "+12+$((56 + i * 24))" "Folder $((seed * 37 + i * 13 % 97))")
    done
    # A table of 26 rows and 5 columns with grid lines and coloured status cells.
    for ((i = 0; i < 26; ++i)); do
        y=$((50 + i * 22))
        line="$(awk -v s="$seed" -v r="$i" 'BEGIN { srand(s * 100 + r);
            printf "INV-%05d   %02d.%02d.2026   Customer %-12s %8.2f EUR", int(rand() * 99999),
                int(rand() * 28) + 1, int(rand() * 12) + 1, int(rand() * 9999), rand() * 9999 }')"
        draw+=(-fill "$( ((i % 2)) && echo '#f2f6fc' || echo white)"
            -draw "rectangle 210,$((y - 16)) 900,$((y + 5))"
            -fill "$(printf '#%02x%02x40' $((i * 37 % 200 + 40)) $((i * 71 % 160 + 60)))"
            -draw "rectangle 880,$((y - 13)) 896,$((y + 2))"
            -fill '#202020' -annotate "+216+$y" "$line" -stroke '#c8c8c8'
            -draw "line 210,$((y + 5)) 900,$((y + 5))" -stroke none)
    done
    # A bar chart in eight colours.
    for ((i = 0; i < 16; ++i)); do
        x=$((930 + i * 20)) y=$((700 - (seed * 53 + i * 97) % 500))
        draw+=(-fill "$(printf '#%02x%02x%02x' $((i * 31 % 256)) $((255 - i * 29 % 256)) $((i % 8 * 32)))"
            -draw "rectangle $x,$y $((x + 14)),700")
    done
    "$im" -size 1280x800 xc:'#f7f7f7' +antialias -font DejaVu-Sans-Mono -pointsize 14 \
        "${draw[@]}" -stroke black -draw 'line 920,700 1270,700' -type TrueColor "png24:$2.part"
}

make_all() { # folder stem extension maker
    local folder=$1 stem=$2 extension=$3 maker=$4 i file
    made=()
    for ((i = 1; i <= count; ++i)); do
        file="$corpus/$folder/$stem-$(printf %02d "$i").$extension"
        if [ ! -s "$file" ]; then
            log "corpus: $stem $i of $count"
            "$maker" "$i" "$file"
            mv "$file.part" "$file"
        fi
        made+=("$file")
    done
}
make_all photos photo jpg make_photo
photos=("${made[@]}")
make_all pages page png make_page
pages=("${made[@]}")
make_all shots shot png make_shot
shots=("${made[@]}")
make_all grays gray png make_gray
grays=("${made[@]}")
make_all pngphotos pngphoto png make_pngphoto
pngphotos=("${made[@]}")
make_all tiffphotos tiffphoto tif make_tiffphoto
tiffphotos=("${made[@]}")
cat "$corpus"/*/* >/dev/null

# ---- measuring ------------------------------------------------------------------------------

rm -rf "$work"
mkdir -p "$work"
load_start="$(cut -d' ' -f1-3 /proc/loadavg)"
started_at="$(date -u '+%Y-%m-%d %H:%M UTC')"

# Runs a command `runs` times; sets `wall` (median seconds) and `rss` (largest peak, MB).
measure() {
    local -a walls=()
    local round result="$work/timer.txt" w u s r status
    rss=0
    for ((round = 0; round < runs; ++round)); do
        "$timer" "$result" "$@" >"$work/last.log" 2>&1 || {
            echo "run_size_benchmarks: failed: $*" >&2
            cat "$work/last.log" >&2
            exit 1
        }
        read -r w u s r status <"$result"
        walls+=("$w")
        r=$((r / 1024))
        ((r > rss)) && rss=$r
    done
    wall="$(printf '%s\n' "${walls[@]}" | sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }')"
}
size_of() { stat -c %s "$1"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v b="$1" 'BEGIN { printf "%.2f MB", b / 1e6 }'; }
verdict() { awk -v v="$1" -v t="$2" -v op="$3" 'BEGIN {
    print ((op == "<=" && v <= t) || (op == ">=" && v >= t)) ? "met" : "missed" }'; }

goals=""
add_goal() { goals+="| $1 | $2 | $3 | $(verdict "$2" "$4" "$5") |"$'\n'; }
tables=""

# PSNR of two pictures in dB (ImageMagick's compare; identical pictures say "inf").
psnr() { compare -metric PSNR "$1" "$2" null: 2>&1 | awk '{ print ($1 == "inf") ? 99 : $1 }'; }
# The mean PSNR of the JPEG images of `pdf` (in page order) against `sources`.
mean_psnr() { # pdf sources...
    local pdf=$1 i=0 total=0 image
    shift
    rm -rf "$work/psnr" && mkdir -p "$work/psnr"
    pdfimages -j "$pdf" "$work/psnr/i"
    for source in "$@"; do
        image="$(printf '%s/psnr/i-%03d.jpg' "$work" "$i")"
        total="$(awk -v t="$total" -v p="$(psnr "$image" "$source")" 'BEGIN { print t + p }')"
        i=$((i + 1))
    done
    awk -v t="$total" -v n="$#" 'BEGIN { printf "%.2f", t / n }'
}

# -- 1. Photographs encoded again at quality 80 -----------------------------------------------
log "photos: quality 80, optimised and standard tables, and GraphicsMagick"
measure "$ours" --quiet --overwrite -c jpeg -q 80 -j 1 -o "$work/opt.pdf" "${photos[@]}"
opt_wall1=$wall
measure "$ours" --quiet -c jpeg -q 80 -j 2 --overwrite -o "$work/opt.pdf" "${photos[@]}"
opt_wall2=$wall opt_rss=$rss
measure "$ours" --quiet --overwrite -c jpeg -q 80 --no-optimize -j 2 -o "$work/std.pdf" "${photos[@]}"
std_wall2=$wall
measure gm convert "${photos[@]}" -compress JPEG -quality 80 -sampling-factor 2x2 "pdf:$work/gm.pdf"
gm_wall=$wall
opt_size=$(size_of "$work/opt.pdf") std_size=$(size_of "$work/std.pdf") gm_size=$(size_of "$work/gm.pdf")
# Optimised tables change the code, not the coefficients: every page decodes the same.
mkdir -p "$work/opt" "$work/std"
pdfimages -j "$work/opt.pdf" "$work/opt/i"
pdfimages -j "$work/std.pdf" "$work/std/i"
same_pixels=yes
for image in "$work"/opt/i-*.jpg; do
    cmp -s <(djpeg "$image") <(djpeg "$work/std/$(basename "$image")") || same_pixels=no
done
opt_psnr="$(mean_psnr "$work/opt.pdf" "${photos[@]}")"
gm_psnr="$(mean_psnr "$work/gm.pdf" "${photos[@]}")"
tables+="### $count photos 3000 x 2000 (JPEG, quality 92) encoded again at quality 80

| command | wall | peak RSS | document | × GraphicsMagick | mean PSNR to the source |
|---|---|---|---|---|---|
| \`orvandel-convert -c jpeg -q 80 -j 1\` (optimised tables) | ${opt_wall1} s | | $(mb "$opt_size") | $(ratio "$opt_size" "$gm_size") | $opt_psnr dB |
| \`orvandel-convert -c jpeg -q 80 -j 2\` (optimised tables) | ${opt_wall2} s | $opt_rss MB | $(mb "$opt_size") | $(ratio "$opt_size" "$gm_size") | |
| \`orvandel-convert -c jpeg -q 80 --no-optimize -j 2\` | ${std_wall2} s | | $(mb "$std_size") | $(ratio "$std_size" "$gm_size") | |
| \`gm convert … -compress JPEG -quality 80 -sampling-factor 2x2 pdf:…\` | ${gm_wall} s | | $(mb "$gm_size") | 1.00 | $gm_psnr dB |

Optimised and standard tables decode to the same pixels on every page (djpeg): $same_pixels.
Our pages are made from the files' DCT coefficients, requantised (the command line's default for
JPEG files; \`--pixel-reencode\` decodes them to pixels as GraphicsMagick does).

"
add_goal "photos q80, optimised: document / GraphicsMagick's" "$(ratio "$opt_size" "$gm_size")" "≤ 1.00" 1.00 "<="
add_goal "photos q80: GraphicsMagick wall / ours \`-j 2\`" "$(ratio "$gm_wall" "$opt_wall2")" "≥ 3" 3 ">="

# -- 2. Each kind of page against img2pdf --------------------------------------------------------
log "kinds of page against img2pdf"
kind_rows=""
kind_number=0
kind_row() { # label img2pdf-target goal-text inputs...
    local label=$1 target=$2 goal=$3 name
    shift 3
    name="kind-$((++kind_number))"
    last_kind="$work/$name-ours.pdf"
    measure "$ours" --quiet --overwrite -o "$work/$name-ours.pdf" "$@"
    local our_wall=$wall
    measure img2pdf -o "$work/$name-img2pdf.pdf" "$@"
    local their_wall=$wall ours_size their_size
    ours_size=$(size_of "$work/$name-ours.pdf") their_size=$(size_of "$work/$name-img2pdf.pdf")
    kind_rows+="| $label | $(mb "$ours_size") | ${our_wall} s | $(mb "$their_size") | ${their_wall} s | $(ratio "$ours_size" "$their_size") |"$'\n'
    [ -z "$target" ] || add_goal "$label: ours / img2pdf" "$(ratio "$ours_size" "$their_size")" "$goal" "$target" "<="
}
kind_row "$count bilevel text pages, 300 dpi (Group 4 / PNG Flate)" 0.7 "≤ 0.7" "${pages[@]}"
kind_row "$count screenshots and diagrams (indexed / RGB Flate)" 0.3 "≤ 0.3" "${shots[@]}"
kind_row "$count gray photographs (JPEG gray / Flate gray)" "" "" "${grays[@]}"
components="$(pdfimages -list "$last_kind" | awk 'NR > 2 { print $6 }' | sort -u | tr '\n' ' ')"
kind_row "$count JPEG photographs (both keep the files)" 1.0 "≤ 1.0" "${photos[@]}"
tables+="### Each kind of page: the default choice (\`orvandel-convert -o OUT FILES\`) against \`img2pdf -o OUT FILES\`

| pages | ours | wall | img2pdf | wall | ours / img2pdf |
|---|---|---|---|---|---|
$kind_rows
Components of the gray photographs' images in our document: $components(1 is gray).

"

# -- 3. A mixed folder with the default options ---------------------------------------------------
log "mixed folder"
mixed="$work/mixed"
mkdir -p "$mixed"
for file in "${pages[@]}" "${shots[@]}" "${grays[@]}" "${photos[@]}"; do
    ln -s "$file" "$mixed/$(basename "$(dirname "$file")")-$(basename "$file")"
done
measure "$ours" --quiet --overwrite -o "$work/mixed-ours.pdf" "$mixed"
mixed_ours_wall=$wall
measure img2pdf -o "$work/mixed-img2pdf.pdf" "$mixed"/*
mixed_img_wall=$wall
mixed_ours=$(size_of "$work/mixed-ours.pdf") mixed_img=$(size_of "$work/mixed-img2pdf.pdf")
qpdf --check "$work/mixed-ours.pdf" >/dev/null
# Lossless pages come back exactly: extracted by pdfimages, and rendered by MuPDF from a
# document of pages the pictures' size at one pixel a point.
exact=0 checked=0
rm -rf "$work/extract" "$work/render" && mkdir -p "$work/extract" "$work/render"
pdfimages -png "$work/mixed-ours.pdf" "$work/extract/i"
lossless=("$mixed"/pages-* "$mixed"/shots-*)
index=0
for file in "$mixed"/*; do
    case "$(basename "$file")" in pages-* | shots-*)
        checked=$((checked + 1))
        image="$(printf '%s/extract/i-%03d.png' "$work" "$index")"
        [ "$(psnr "$image" "$file")" = 99 ] && exact=$((exact + 1)) ;;
    esac
    index=$((index + 1))
done
for file in "${lossless[@]}"; do
    "$im" "$file" -density 72 -units PixelsPerInch "$work/render/$(basename "$file")"
done
"$ours" --quiet --overwrite -p image -o "$work/render.pdf" "$work/render"
rendered_exact=0 page=0
for file in "$work"/render/*.png; do
    page=$((page + 1))
    mutool draw -q -r 72 -o "$work/render/page.png" "$work/render.pdf" "$page"
    [ "$(psnr "$work/render/page.png" "$file")" = 99 ] && rendered_exact=$((rendered_exact + 1))
done
tables+="### A mixed folder: $count each of text pages, screenshots, gray photographs and JPEG photographs

| command | document | wall |
|---|---|---|
| \`orvandel-convert -o OUT FOLDER\` | $(mb "$mixed_ours") | ${mixed_ours_wall} s |
| \`img2pdf -o OUT FOLDER/*\` | $(mb "$mixed_img") | ${mixed_img_wall} s |

Lossless pages identical to their pictures: $exact of $checked extracted by pdfimages, $rendered_exact of ${#lossless[@]} rendered by MuPDF at 72 dpi (\`-p image\` from copies marked 72 dpi).

"
add_goal "mixed folder: ours / img2pdf (size)" "$(ratio "$mixed_ours" "$mixed_img")" "≤ 0.75" 0.75 "<="
add_goal "mixed folder: ours / img2pdf (wall)" "$(ratio "$mixed_ours_wall" "$mixed_img_wall")" "< 1" 0.999 "<="
add_goal "mixed folder: lossless pages exact (extracted)" "$exact" "= $checked" "$checked" ">="
add_goal "mixed folder: lossless pages exact (rendered)" "$rendered_exact" "= ${#lossless[@]}" "${#lossless[@]}" ">="

# -- 4. Photographs that are not JPEG files -----------------------------------------------------
log "PNG and TIFF photos"
lossless_photos=("${pngphotos[@]}" "${tiffphotos[@]}")
measure "$ours" --quiet --overwrite -o "$work/lp-ours.pdf" "${lossless_photos[@]}"
lp_ours_wall=$wall
measure gm convert "${lossless_photos[@]}" -compress JPEG -quality 80 -sampling-factor 2x2 "pdf:$work/lp-gm.pdf"
lp_gm_wall=$wall
lp_ours=$(size_of "$work/lp-ours.pdf") lp_gm=$(size_of "$work/lp-gm.pdf")
lp_ours_psnr="$(mean_psnr "$work/lp-ours.pdf" "${lossless_photos[@]}")"
lp_gm_psnr="$(mean_psnr "$work/lp-gm.pdf" "${lossless_photos[@]}")"
tables+="### $((2 * count)) photographs saved as PNG and TIFF (2000 x 1500)

| command | document | wall | mean PSNR to the source |
|---|---|---|---|
| \`orvandel-convert -o OUT FILES\` (auto: JPEG at quality 80, optimised) | $(mb "$lp_ours") | ${lp_ours_wall} s | $lp_ours_psnr dB |
| \`gm convert FILES -compress JPEG -quality 80 -sampling-factor 2x2 pdf:OUT\` | $(mb "$lp_gm") | ${lp_gm_wall} s | $lp_gm_psnr dB |

"
add_goal "PNG/TIFF photos, auto: document / GraphicsMagick q80" "$(ratio "$lp_ours" "$lp_gm")" "≤ 1.00" 1.00 "<="
add_goal "PNG/TIFF photos: our PSNR − GraphicsMagick's (dB)" "$(awk -v a="$lp_ours_psnr" -v b="$lp_gm_psnr" 'BEGIN { printf "%.2f", a - b }')" "≥ 0" 0 ">="

# ---- report -------------------------------------------------------------------------------------

load_end="$(cut -d' ' -f1-3 /proc/loadavg)"
{
    printf '# Document sizes by kind of page\n\n'
    printf 'Written by `bench/run_size_benchmarks.sh%s` on %s: median wall time of %s round(s) per command\n' \
        "$( ((quick)) && echo ' --quick')" "$started_at" "$runs"
    printf '(bench/batch_timer), one command after the other. Load average (1, 5, 15 min) at the start: %s; at\n' "$load_start"
    printf 'the end: %s. The machine has 2 cores shared with other builds and tests: compare ratios\n' "$load_end"
    printf 'within this run, not absolute times between runs. Tools: %s; %s; %s.\n\n' \
        "$(gm version | head -1 | cut -d' ' -f1-2)" "$(img2pdf --version)" "$(mutool -v 2>&1 | head -1)"
    printf '## Goals\n\n| goal | measured | target | result |\n|---|---|---|---|\n%s\n' "$goals"
    printf '## Workloads\n\n%s' "$tables"
    printf 'The corpus (made by the script into %s): camera JPEGs 3000 x 2000 at quality 92\n' "${corpus#"$root"/}"
    printf '(4:2:0); A4 text pages at 300 dpi, black and white PNG; 1280 x 800 screenshots and diagrams\n'
    printf 'in flat colours saved as 24-bit PNG; 1600 x 1200 gray photographs as 8-bit gray PNG;\n'
    printf '2000 x 1500 photographs as 24-bit PNG and LZW TIFF.\n'
} >"$report"
log "report written to $report"
