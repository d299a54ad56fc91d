#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the coated-press CMYK output profile that the program embeds (bitmap/data/coated_fogra39.icc)
# from the FOGRA39L characterization data (Debian package icc-profiles-free, zlib licence) with
# ArgyllCMS colprof (package argyll). Run it again only to change the profile; the result is
# committed and the build compresses and embeds it.
#
# Choices: medium quality, no measurement data copied into the profile (keeps it small), ramp
# black generation, and a perceptual table gamut-mapped from sRGB, since sRGB is the only source
# space the program converts from.
set -euo pipefail
cd "$(dirname "$0")/.."
ti3="${FOGRA_TI3:-/usr/share/color/icc/FOGRA39L.ti3}"
srgb="${ARGYLL_SRGB:-/usr/share/color/argyll/ref/sRGB.icm}"
out="bitmap/data/coated_fogra39.icc"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$ti3" "$work/coated.ti3"
colprof -qm -nc -kr -S "$srgb" -cmt -dpp \
    -D "FOGRA39L CMYK Coated Press" \
    -C "Built from FOGRA39L characterization data (zlib licence)" \
    "$work/coated"
mkdir -p "$(dirname "$out")"
cp "$work/coated.icc" "$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
