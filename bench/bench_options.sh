# SPDX-License-Identifier: GPL-3.0-or-later
# What the benchmark scripts share, sourced right after `set -euo pipefail`: the source tree
# ($root), the build folder ($build_dir, --build-dir), --report, --no-build and --help, and the
# build of the programs a script runs.
#
# After sourcing, a script sets its defaults ($report among them) and `usage_lines`, the last
# line of its header comment (--help prints lines 2 to it), and may define
# `bench_option "$@"` for options of its own: it takes the option in $1 (its value in $2),
# sets `bench_shift` to the number of arguments used, and returns 1 for an option it does not
# know. Then `bench_parse_options "$@"`, and `bench_build TARGET...` before running them.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build/dev"
build=1
report=""
usage_lines=2

usage() { sed -n "2,${usage_lines}p" "$0" | sed 's/^# \{0,1\}//'; }

bench_parse_options() {
    while (($#)); do
        bench_shift=1
        case "$1" in
        --build-dir) build_dir="$(realpath -m "$2")"; bench_shift=2 ;;
        --report) report="$(realpath -m "$2")"; bench_shift=2 ;;
        --no-build) build=0 ;;
        -h | --help) usage; exit 0 ;;
        *)
            if ! declare -F bench_option >/dev/null || ! bench_option "$@"; then
                echo "$(basename "$0" .sh): unknown option $1" >&2
                usage >&2
                exit 2
            fi
            ;;
        esac
        shift "$bench_shift"
    done
}

# Builds the targets in $build_dir, unless --no-build was given.
bench_build() {
    if ((build)); then
        cmake --build "$build_dir" -j2 --target "$@" >/dev/null
    fi
}
