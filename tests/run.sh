#!/usr/bin/env bash
# Build and run all tests.
#   tests/run.sh             normal build in build/
#   tests/run.sh --sanitize  AddressSanitizer + UBSan build in build-sanitize/
#   tests/run.sh --fuzz      a short run of each libFuzzer target, built by clang in build-fuzz/
# HARVOX_WERROR=1 turns compiler warnings into errors. HARVOX_BUILD_DIR names another build
# directory for any of them (.ci/run's, so that the user's build/ stays as the user left it).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
usage="usage: tests/run.sh [--sanitize | --fuzz]"

if [[ $# -gt 1 ]]; then
    echo "$usage" >&2
    exit 2
fi
compilers=()
needs=tests
case "${1-}" in
"")
    build="$root/build"
    config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARVOX_TESTS=ON)
    ;;
--sanitize)
    build="$root/build-sanitize"
    config=(-DCMAKE_BUILD_TYPE=Debug -DHARVOX_SANITIZE=ON -DHARVOX_TESTS=ON)
    ;;
--fuzz)
    build="$root/build-fuzz"
    config=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DHARVOX_FUZZ=ON -DHARVOX_TESTS=OFF)
    compilers=(CC=clang CXX=clang++)
    needs=fuzz
    ;;
*)
    echo "$usage" >&2
    exit 2
    ;;
esac

build="${HARVOX_BUILD_DIR:-$build}"

# Explicit either way, so an earlier run's choice does not stick in the cache.
if [[ "${HARVOX_WERROR-}" == 1 ]]; then
    config+=(-DHARVOX_WERROR=ON)
else
    config+=(-DHARVOX_WERROR=OFF)
fi

"$root/tests/deps.sh" "$needs"
jobs="$(nproc)"
env "${compilers[@]}" cmake -S "$root" -B "$build" "${config[@]}"
cmake --build "$build" -j"$jobs"
exec ctest --test-dir "$build" --output-on-failure -j"$jobs"
