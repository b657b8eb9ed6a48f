#!/bin/sh
# Bytes the terminal receives for a whole screen and for one changed row.
set -e
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHARVOX_TESTS=OFF >/dev/null
cmake --build "$build" --target harvox_screenbytes >/dev/null
"$build/bench/harvox_screenbytes"
