#!/bin/sh
# Bytes the terminal receives for a whole screen and for one changed row.
set -e
cd "$(dirname "$0")/../.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target screenbytes >/dev/null
./build/bench/screenbytes
