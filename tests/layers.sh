#!/usr/bin/env bash
# Fails, naming each line, where an include points up a layer of the platform or up the order of
# the DOS side's modules, from the platform into a system folder, or from the system into the
# host layer or Linux; and, naming each function, where a DOS module declares a function another
# defines, or calls one up its order or in a circle with modules of its own rank.
#   tests/layers.sh [ROOT]
set -euo pipefail

root="${1-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd -- "$root"

declare -A rank=([machine]=1 [bios]=2 [dos]=3 [rtl]=4 [host]=5)
# The DOS side's own order: the test switches, the rules of names, the critical error, the host
# calls, the listing, the drives, the services. dos.h, the services as a program calls them with
# DOS's constants, is for every module.
declare -A dosrank=([testswitch]=1 [names]=2 [critical]=3 [hostfile]=4 [listing]=5 [drives]=6
    [files]=7 [permit]=7 [find]=7 [directory]=7 [devices]=7 [console]=7 [memblocks]=7 [process]=7 [dos]=0)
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

# The calls among the DOS side's modules, as far as names tell them: the functions its headers
# declare, each held by the module whose source defines it (or whose header does, for a
# template), and every use of such a name, comments left out.
declare -A owner=() declarer=() calls=()
dossources="$(git ls-files -- 'platform/dos/*.cpp' 'platform/dos/*.h')"
declared() { # the functions a file declares or defines: names that begin a declaration
    sed -E 's://.*$::' -- "$1" | grep -oE '^[A-Za-z_[][^(=;]*[ *&]([A-Z][A-Z0-9_]*)\(' |
        grep -oE '[A-Z][A-Z0-9_]*\($' | tr -d '(' || true
}
for file in $dossources; do
    [[ "$file" =~ ^platform/dos/([a-z]+)\.h$ ]] || continue
    module="${BASH_REMATCH[1]}"
    for name in $(declared "$file"); do
        declarer[$name]="$module"
        owner[$name]="$module"
    done
done
for file in $dossources; do
    [[ "$file" =~ ^platform/dos/([a-z]+)\.cpp$ ]] || continue
    module="${BASH_REMATCH[1]}"
    for name in $(grep -v ';[[:space:]]*$' -- "$file" | declared /dev/stdin); do
        [[ -n "${declarer[$name]-}" ]] && owner[$name]="$module"
    done
done
for name in "${!declarer[@]}"; do
    from="${declarer[$name]}" to="${owner[$name]}"
    if [[ "$from" != dos && "$from" != "$to" ]]; then
        fault "platform/dos/$from.h" "declares $name, which $to defines: its own header declares it"
    fi
done
for file in $dossources; do
    [[ "$file" =~ ^platform/dos/([a-z]+)\. ]] || continue
    module="${BASH_REMATCH[1]}"
    [[ -n "${dosrank[$module]-}" && "$module" != dos ]] || continue
    while IFS= read -r name; do
        to="${owner[$name]-}"
        [[ -n "$to" && "$to" != "$module" && -n "${dosrank[$to]-}" ]] || continue
        if [[ ${dosrank[$to]} -gt ${dosrank[$module]} ]]; then
            fault "$file" "uses $name of $to: $module may not call $to, above it in the DOS side"
        elif [[ ${dosrank[$to]} -eq ${dosrank[$module]} ]]; then
            [[ " ${calls[$module]-} " == *" $to "* ]] || calls[$module]+=" $to"
        fi
    done < <(sed -E 's://.*$::' -- "$file" | grep -oE '\b[A-Z][A-Z0-9_]*\b' | sort -u)
done
# A circle among modules of one rank: a module that reaches itself by its calls.
for start in "${!calls[@]}"; do
    declare -A seen=()
    read -ra todo <<<"${calls[$start]}"
    while [[ ${#todo[@]} -gt 0 ]]; do
        at="${todo[0]}"
        todo=("${todo[@]:1}")
        [[ -z "${seen[$at]-}" ]] || continue
        seen[$at]=1
        read -ra next <<<"${calls[$at]-}"
        todo+=("${next[@]}")
    done
    if [[ -n "${seen[$start]-}" ]]; then
        fault "platform/dos/$start" "calls round a circle back to itself:${calls[$start]}"
    fi
    unset seen
done

if [[ $faults -gt 0 ]]; then
    echo "$faults include(s) or call(s) against the layers (platform/README.md)" >&2
    exit 1
fi
echo "includes and calls follow the layers"
