#!/usr/bin/env bash
# The start-up benchmark: the time from the program's start to its first whole menu frame on an
# 80x25 pseudo-terminal (TERM=xterm-256color), against `tput clear` from its start to its exit
# on the same kind of terminal, in the same run.
#   bench/startup/run.sh [RUNS [BUILDDIR]]   (default 30 runs, build-bench/)
# It prints the median, min and max of both in milliseconds, and the ratio of the medians.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
runs="${1-30}"
build="${2-$root/build-bench}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHARVOX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target harvox_startbench harvox-setup >/dev/null

game="$(mktemp -d "${TMPDIR:-/tmp}/harvox-startup-XXXXXX")"
trap 'rm -rf "$game"' EXIT
cp -R "$root/examples/game/." "$game"
ln -s "$build/harvox-setup" "$game/harvox-setup"
"$build/bench/harvox_startbench" "$game" "$runs"
