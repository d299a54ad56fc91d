#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs the whole test suite through ctest.
# ORVANDEL_PRESET=asan runs the same suite under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
preset="${ORVANDEL_PRESET:-dev}"
bash tools/build.sh "$preset"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j "$(nproc)" --timeout 900
