#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs the whole test suite through ctest: first the
# development build, then the same suite under AddressSanitizer and UBSan. Ends with ctest's
# summary of the last run; fails when either run fails.
# ORVANDEL_PRESET=dev (or asan) runs only that one.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
export QT_QPA_PLATFORM=offscreen
presets="${ORVANDEL_PRESET:-dev asan}"
status=0
for preset in $presets; do
    echo "== $preset"
    bash tools/build.sh "$preset"
    ctest --preset "$preset" -j "$(nproc)" --timeout 900 || status=1
done
exit "$status"
