#!/usr/bin/env bash
# The dry-run benchmark: `--dry-run --install`, `--install` and `--status` on a game with large
# music sources, against cmp of the installed files (or cat of the sources, on a fresh game),
# and the runtime's reads against a plain read(2) loop, timed in the same run.
#   bench/dryrun/run.sh [MIB [REPS [WORKDIR [BUILDDIR]]]]   (default 64 MiB a source, 5
#                       repetitions, a fresh directory beside the repository, build-bench/)
# It prints the median, min and max of each command, and the ratios of the medians.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
mib="${1-64}"
reps="${2-5}"
parent="${3-$(dirname "$root")}"
build="${4-$root/build-bench}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHARVOX_TESTS=OFF >/dev/null
cmake --build "$build" -j6 --target harvox_dryrunbench harvox-setup >/dev/null

work="$(mktemp -d "$parent/harvox-dryrun-XXXXXX")"
trap 'rm -rf "$work"' EXIT
df -h "$work" | tail -1
"$build/bench/harvox_dryrunbench" "$work" "$mib" "$reps" "$root/examples/game" "$build/harvox-setup"
