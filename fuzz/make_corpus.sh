#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the seed corpora under fuzz/corpus/<target>/ with real tools (ImageMagick, cjpeg,
# exiftool, libtiff tools). Run from anywhere; rewrites the folders. The pictures are tiny on
# purpose: the fuzzer mutates them, and each folder stays well below 200 KB.
set -euo pipefail
cd "$(dirname "$0")"
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A small photograph-like picture every format starts from.
"$convert" -size 24x16 gradient:red-blue -swirl 90 "$work/base.ppm"
"$convert" -size 24x16 pattern:checkerboard -monochrome "$work/bilevel.pbm"

jpeg=corpus/jpeg_read_fuzz
rm -rf "$jpeg" && mkdir -p "$jpeg"
cjpeg -quality 75 "$work/base.ppm" >"$jpeg/baseline.jpg"
cjpeg -progressive "$work/base.ppm" >"$jpeg/progressive.jpg"
cjpeg -grayscale "$work/base.ppm" >"$jpeg/gray.jpg"
cjpeg -restart 1 -sample 1x1 "$work/base.ppm" >"$jpeg/restart.jpg"
cjpeg -arithmetic "$work/base.ppm" >"$jpeg/arithmetic.jpg"
"$convert" "$work/base.ppm" -colorspace CMYK "$jpeg/cmyk.jpg"
"$convert" "$work/base.ppm" -density 150 -units PixelsPerInch "$jpeg/jfif-density.jpg"
cp "$jpeg/baseline.jpg" "$jpeg/exif.jpg"
exiftool -q -overwrite_original -Orientation#=6 -XResolution=200 -YResolution=200 \
    -ResolutionUnit=inches -Make=Test -IPTC:Keywords=seed -XMP:Title=seed "$jpeg/exif.jpg"
"$convert" -size 8x8 xc:green "$work/thumb.jpg"
exiftool -q -overwrite_original "-ThumbnailImage<=$work/thumb.jpg" "$jpeg/exif.jpg"

# The readers' target picks the reader from the first byte: PNG 0, TIFF 1, GIF 2, BMP 3,
# PNM 4, PCX 5, DCX 6, Targa 7, WBMP 8, ICO 9, JPEG 2000 10, camera raw 11, WebP 12, HEIF 13.
readers=corpus/readers_fuzz
rm -rf "$readers" && mkdir -p "$readers"
seed() { # seed INDEX NAME FILE
    { printf "\\x$(printf %02x "$1")"; cat "$3"; } >"$readers/$2"
}
from_base() { # from_base INDEX NAME [convert options...]
    local index=$1 name=$2
    shift 2
    "$convert" "$work/base.ppm" "$@" "$work/$name"
    seed "$index" "$name" "$work/$name"
}
from_base 0 rgb.png
"$convert" "$work/base.ppm" -colors 16 "$work/palette.png" && seed 0 palette.png "$work/palette.png"
"$convert" "$work/base.ppm" -alpha set -channel A -evaluate set 50% "$work/alpha.png"
seed 0 alpha.png "$work/alpha.png"
"$convert" "$work/base.ppm" -depth 16 "$work/deep.png" && seed 0 deep16.png "$work/deep.png"
"$convert" "$work/base.ppm" -compress lzw "$work/lzw.tif" && seed 1 lzw.tif "$work/lzw.tif"
"$convert" "$work/bilevel.pbm" -compress group4 "$work/g4.tif" && seed 1 g4.tif "$work/g4.tif"
"$convert" "$work/base.ppm" -colorspace CMYK -compress zip "$work/cmyk.tif"
seed 1 cmyk.tif "$work/cmyk.tif"
"$convert" "$work/base.ppm" -define tiff:tile-geometry=16x16 "$work/tiled.tif"
seed 1 tiled.tif "$work/tiled.tif"
"$convert" "$work/base.ppm" "$work/bilevel.pbm" "$work/two.gif" && seed 2 two.gif "$work/two.gif"
"$convert" "$work/base.ppm" -colors 8 -transparent white "$work/t.gif" && seed 2 trans.gif "$work/t.gif"
from_base 3 rgb.bmp
"$convert" "$work/base.ppm" -colors 16 -compress RLE "BMP3:$work/rle.bmp" && seed 3 rle.bmp "$work/rle.bmp"
"$convert" "$work/bilevel.pbm" "BMP3:$work/mono.bmp" && seed 3 mono.bmp "$work/mono.bmp"
seed 4 base.ppm "$work/base.ppm"
seed 4 bilevel.pbm "$work/bilevel.pbm"
"$convert" "$work/base.ppm" -compress none "$work/plain.ppm" && seed 4 plain.ppm "$work/plain.ppm"
from_base 5 rgb.pcx
"$convert" "$work/base.ppm" "$work/bilevel.pbm" "$work/two.dcx" && seed 6 two.dcx "$work/two.dcx"
"$convert" "$work/base.ppm" -compress RLE "$work/rle.tga" && seed 7 rle.tga "$work/rle.tga"
"$convert" "$work/bilevel.pbm" "$work/b.wbmp" && seed 8 bilevel.wbmp "$work/b.wbmp"
"$convert" "$work/base.ppm" -resize 16x16! "$work/i.ico" && seed 9 icon.ico "$work/i.ico"
from_base 10 rgb.jp2
"$convert" "$work/base.ppm" "$work/j.j2k" && seed 10 codestream.j2k "$work/j.j2k"
from_base 12 rgb.webp -quality 50
"$convert" "$work/base.ppm" -define webp:lossless=true "$work/l.webp" && seed 12 lossless.webp "$work/l.webp"
if command -v heif-enc >/dev/null; then
    "$convert" "$work/base.ppm" "$work/base.png"
    heif-enc -q 30 -o "$work/h.heic" "$work/base.png" >/dev/null && seed 13 small.heic "$work/h.heic"
fi

# The kept-JPEG inspector: whole files as cameras and tools write them, one cut short, and one
# whose frame declares 65,500 × 65,500 pixels over the data of a 24 × 16 picture.
kept=corpus/kept_jpeg_fuzz
rm -rf "$kept" && mkdir -p "$kept"
for name in baseline progressive gray restart exif; do cp "$jpeg/$name.jpg" "$kept/"; done
cjpeg -sample 2x2,1x1,1x1 "$work/base.ppm" >"$kept/subsampled.jpg"
head -c 300 "$jpeg/baseline.jpg" >"$kept/cut.jpg"
python3 - "$jpeg/baseline.jpg" "$kept/declares-huge.jpg" <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
at = data.index(b"\xff\xc0")
data[at + 5:at + 9] = (65500).to_bytes(2, "big") * 2
open(sys.argv[2], "wb").write(data)
PY

# Content sniffing: one leading byte picks the name's extension (0 none, 1 .jpg, 2 .tif,
# 3 .png, ... as the target lists them), the rest is a file of another format.
sniff=corpus/content_sniff_fuzz
rm -rf "$sniff" && mkdir -p "$sniff"
named() { # named INDEX NAME FILE
    { printf "\\x$(printf %02x "$1")"; cat "$3"; } >"$sniff/$2"
}
named 1 png-as-jpg "$work/alpha.png"
named 2 jpeg-as-tif "$jpeg/baseline.jpg"
named 3 tiff-as-png "$work/lzw.tif"
named 0 gif-no-name "$work/two.gif"
named 8 tga-by-name "$work/rle.tga"
named 14 tiff-as-nef "$work/cmyk.tif"
named 18 bmp-as-pdf "$work/rgb.bmp"
named 19 pnm-unknown-name "$work/base.ppm"
named 5 pcx-as-bmp "$work/rgb.pcx"
named 9 dcx-as-ppm "$work/two.dcx"
named 10 icon-as-ico "$work/i.ico"
named 16 webp-as-heic "$work/l.webp"
named 12 j2k-as-jp2 "$work/j.j2k"

# Encoders: raw rows of a scanned-looking page, a photograph and text.
encoders=corpus/byte_encoders_fuzz
rm -rf "$encoders" && mkdir -p "$encoders"
tail -c +16 "$work/base.ppm" | head -c 1024 >"$encoders/photo-rows"
"$convert" "$work/bilevel.pbm" -depth 8 "gray:$encoders/bilevel-rows"
head -c 600 make_corpus.sh >"$encoders/text"
head -c 300 /dev/zero >"$encoders/zeros"

fax=corpus/fax_encoder_fuzz
rm -rf "$fax" && mkdir -p "$fax"
# Two bytes of width, one of fill order, then rows padded to 32 bits: a 24-pixel page.
{ printf '\x00\x18\x00'; "$convert" "$work/bilevel.pbm" -depth 1 gray:- |
    od -An -v -tx1 | tr -s ' \n' '\n\n' | grep . |
    awk '{ printf "%s", $0; if (NR % 3 == 0) printf "00"; }' | xxd -r -p; } >"$fax/checker-24"
{ printf '\x06\xc0\x01'; head -c 2000 /dev/zero | tr '\0' '\377'; } >"$fax/white-1728"
{ printf '\x00\x40\x00'; for _ in $(seq 8); do printf '\xaa\xaa\xaa\xaa\x55\x55\x55\x55\xff\x00\xff\x00\x00\xff\x00\xff'; done; } >"$fax/stripes-64"

jbig2=corpus/jbig2_encoder_fuzz
rm -rf "$jbig2" && mkdir -p "$jbig2"
# Two bytes of width less one, one whose low bit says a 1 bit is white, then rows of whole bytes.
{ printf '\x00\x17\x01'; "$convert" "$work/bilevel.pbm" -depth 1 gray:-; } >"$jbig2/checker-24"
{ printf '\x06\xbf\x01'; head -c 4320 /dev/zero | tr '\0' '\377'; } >"$jbig2/white-1728"
{ printf '\x00\x3f\x00'; for _ in $(seq 8); do printf '\xaa\xaa\xaa\xaa\x55\x55\x55\x55\xff\x00\xff\x00\x00\xff\x00\xff'; done; } >"$jbig2/stripes-64"
"$convert" -size 33x12 -depth 1 xc:white -fill black -draw 'rectangle 3,2 29,9' "$work/box.pbm"
{ printf '\x00\x20\x01'; "$convert" "$work/box.pbm" -depth 1 gray:-; } >"$jbig2/box-33"

pages=corpus/page_writers_fuzz
rm -rf "$pages" && mkdir -p "$pages"
# Format and pages, width, height, compression, paper (×8 points), text length, text, pixels.
for compression in 0 1 2 3 4 5; do
    { printf "\\x01\\x17\\x0f\\x0$compression\\x4a\\x69\\x05Title"
      tail -c 200 "$work/base.ppm"; } >"$pages/rgb-$compression"
    { printf "\\x02\\x17\\x0f\\x0$compression\\x4a\\x69\\x03(\\\\)"
      "$convert" "$work/bilevel.pbm" -depth 1 gray:-; } >"$pages/bilevel-$compression"
done
# The coefficient re-encoder: option byte (bit 0 optimised tables, bit 1 turned upright, bits
# 2-3 chroma sampling, bit 4 progressive, bit 5 optimal Huffman), quality byte, whole JPEG file.
reencode=corpus/coefficient_reencode_fuzz
rm -rf "$reencode" && mkdir -p "$reencode"
options() { # options OPTIONS QUALITY NAME FILE
    { printf "\\x$(printf %02x "$1")\\x$(printf %02x "$2")"; cat "$4"; } >"$reencode/$3"
}
options 0x05 75 baseline "$jpeg/baseline.jpg"
options 0x21 50 optimised-progressive-source "$jpeg/progressive.jpg"
options 0x04 90 gray "$jpeg/gray.jpg"
options 0x03 60 restart-turned "$jpeg/restart.jpg"
options 0x07 80 exif-turned "$jpeg/exif.jpg"
options 0x10 70 to-progressive "$jpeg/baseline.jpg"
"$convert" "$work/base.ppm" -resize 32x32! "$work/square.ppm"
cjpeg -sample 2x2,1x1,1x1 "$work/square.ppm" >"$work/square.jpg"
exiftool -q -overwrite_original -Orientation#=6 "$work/square.jpg"
options 0x07 85 square-turned "$work/square.jpg"
cjpeg -sample 1x1 -quality 100 "$work/base.ppm" >"$work/fine.jpg"
options 0x09 30 fine-to-coarse "$work/fine.jpg"

# The text layer: width and height (two bytes each), then words: a length byte, the UTF-8 text,
# and left, top, right, bottom, baseline and ascent as signed 32-bit numbers.
python3 - corpus/text_layer_fuzz <<'PY'
import os, struct, sys
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
for name in os.listdir(folder):
    os.remove(os.path.join(folder, name))
def word(text, left, top, right, bottom, baseline, ascent):
    data = text.encode("utf-8", "surrogatepass") if isinstance(text, str) else text
    return bytes([len(data)]) + data + struct.pack(">6i", left, top, right, bottom, baseline, ascent)
def seed(name, width, height, *words):
    with open(os.path.join(folder, name), "wb") as out:
        out.write(struct.pack(">hh", width, height) + b"".join(words))
seed("line", 1700, 2200, word("Invoice", 100, 200, 400, 240, 236, 30),
     word("Stra\u00dfe", 420, 200, 600, 240, 236, 30), word("42,50", 620, 205, 700, 240, 236, 28))
seed("scripts", 800, 600, word("\u041f\u0440\u0438\u0432\u0435\u0442", 10, 10, 200, 50, 45, 30),
     word("\u65e5\u672c\u8a9e", 210, 10, 330, 50, 45, 32), word("\U0001F600!", 340, 10, 400, 50, 45, 30))
seed("controls", 100, 100, word("a\tb\x7f\u0085c", 0, 0, 50, 20, 18, 12),
     word(b"\xc0\xaf\xed\xa0\x80\xf4\x90\x80\x80\xff", 0, 30, 60, 50, 48, 15))
seed("empty-boxes", 0, -5, word("x", 10, 10, 10, 20, 18, 10), word("y", 30, 10, 20, 20, 18, 0),
     word("", 0, 0, 10, 10, 9, 8))
seed("extremes", 32767, 1, word("wide", -2147483648, 0, 2147483647, 10, -2147483648, 2147483647),
     word("tiny", 0, 0, 1, 1, 1, 1))
PY

du -sh corpus/*
