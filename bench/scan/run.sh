#!/usr/bin/env bash
# The catalogue scan benchmark: the scan of a directory of 10,000 and one of 100,000 files (100
# of them descriptors) against `find DIR -maxdepth 1 -iname '*.add'`, timed in the same run, with
# `ls -f DIR` (the bare reading of the directory) for scale.
#   bench/scan/run.sh [REPS [WORKDIR [BUILDDIR]]]   (default 15 repetitions, a fresh directory
#                                                    beside the repository, build-bench/)
# For each size it prints the median, min and max of each tool, of the scan on a freshly booted
# machine (as a run of the program makes it, its process start not counted) and of a fresh
# process that boots and scans; then the scan's time as a ratio of find's (goal: at most 1.5),
# and the growth of the times from 10,000 to 100,000 files (goal: at most about 10).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
reps="${1-15}"
parent="${2-$(dirname "$root")}"
build="${3-$root/build-bench}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHARVOX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target harvox_scanbench >/dev/null

work="$(mktemp -d "$parent/harvox-scan-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bench/harvox_scanbench" "$work" "$reps" 10000 100000
