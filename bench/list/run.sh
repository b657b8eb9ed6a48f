#!/usr/bin/env bash
# The listing benchmark: --list and --status of games of 100, 1,000 and 10,000 drivers against
# `head -q -n1 *.ADD` (and against a previous build of the program, where PREVIOUS names one),
# the same right after a change on whole-second time stamps against a few seconds later (as
# root, on a loop-mounted image; skipped otherwise), and the peak memory of --list by size.
#   bench/list/run.sh [REPS [WORKDIR [BUILDDIR [PREVIOUS]]]]   (default 15 repetitions, a fresh
#                                                              directory beside the repository,
#                                                              build-bench/)
# Each part prints its ratios with their goals.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
reps="${1-15}"
parent="${2-$(dirname "$root")}"
build="${3-$root/build-bench}"
previous="${4-}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHARVOX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target harvox_listbench harvox-setup >/dev/null

work="$(mktemp -d "$parent/harvox-list-XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$build/bench/harvox_listbench" "$work" "$reps" "$build/harvox-setup" ${previous:+"$previous"}
