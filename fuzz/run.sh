#!/usr/bin/env bash
# Long local runs of the libFuzzer targets, one after another, under nice:
#   fuzz/run.sh [TARGET | all] [SECONDS]    (all targets, 600 seconds each, by default)
# Runs on the build in build-fuzz/ (made by tests/run.sh --fuzz), brought up to date first. What
# a run finds is kept in build-fuzz/fuzz/long/TARGET/ for the next run, a crash input in
# build-fuzz/fuzz/crash-TARGET-*; fuzz/corpus/ is only read.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-fuzz"
targets=(keydecode catalogue paths console)
usage="usage: fuzz/run.sh [$(IFS='|' && echo "${targets[*]}")|all] [SECONDS]"

if [[ $# -gt 2 ]]; then
    echo "$usage" >&2
    exit 2
fi
chosen="${1-all}"
seconds="${2-600}"
if [[ ! "$seconds" =~ ^[1-9][0-9]*$ ]]; then
    echo "$usage" >&2
    exit 2
fi
if [[ "$chosen" != all ]]; then
    if [[ ! " ${targets[*]} " == *" $chosen "* ]]; then
        echo "$usage" >&2
        exit 2
    fi
    targets=("$chosen")
fi
if [[ ! -f "$build/CMakeCache.txt" ]]; then
    echo "fuzz/run.sh: no build in $build yet: run tests/run.sh --fuzz once first" >&2
    exit 2
fi

cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"
failed=()
for target in "${targets[@]}"; do
    scratch="$build/fuzz/long/$target"
    mkdir -p "$scratch"
    echo "==== $target, $seconds s"
    if ! (cd "$build/fuzz" && nice "./fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/fuzz/crash-$target-" \
        "$scratch" "$root/fuzz/corpus/$target"); then
        failed+=("$target")
    fi
done
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "fuzz/run.sh: found a fault: ${failed[*]}" >&2
    exit 1
fi
