#!/usr/bin/env bash
# The copy benchmark: builds it in build-bench/ and runs it once.
#   bench/copy/run.sh [MIB [WORKDIR]]   (default 1024 MiB, in a fresh directory under /work)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
mib="${1-1024}"
parent="${2-$(dirname "$root")}"
build="$root/build-bench"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHARVOX_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target harvox_copybench harvox-setup >/dev/null

work="$(mktemp -d "$parent/harvox-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
df -h "$work" | tail -1
"$build/bench/harvox_copybench" "$work" "$mib" "$root/examples/game" "$build/harvox-setup"
