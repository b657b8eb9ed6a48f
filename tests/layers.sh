#!/usr/bin/env bash
# Fails, naming each line, where an include points up a layer of the platform or up the order of
# the DOS side's modules, from the platform into a system folder, or from the system into the
# host layer or Linux.
#   tests/layers.sh [ROOT]
set -euo pipefail

root="${1-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd -- "$root"

declare -A rank=([machine]=1 [bios]=2 [dos]=3 [rtl]=4 [host]=5)
# The DOS side's own order: the host calls and the rules, the listing, the drives, the services.
# dos.h, the services as a program calls them with DOS's constants, is for every module.
declare -A dosrank=([hostfile]=1 [names]=1 [critical]=1 [testswitch]=1 [listing]=2 [drives]=3
    [files]=4 [permit]=4 [find]=4 [directory]=4 [devices]=4 [console]=4 [memblocks]=4 [process]=4 [dos]=0)
system='^(setup|textwin|copyeng|doscalls)/'
# The one include from the platform into a system folder: the console the windows rest on.
allowed_up='platform/rtl/conio.cpp textwin/conio.h'
# The program's entry is a host program, as the examples are.
entry='setup/main.cpp'
linux='^(unistd|fcntl|dirent|termios|poll|curses|term|pthread|sys/.*)\.h$'

faults=0
fault() {
    echo "$1: $2" >&2
    faults=$((faults + 1))
}

while IFS= read -r file; do
    layer="" module=""
    if [[ "$file" =~ ^platform/([a-z]+)/ ]]; then
        layer="${BASH_REMATCH[1]}"
        [[ -n "${rank[$layer]-}" ]] || fault "$file" "not in a layer's folder"
    fi
    if [[ "$file" =~ ^platform/dos/([a-z]+)\. ]]; then
        module="${BASH_REMATCH[1]}"
        [[ -n "${dosrank[$module]-}" ]] || fault "$file" "not in the order of the DOS side's modules"
    fi
    while IFS=: read -r line text; do
        if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
            target="${BASH_REMATCH[1]}"
            if [[ -n "$layer" && "$target" =~ ^platform/([a-z]+)/ ]]; then
                to="${BASH_REMATCH[1]}"
                if [[ -n "${rank[$to]-}" && ${rank[$to]} -gt ${rank[$layer]} ]]; then
                    fault "$file:$line" "includes $target: $layer may not use $to, a layer above it"
                fi
                if [[ -n "$module" && -n "${dosrank[$module]-}" && "$target" =~ ^platform/dos/([a-z]+)\.h$ ]]; then
                    to="${BASH_REMATCH[1]}"
                    if [[ -n "${dosrank[$to]-}" && ${dosrank[$to]} -gt ${dosrank[$module]} ]]; then
                        fault "$file:$line" "includes $target: $module may not use $to, above it in the DOS side"
                    fi
                fi
            elif [[ -n "$layer" && "$target" =~ $system && "$file $target" != "$allowed_up" ]]; then
                fault "$file:$line" "includes $target: the platform may not use the system"
            elif [[ "$file" =~ $system && "$file" != "$entry" && "$target" == platform/host/* ]]; then
                fault "$file:$line" "includes $target: only program entries use the host layer"
            fi
        elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
            target="${BASH_REMATCH[1]}"
            if [[ "$file" =~ $system && "$file" != "$entry" && "$target" =~ $linux ]]; then
                fault "$file:$line" "includes <$target>: the system uses nothing of Linux"
            fi
        fi
    done < <(grep -n '#[[:space:]]*include' -- "$file" || true)
done < <(git ls-files -- 'platform/*.cpp' 'platform/*.h' 'setup/*' 'textwin/*' 'copyeng/*' 'doscalls/*' |
    grep -E '\.(cpp|h)$')

if [[ $faults -gt 0 ]]; then
    echo "$faults include(s) against the layers (platform/README.md)" >&2
    exit 1
fi
echo "includes follow the layers"
