#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Searchable pages side by side: orvandel-convert --ocr, ocrmypdf (the Debian package, the same
# Tesseract and language data) and the recognition floor (bench/ocr_floor: the same
# recognitions in one process, no document), on a corpus made here.
#
#   bash bench/run_ocr_benchmark.sh [--pages N] [--jobs J] [--build-dir DIR] [--report FILE]
#                                   [--no-build]
#
# The corpus: N A4 pages at 300 dpi (default 20, 2480 x 3508, 8-bit gray PNG) of known words
# drawn by ImageMagick in three DejaVu faces and sizes from 10 to 14 points; the first half
# clean, the second half with Gaussian noise and a slight skew (0.4 to 1.2 degrees). For each
# tool: wall time, CPU time and peak resident set size (bench/batch_timer), and the word recall
# of `pdftotext` against the words drawn, for the clean and the noisy pages apart. A peer that
# is not installed is skipped and said so. Results go to the report (default
# docs/benchmarks-ocr.md), as a table, with the commands.
set -euo pipefail

source "$(dirname "$0")/bench_options.sh"
pages=20
jobs=2
report="$root/docs/benchmarks-ocr.md"
usage_lines=16

bench_option() {
    case "$1" in
    --pages) pages="$2"; bench_shift=2 ;;
    --jobs) jobs="$2"; bench_shift=2 ;;
    *) return 1 ;;
    esac
}

bench_parse_options "$@"

bench_build orvandel-convert batch_timer ocr_floor
convert_bin="$build_dir/cli/orvandel-convert"
timer_bin="$build_dir/bench/batch_timer"
floor_bin="$build_dir/bench/ocr_floor"
work="$build_dir/ocr-benchmark-work"
rm -rf "$work"
mkdir -p "$work/pages" "$work/truth" "$work/out"

# --- The corpus: words drawn from a fixed list by a fixed seed, one text file of truth a page.
python3 - "$work" "$pages" <<'PY'
import random, subprocess, sys
work, pages = sys.argv[1], int(sys.argv[2])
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
faces = ["DejaVu-Sans", "DejaVu-Serif", "DejaVu-Sans-Mono"]
sizes = [10, 12, 14]
rng = random.Random(18)
for page in range(pages):
    face = faces[page % 3]
    size = sizes[(page // 3) % 3]
    noisy = page >= pages // 2
    line_height = int(size * 300 / 72 * 1.6)
    # A fixed seed for the noise too, so that every run reads the same pages.
    args = ["convert", "-seed", str(100 + page), "-size", "2480x3508", "xc:white", "-density",
            "300", "-units",
            "PixelsPerInch", "-font", face, "-pointsize", str(size), "-fill", "black"]
    words = []
    y = 300
    while y < 3508 - 300:
        line = []
        # Lines stay inside the page: 1,980 pixels of text hold about 1980 / (0.62 em)
        # characters (DejaVu Sans Mono's advance is 0.6 em; Sans and Serif average less).
        room = int(1980 / (0.62 * size * 300 / 72))
        while True:
            word = rng.choice(vocabulary)
            if len(" ".join(line + [word])) > room:
                break
            line.append(word)
        words += line
        args += ["-annotate", f"+250+{y}", " ".join(line)]
        y += line_height
    if noisy:
        angle = rng.choice([-1.2, -0.8, -0.4, 0.4, 0.8, 1.2])
        args += ["-background", "white", "-rotate", str(angle), "-gravity", "center",
                 "-extent", "2480x3508", "-attenuate", "0.6", "+noise", "Gaussian"]
    args += ["-colorspace", "Gray", "-depth", "8", f"{work}/pages/page-{page:03d}.png"]
    subprocess.run(args, check=True)
    with open(f"{work}/truth/page-{page:03d}.txt", "w") as truth:
        truth.write(" ".join(words) + "\n")
PY
mapfile -t inputs < <(ls "$work"/pages/page-*.png)
clean=$((pages / 2))

# Word recall of a document against the truth, clean pages and noisy pages apart:
# "CLEAN_PERCENT NOISY_PERCENT" (words found / words drawn, each word counted as often as drawn).
recall() {
    python3 - "$1" "$work" "$pages" "$clean" <<'PY'
import collections, re, subprocess, sys
pdf, work, pages, clean = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
found = [0, 0]
drawn = [0, 0]
for page in range(pages):
    truth = collections.Counter(open(f"{work}/truth/page-{page:03d}.txt").read().split())
    text = subprocess.run(["pdftotext", "-f", str(page + 1), "-l", str(page + 1), pdf, "-"],
                          capture_output=True, text=True, check=True).stdout
    seen = collections.Counter(re.findall(r"[\w]+", text))
    half = 0 if page < clean else 1
    found[half] += sum(min(count, seen[word]) for word, count in truth.items())
    drawn[half] += sum(truth.values())
print(" ".join(f"{100.0 * f / d:.2f}" if d else "-" for f, d in zip(found, drawn)))
PY
}

# Runs one command under batch_timer: "WALL USER SYS PEAK_RSS_KIB STATUS".
timed() {
    local result="$work/out/timer.txt"
    "$timer_bin" "$result" "$@" >/dev/null 2>"$work/out/stderr.txt" || true
    cat "$result"
}

mib() { awk -v kib="$1" 'BEGIN { printf "%.0f", kib / 1024 }'; }

rows=()
row() { rows+=("$1"); echo "$1"; }

# Ours.
ours="$work/out/ours.pdf"
read -r wall user sys rss status < <(timed env OMP_THREAD_LIMIT=1 SOURCE_DATE_EPOCH=1780000000 \
    "$convert_bin" --quiet --overwrite --ocr -j "$jobs" -c jpeg -o "$ours" "${inputs[@]}")
[ "$status" = 0 ] || { cat "$work/out/stderr.txt" >&2; exit 1; }
read -r ours_clean ours_noisy < <(recall "$ours")
ours_wall=$wall
row "| orvandel-convert --ocr -j $jobs -c jpeg | $wall | $user | $(mib "$rss") | $ours_clean | $ours_noisy |"

# The recognition floor.
read -r wall user sys rss status < <(timed env OMP_THREAD_LIMIT=1 "$floor_bin" "$jobs" eng "${inputs[@]}")
[ "$status" = 0 ] || { cat "$work/out/stderr.txt" >&2; exit 1; }
floor_wall=$wall
row "| ocr_floor $jobs eng (recognition only) | $wall | $user | $(mib "$rss") | - | - |"

# ocrmypdf on the same pages as an image-only PDF (img2pdf, not timed).
ocrmypdf_wall=""
if command -v ocrmypdf >/dev/null && command -v img2pdf >/dev/null; then
    img2pdf -o "$work/out/images.pdf" "${inputs[@]}"
    theirs="$work/out/ocrmypdf.pdf"
    read -r wall user sys rss status < <(timed ocrmypdf -q -j "$jobs" -l eng --output-type pdf \
        --optimize 0 "$work/out/images.pdf" "$theirs")
    if [ "$status" = 0 ]; then
        read -r their_clean their_noisy < <(recall "$theirs")
        ocrmypdf_wall=$wall
        row "| ocrmypdf -j $jobs -l eng --output-type pdf --optimize 0 | $wall | $user | $(mib "$rss") | $their_clean | $their_noisy |"
    else
        echo "ocrmypdf failed:" >&2
        cat "$work/out/stderr.txt" >&2
    fi
else
    echo "run_ocr_benchmark: ocrmypdf or img2pdf is not installed: skipped" >&2
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
{
    echo "# OCR benchmark"
    echo
    echo "Made by \`bash bench/run_ocr_benchmark.sh --pages $pages --jobs $jobs\` on $(date -u +%Y-%m-%d)"
    echo "($(nproc) processors, $(tesseract --version 2>/dev/null | head -n 1 || echo "Tesseract 5"),"
    echo "language data from tesseract-ocr-eng)."
    echo
    echo "| command | wall s | user s | peak RSS MiB | recall clean % | recall noisy % |"
    echo "|---|---|---|---|---|---|"
    printf '%s\n' "${rows[@]}"
    echo
    echo "- ours / floor (wall): $(ratio "$ours_wall" "$floor_wall")"
    if [ -n "$ocrmypdf_wall" ]; then
        echo "- ocrmypdf / ours (wall): $(ratio "$ocrmypdf_wall" "$ours_wall")"
    fi
    echo
    echo "The corpus: $pages A4 pages at 300 dpi (2480 x 3508, 8-bit gray PNG) of words drawn from a"
    echo "fixed list by ImageMagick in DejaVu Sans, Serif and Sans Mono at 10, 12 and 14 points; pages"
    echo "1 to $clean clean, the others with Gaussian noise and a skew of 0.4 to 1.2 degrees. Recall:"
    echo "the words drawn that \`pdftotext\` finds on their page, each counted as often as drawn."
    echo "ocrmypdf reads the same pages as one image-only PDF made by img2pdf beforehand (not"
    echo "timed); the floor loads each picture as the converter does and recognises it with one"
    echo "engine per thread, writing nothing. Both Tesseract runs of ours use OMP_THREAD_LIMIT=1."
    echo "Peak RSS is that of the largest single process (wait4): ocrmypdf runs $jobs Tesseract"
    echo "processes at once beside its own Python process, so its total at a time is larger."
    echo "User time includes every child process waited for."
    echo "Times are of one run each on a machine shared with other work (2 processors): wall"
    echo "times move by tens of percent from run to run, CPU (user) times by a few."
} >"$report.tmp"
mv "$report.tmp" "$report"
echo "report: $report"
