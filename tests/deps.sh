#!/usr/bin/env bash
# Installs the Debian packages a command of the project needs that are missing.
#   tests/deps.sh demo|tests|fuzz [PACKAGE...]
# demo: to build the program; tests: to build and run the tests; fuzz: to build and run the fuzz
# targets; each with the packages named after it. As root through apt-get; otherwise through
# sudo, after saying which packages and why; where neither can, it prints the apt-get line to
# run and fails. Nothing is installed when all is present. The terminal descriptions that Debian
# keeps apart from ncurses-term (foot's) come too, where this system's package lists have them.
set -euo pipefail

usage="usage: tests/deps.sh demo|tests|fuzz [PACKAGE...]"
build=(cmake make g++ libncurses-dev)
terminals=()
case "${1-}" in
demo)
    # The terminal database beyond the few terminals ncurses itself describes.
    why="to build and run harvox-setup"
    packages=("${build[@]}" ncurses-term)
    terminals=(foot-terminfo)
    ;;
tests)
    why="to build and run the tests"
    packages=("${build[@]}" libgtest-dev tmux ncurses-term bash-completion strace)
    terminals=(foot-terminfo)
    ;;
fuzz)
    why="to build and run the fuzz targets"
    packages=(cmake make clang libclang-rt-14-dev libncurses-dev)
    ;;
*)
    echo "$usage" >&2
    exit 2
    ;;
esac
shift
packages+=("$@")

if ! command -v dpkg-query >/dev/null; then
    echo "not a Debian system: make sure these are installed ${why}: ${packages[*]}" >&2
    exit 0
fi
for package in "${terminals[@]}"; do
    if command -v apt-cache >/dev/null && apt-cache show "$package" >/dev/null 2>&1; then
        packages+=("$package")
    fi
done
missing=()
for package in "${packages[@]}"; do
    if [[ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" != "install ok installed" ]]; then
        missing+=("$package")
    fi
done
if [[ ${#missing[@]} -eq 0 ]]; then
    echo "all present: ${packages[*]}"
    exit 0
fi

install=(apt-get install -y --no-install-recommends "${missing[@]}")
if [[ "$(id -u)" == 0 ]]; then
    echo "installing: ${missing[*]}"
    apt-get update </dev/null
    DEBIAN_FRONTEND=noninteractive "${install[@]}" </dev/null
    exit 0
fi
# sudo may ask for a password only where someone can type it.
if command -v sudo >/dev/null && { [[ -t 0 ]] || sudo -n true 2>/dev/null; }; then
    echo "installing the Debian packages needed ${why}, with sudo: ${missing[*]}"
    if sudo apt-get update && sudo "${install[@]}"; then
        exit 0
    fi
    echo "sudo could not install them." >&2
fi
echo "Missing Debian packages, needed ${why}: ${missing[*]}" >&2
echo "Install them as root, then run this again:" >&2
echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
exit 1
