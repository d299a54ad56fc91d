#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the fuzz preset (Clang, libFuzzer, ASan, UBSan) and runs every fuzz target for a while
# on a copy of its seed corpus. Usage: tools/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]
# Default: 30 seconds for each of fuzz/*_fuzz.cpp. A finding stops the run with the fuzzer's
# report and leaves the crashing input in build/fuzz/findings/<target>/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
shift || true
bash tools/build.sh fuzz
# UBSan reports its findings and carries on unless told to stop: a finding is a finding.
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    for source in fuzz/*_fuzz.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi
for target in "${targets[@]}"; do
    work="build/fuzz/corpus-run/$target"
    findings="build/fuzz/findings/$target"
    rm -rf "$work"
    mkdir -p "$work" "$findings"
    if [ -d "fuzz/corpus/$target" ]; then cp -r "fuzz/corpus/$target/." "$work/"; fi
    rm -f "$work/README.md"
    echo "== $target: $seconds s, $(find "$work" -type f | wc -l) seeds"
    # Small pictures only: 2 GB keeps a refused size check visible as an out-of-memory report.
    "build/fuzz/fuzz/$target" "$work" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -timeout=20 -max_len=262144 -artifact_prefix="$findings/" -print_final_stats=1 \
        2>&1 | grep -E '^(#[0-9]+ +DONE|stat::|==|SUMMARY|INFO: (Loaded|seed))' || true
    if compgen -G "$findings/*" >/dev/null; then
        echo "$target: finding in $findings" >&2
        exit 1
    fi
done
