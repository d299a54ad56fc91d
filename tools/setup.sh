#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package the project needs to build, test and run, and nothing else.
# Idempotent: packages already present are not touched, and apt is not called at all when
# nothing is missing. Needs root (or sudo) only when something is missing.
set -euo pipefail

packages=(
    # build
    cmake g++ make pkg-config clang clang-format libclang-rt-14-dev ccache
    # libraries
    qt6-base-dev qt6-svg-dev libjpeg62-turbo-dev zlib1g-dev liblcms2-dev libexif-dev libpng-dev
    libtiff-dev libgif-dev libopenjp2-7-dev libraw-dev libsane-dev libwebp-dev libheif-dev
    # text recognition for searchable pages: the library, English and German data (the tests
    # recognise both), orientation detection
    libtesseract-dev tesseract-ocr-eng tesseract-ocr-deu tesseract-ocr-osd
    # scanners (the test backend lives in libsane1; sane-utils gives scanimage and saned, the
    # network scanner the tests serve on a loopback address), fonts for the wizard
    libsane1 sane-utils fonts-dejavu-core
    # the wizard's translations: lrelease and lupdate, and Qt's own texts (dialog buttons)
    qt6-l10n-tools qt6-translations-l10n
    # tests and benchmarks
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    poppler-utils ghostscript qpdf mupdf-tools libtiff-tools libjpeg-turbo-progs
    imagemagick libimage-exiftool-perl xvfb xauth locales
    # the wizard driven by keyboard under a real X server
    xdotool
    # the installed desktop entry and metainfo, and the Debian package (dpkg-shlibdeps)
    desktop-file-utils appstream dpkg-dev groff-base
    # the Debian package checked as a distribution checks it
    lintian
    # heif-convert: the reference HEIF decoder of the reader tests
    libheif-examples
    # peers of the batch benchmarks (bench/run_batch_benchmarks.sh)
    img2pdf graphicsmagick
    # peer of the OCR benchmark (bench/run_ocr_benchmark.sh)
    ocrmypdf
    # /usr/bin/time -v: peak RSS and page faults of the photo benchmarks (run_photo_benchmarks.sh)
    time
    # colour profile recipe (tools/make-cmyk-profile.sh)
    icc-profiles-free argyll
)

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -q
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The number formats of the documents are checked under a comma-decimal locale too.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    if [ "$(id -u)" -eq 0 ]; then
        sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
        grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
        locale-gen >/dev/null
    fi
fi
