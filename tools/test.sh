#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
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
# A test is stopped after five minutes (each carries that TIMEOUT too): a hang costs minutes.
# Each phase's time is printed, with the machine's load beside it.
phase() {
    local started=$SECONDS
    "$@" || return
    echo "== $preset: ${*:1:2} took $((SECONDS - started)) s; load $(cut -d' ' -f1-3 /proc/loadavg)"
}
for preset in $presets; do
    echo "== $preset"
    phase bash tools/build.sh "$preset"
    phase ctest --preset "$preset" -j "$(nproc)" --timeout 300 || status=1
done
exit "$status"
