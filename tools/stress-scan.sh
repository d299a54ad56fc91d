#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the scanner tests (the SANE session, the scanner and the command line's scan) RUNS times
# in a row under a built preset while LOOPS busy loops keep the cores occupied, as a shared CI
# machine does; stops at the first failure. A hang shows as ctest's timeout.
# Usage: tools/stress-scan.sh [PRESET] [RUNS] [LOOPS]   (defaults: asan 30 2)
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-asan}"
runs="${2:-30}"
loops="${3:-2}"
busy=()
cleanup() { ((${#busy[@]})) && kill "${busy[@]}" 2>/dev/null; true; }
trap cleanup EXIT
for ((i = 0; i < loops; i++)); do
    (while :; do :; done) &
    busy+=($!)
done
export QT_QPA_PLATFORM=offscreen
for ((run = 1; run <= runs; run++)); do
    start=$(date +%s)
    if ! ctest --preset "$preset" -R 'ScannerTest|ScannerAcquireTest|SaneThreadTest|ScansPagesFromTheTestScanner' \
        --timeout 300 >"build/$preset/stress-scan.log" 2>&1; then
        echo "run $run failed; see build/$preset/stress-scan.log"
        tail -20 "build/$preset/stress-scan.log"
        exit 1
    fi
    echo "run $run passed in $(($(date +%s) - start)) s"
done
