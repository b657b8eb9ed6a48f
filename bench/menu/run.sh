#!/usr/bin/env bash
# The menu at size: the time from the program's start to its first whole menu frame in a game of
# 1,000 drivers, against `dialog --menu` given the same entries (dialog from Debian, for this
# benchmark only: skipped, with the reason, where it is missing), on an 80x25 pseudo-terminal.
#   bench/menu/run.sh [RUNS [DRIVERS [BUILDDIR]]]   (default 30 runs, 1,000 drivers, build-bench/)
# It prints the median, min and max of both in milliseconds, and the ratio of the medians.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
runs="${1-30}"
drivers="${2-1000}"
build="${3-$root/build-bench}"

if ! command -v dialog >/dev/null; then
    echo "the menu against dialog --menu: skipped, no dialog here (apt-get install dialog)"
    exit 0
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DHARVOX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target harvox_startbench harvox-setup >/dev/null

game="$(mktemp -d "${TMPDIR:-/tmp}/harvox-menu-XXXXXX")"
trap 'rm -rf "$game"' EXIT
for ((i = 0; i < drivers; i++)); do
    name="$(printf 'DRV%05d' "$i")"
    printf 'Sound device %05d, model %03d\r\n' $((i * 37 % drivers)) $((i % 1000)) >"$game/$name.ADD"
    printf 'driver' >"$game/$name.ADV"
done
ln -s "$build/harvox-setup" "$game/harvox-setup"
"$build/bench/harvox_startbench" "$game" "$runs" dialog
