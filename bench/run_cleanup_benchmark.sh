#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Page cleanup measured: --deskew on text pages turned by known angles, and --bw against the
# gray pages it is made from. Normally run by bench/run_clean_scans_benchmark.sh, which folds
# its report into docs/benchmarks-clean-scans.md.
#
#   bash bench/run_cleanup_benchmark.sh [--jobs J] [--build-dir DIR] [--report FILE] [--no-build]
#                                       [--reuse-corpus]
#
# Straightening: 41 text pages at 300 dpi (2480 x 900, 8-bit gray PNG, words drawn by
# ImageMagick in DejaVu faces at 10 to 12 points) turned by -5 to +5 degrees in steps of 0.25,
# with Gaussian noise as a scanner gives, and 4 pages without text (two
# photograph-like plasma pictures, two noisy blank sheets). For each page the angle
# `orvandel-convert --deskew --progress` found (or that it left the page), against the truth;
# then the word recall of `--ocr` (pdftotext against the words drawn) on the same pages drawn
# straight, on the turned pages as they are, on the turned pages with --deskew, and on the
# turned pages turned back by their true angle by ImageMagick (nearest pixel, no interpolation):
# what any turn can get back of the pages as drawn.
# Black and white: 12 pages of the same kind, straight, 4 on white paper, 4 with the shadow of
# a book's spine, 4 on coloured paper (colour PNG): recall and document size of `--ocr -c auto`
# (gray and colour pages) and of `--bw --ocr -c auto` (1-bit pages, JBIG2 or Group 4).
# --reuse-corpus keeps the pages of the last run (drawing them takes longer than measuring).
set -euo pipefail

source "$(dirname "$0")/bench_options.sh"
jobs=2
reuse=0
usage_lines=22

bench_option() {
    case "$1" in
    --jobs) jobs="$2"; bench_shift=2 ;;
    --reuse-corpus) reuse=1 ;;
    *) return 1 ;;
    esac
}

bench_parse_options "$@"
report="${report:-$build_dir/benchmarks-cleanup.md}"

bench_build orvandel-convert
convert_bin="$build_dir/cli/orvandel-convert"
work="$build_dir/cleanup-benchmark-work"
if ((reuse)) && [ -f "$work/corpus-complete" ]; then
    rm -rf "$work/out"
    mkdir -p "$work/out"
else
rm -rf "$work"
mkdir -p "$work/turned" "$work/straight" "$work/bw" "$work/truth" "$work/out"

# --- The corpus: words from a fixed list by a fixed seed, one text file of truth a page; a
# file of the true angles ("page-000.png -5.00", "blank-0.png none").
python3 - "$work" <<'PY'
import random, subprocess, sys
work = sys.argv[1]
vocabulary = """account address agreement amount annual answer applicant approval archive
article balance bank board budget building business calendar capital card case certificate
chapter charge claim client committee company contract copy council credit customer date
delivery department deposit description document draft duty employee energy entry estate
example expense family federal figure file finance form fund garden group health history
holder house income index insurance interest invoice item journal kitchen letter licence
limit loan market meeting member message method minute month notice number office order
owner page paper partner party payment pension period person policy post premium price
process product project property purpose quarter question rate receipt record reference
region register report request result return review river salary schedule school section
service share signature society statement station street subject summary supply system tax
term total transfer travel treaty union value vehicle volume warrant water week winter
yearly zone Berlin London Monday Friday January October Smith Miller 2026 4711 17 305""".split()
faces = ["DejaVu-Sans", "DejaVu-Serif"]
sizes = [10, 11, 12]
rng = random.Random(29)
W, H = 2480, 900

def text_args(size, face, words):
    args = ["-font", face, "-pointsize", str(size), "-fill", "black"]
    line_height = int(size * 300 / 72 * 1.6)
    y = 200
    while y < H - 150:
        line = []
        room = int(1900 / (0.62 * size * 300 / 72))
        while True:
            word = rng.choice(vocabulary)
            if len(" ".join(line + [word])) > room:
                break
            line.append(word)
        words += line
        args += ["-annotate", f"+290+{y}", " ".join(line)]
        y += line_height
    return args

def scanner(seed):
    # A scanner's noise, the same for every run.
    return ["-seed", str(seed), "-attenuate", "0.5", "+noise", "Gaussian"]

# The pictures are drawn two at a time, each ImageMagick on one thread.
commands = []
def make(path, args):
    commands.append(["convert"] + args + ["-density", "300", "-units", "PixelsPerInch", path])

angles = [round(-5 + 0.25 * i, 2) for i in range(41)]
with open(f"{work}/angles.txt", "w") as truth_angles:
    for page, angle in enumerate(angles):
        words = []
        draw = text_args(sizes[page % 3], faces[page % 2], words)
        name = f"page-{page:03d}"
        with open(f"{work}/truth/{name}.txt", "w") as truth:
            truth.write(" ".join(words) + "\n")
        base = ["-size", f"{W}x{H}", "xc:white"] + draw
        # ImageMagick turns clockwise for a positive angle: lines that rise to the right by
        # `angle` are turned by -angle.
        make(f"{work}/turned/{name}.png",
             base + ["-background", "white", "-rotate", str(-angle), "-gravity", "center",
                     "-extent", f"{W}x{H}"] + scanner(100 + page) +
             ["-colorspace", "Gray", "-depth", "8"])
        make(f"{work}/straight/{name}.png",
             base + scanner(100 + page) + ["-colorspace", "Gray", "-depth", "8"])
        truth_angles.write(f"{name}.png {angle:.2f}\n")
    for k in range(2):
        make(f"{work}/turned/photo-{k}.png",
             ["-seed", str(7 + k), "-size", f"{W}x{H}", "plasma:fractal", "-blur", "0x4"] +
             scanner(200 + k))
        truth_angles.write(f"photo-{k}.png none\n")
        make(f"{work}/turned/blank-{k}.png",
             ["-size", f"{W}x{H}", "xc:gray95"] + scanner(300 + k) +
             ["-colorspace", "Gray", "-depth", "8"])
        truth_angles.write(f"blank-{k}.png none\n")
    # Black and white: white paper, a spine's shadow (the paper darkening to 35 % towards the
    # right edge), coloured paper (pale yellow, light blue, pink, pale green).
    papers = ["white"] * 4 + ["shadow"] * 4 + ["#f4e9a8", "#b9d3ee", "#f2c4cf", "#cde8c4"]
    for page, paper in enumerate(papers):
        words = []
        draw = text_args(sizes[page % 3], faces[page % 2], words)
        name = f"bw-{page:03d}"
        with open(f"{work}/truth/{name}.txt", "w") as truth:
            truth.write(" ".join(words) + "\n")
        args = ["-size", f"{W}x{H}", "xc:white"] + draw
        if paper == "shadow":
            args += ["(", "-size", f"{H}x{W}", "gradient:white-gray35", "-rotate", "-90", ")",
                     "-compose", "Multiply", "-composite"]
        elif paper != "white":
            args += ["(", "-size", f"{W}x{H}", f"xc:{paper}", ")", "-compose", "Multiply",
                     "-composite"]
        args += scanner(400 + page)
        args += ["-colorspace", "Gray", "-depth", "8"] if paper in ("white", "shadow") else \
                ["-depth", "8"]
        make(f"{work}/bw/{name}.png", args)

import concurrent.futures, os
os.environ["MAGICK_THREAD_LIMIT"] = "1"
with concurrent.futures.ThreadPoolExecutor(2) as pool:
    for done in pool.map(lambda c: subprocess.run(c, check=True), commands):
        pass
PY
touch "$work/corpus-complete"
fi

# Word recall of a document against the truth of the pages named in $2 (a file of names, in
# page order): "PERCENT FOUND DRAWN" (each word counted as often as drawn).
recall() {
    python3 - "$1" "$2" "$work" <<'PY'
import collections, re, subprocess, sys
pdf, names, work = sys.argv[1], sys.argv[2], sys.argv[3]
found = drawn = 0
for page, name in enumerate(open(names).read().split()):
    truth = collections.Counter(open(f"{work}/truth/{name}.txt").read().split())
    text = subprocess.run(["pdftotext", "-f", str(page + 1), "-l", str(page + 1), pdf, "-"],
                          capture_output=True, text=True, check=True).stdout
    seen = collections.Counter(re.findall(r"[\w]+", text))
    found += sum(min(count, seen[word]) for word, count in truth.items())
    drawn += sum(truth.values())
print(f"{100.0 * found / drawn:.2f} {found} {drawn}")
PY
}

run() {
    env OMP_THREAD_LIMIT=1 SOURCE_DATE_EPOCH=1780000000 "$convert_bin" --quiet --overwrite -j "$jobs" "$@"
}

mapfile -t text_pages < <(cd "$work/turned" && ls page-*.png)
printf '%s\n' "${text_pages[@]%.png}" >"$work/out/text-names.txt"
mapfile -t bw_pages < <(cd "$work/bw" && ls bw-*.png)
printf '%s\n' "${bw_pages[@]%.png}" >"$work/out/bw-names.txt"

# --- Angles: --progress names every page's outcome.
start=$(date +%s.%N)
run --deskew --progress -c jpeg -o "$work/out/angles.pdf" "$work"/turned/*.png >/dev/null 2>"$work/out/angles.txt"
end=$(date +%s.%N)
angle_table="$(python3 - "$work" <<'PY'
import re, sys
work = sys.argv[1]
truth = dict(line.split() for line in open(f"{work}/angles.txt"))
found = {}
for line in open(f"{work}/out/angles.txt"):
    m = re.match(r"orvandel-convert: page \d+: .*/([^/]+\.png): (.*)$", line.rstrip())
    if m:
        found[m.group(1)] = m.group(2)
worst = 0.0
text_ok = text_pages = zero_turned = other_ok = others = 0
rows = []
for name, angle in truth.items():
    note = found.get(name, "missing")
    m = re.match(r"straightened by (-?[0-9.]+) degrees", note)
    if angle == "none":
        others += 1
        ok = note.startswith("not straightened: no clear text lines")
        other_ok += ok
        rows.append(f"| {name} | none | {note.split(';')[0]} | {'yes' if ok else 'NO'} |")
        continue
    text_pages += 1
    t = float(angle)
    if m:
        error = abs(float(m.group(1)) - t)
    elif note.startswith("already straight"):
        # Left as it is: the angle found was below the tenth of a degree that is worth a turn.
        error = abs(t) if abs(t) >= 0.1 else 0.0
    else:
        error = float("inf")
    if t == 0.0 and m:
        zero_turned += 1
    worst = max(worst, error)
    ok = error <= 0.1
    text_ok += ok
    rows.append(f"| {name} | {t:+.2f} | {note.split(';')[0]} | {'yes' if ok else 'NO'} |")
print(f"SUMMARY {text_ok} {text_pages} {worst:.3f} {zero_turned} {other_ok} {others}")
print("\n".join(rows))
PY
)"
read -r _ text_ok text_count worst zero_turned other_ok other_count <<<"$(head -n 1 <<<"$angle_table")"
angle_seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
echo "angles: $text_ok of $text_count within 0.1 degrees (worst $worst), $zero_turned straight pages turned, $other_ok of $other_count pages without text left"

# --- Recognition on the straight, turned and straightened pages.
straight_files=(); turned_files=()
for page in "${text_pages[@]}"; do
    straight_files+=("$work/straight/$page"); turned_files+=("$work/turned/$page")
done
run --ocr -c jpeg -o "$work/out/straight.pdf" "${straight_files[@]}" >/dev/null 2>&1
run --ocr -c jpeg -o "$work/out/turned.pdf" "${turned_files[@]}" >/dev/null 2>&1
run --ocr --deskew -c jpeg -o "$work/out/deskewed.pdf" "${turned_files[@]}" >/dev/null 2>&1
# The turned pages turned back by their true angle, each pixel taken from the nearest one.
mkdir -p "$work/out/back"
back_files=()
for page in "${text_pages[@]}"; do back_files+=("$work/out/back/$page"); done
while read -r name angle; do
    [ "$angle" = none ] && continue
    echo "$work/turned/$name $angle $work/out/back/$name"
done <"$work/angles.txt" | MAGICK_THREAD_LIMIT=1 xargs -P 2 -n 3 sh -c \
    'convert "$0" -background white -virtual-pixel white -filter point -distort SRT "$1" -depth 8 "$2"'
run --ocr -c jpeg -o "$work/out/back.pdf" "${back_files[@]}" >/dev/null 2>&1
read -r straight_recall straight_found drawn < <(recall "$work/out/straight.pdf" "$work/out/text-names.txt")
read -r turned_recall turned_found _ < <(recall "$work/out/turned.pdf" "$work/out/text-names.txt")
read -r deskewed_recall deskewed_found _ < <(recall "$work/out/deskewed.pdf" "$work/out/text-names.txt")
read -r back_recall back_found _ < <(recall "$work/out/back.pdf" "$work/out/text-names.txt")
echo "recall: straight $straight_recall, turned $turned_recall, deskewed $deskewed_recall, turned back at the true angle $back_recall"

# --- Black and white.
bw_files=()
for page in "${bw_pages[@]}"; do bw_files+=("$work/bw/$page"); done
bw_row() { # LABEL "PAGES" [OPTION...]: "RECALL SIZE" of --ocr -c auto with the options
    local label="$1" pages="$2"
    shift 2
    local out="$work/out/$label.pdf" names="$work/out/$label-names.txt"
    printf '%s\n' $pages >"$names"
    local files=()
    for page in $pages; do files+=("$work/bw/$page.png"); done
    run --ocr -c auto "$@" -o "$out" "${files[@]}" >/dev/null
    read -r rec _ _ < <(recall "$out" "$names")
    echo "$rec $(stat -c %s "$out")"
}
# What the automatic choice makes of a gray page, for the report.
run -c auto --progress -o "$work/out/gray-encoding.pdf" "$work/bw/bw-000.png" >/dev/null 2>"$work/out/gray-encoding.txt"
run -c auto --bw --progress -o "$work/out/bw-encoding.pdf" "$work/bw/bw-000.png" >/dev/null 2>"$work/out/bw-encoding.txt"
bw_table=()
for group in white shadow colour; do
    case "$group" in
    white) names="bw-000 bw-001 bw-002 bw-003" ;;
    shadow) names="bw-004 bw-005 bw-006 bw-007" ;;
    colour) names="bw-008 bw-009 bw-010 bw-011" ;;
    esac
    read -r gray_recall gray_size < <(bw_row "gray-$group" "$names")
    read -r bw_recall bw_size < <(bw_row "bw-$group" "$names" --bw)
    fraction=$(awk -v a="$bw_size" -v b="$gray_size" 'BEGIN { printf "%.3f", a / b }')
    bw_table+=("| $group | $gray_recall | $bw_recall | $gray_size | $bw_size | $fraction |")
    echo "bw $group: recall gray $gray_recall, 1-bit $bw_recall; size $gray_size -> $bw_size ($fraction)"
done

{
    echo "# Page cleanup benchmark"
    echo
    echo "Made by \`bash bench/run_cleanup_benchmark.sh --jobs $jobs\` on $(date -u +%Y-%m-%d)"
    echo "($(nproc) processors, Leptonica $(pkg-config --modversion lept),"
    echo "$(tesseract --version 2>/dev/null | head -n 1 || echo "Tesseract 5"), language data from tesseract-ocr-eng)."
    echo
    echo "## Straightening (\`--deskew\`)"
    echo
    echo "- Text pages whose angle was found within 0.1 degrees: **$text_ok of $text_count** (largest"
    echo "  error $worst degrees)."
    echo "- Pages drawn straight that were turned: **$zero_turned**."
    echo "- Pages without text (photographs, blank sheets) left as they are: **$other_ok of $other_count**."
    echo "- Word recall of \`--ocr\` ($drawn words): straight pages **$straight_recall %**, the same pages"
    echo "  turned **$turned_recall %**, turned and straightened with \`--deskew\` **$deskewed_recall %**;"
    echo "  turned back by their true angle by ImageMagick, nearest pixel: **$back_recall %**."
    echo "- \`--deskew --progress -c jpeg -j $jobs\` on the 45 pages took $angle_seconds s (wall)."
    echo
    echo "| page | truth (degrees) | what --progress said | within 0.1 |"
    echo "|---|---|---|---|"
    tail -n +2 <<<"$angle_table"
    echo
    echo "## Black and white (\`--bw\`)"
    echo
    echo "Word recall of \`--ocr -c auto\` on the pages as they are (8-bit gray, or colour for"
    echo "coloured paper, compressed as the automatic choice takes them: $(grep -o 'page 1: [^:]*: .*' "$work/out/gray-encoding.txt" | sed 's/.*: //')) and with \`--bw\` (1-bit, as the"
    echo "automatic choice takes them: $(grep -o 'page 1: [^:]*: .*' "$work/out/bw-encoding.txt" | sed 's/.*; //'); the words recognised on the gray page, its paper cleared), and"
    echo "the documents' sizes in bytes; the fraction is the 1-bit document's size over the gray one's."
    echo
    echo "| pages | recall gray % | recall --bw % | size gray | size --bw | fraction |"
    echo "|---|---|---|---|---|---|"
    printf '%s\n' "${bw_table[@]}"
    echo
    echo "## The corpus"
    echo
    echo "Straightening: 41 text pages at 300 dpi (2480 x 900, 8-bit gray PNG) of words drawn from"
    echo "a fixed list by ImageMagick in DejaVu Sans and Serif at 10 to 12 points, turned by -5 to"
    echo "+5 degrees in steps of 0.25 (a positive angle: lines rising to the right), with Gaussian"
    echo "noise (attenuate 0.5); the same pages drawn straight with the"
    echo "same noise; two photograph-like plasma pictures and two noisy blank sheets. Black and"
    echo "white: 12 straight pages of the same kind on white paper, under a shadow darkening to 35 %"
    echo "towards the right edge, and on pale yellow, blue, pink and green paper (colour). Recall:"
    echo "the words drawn that \`pdftotext\` finds on their page, each counted as often as drawn."
} >"$report.tmp"
mv "$report.tmp" "$report"
echo "report: $report"
