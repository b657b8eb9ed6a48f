# Bash completion of harvox-setup: its options, a directory after --game, and after --install the
# driver files of the game's menu, as the program lists them: in the game --game names on the
# line, else in the program's own directory (a link in the game directory lies there).

# A word of the command line as the program will get it: surrounding quotes, backslashes before
# blanks and a leading ~/ taken as the shell takes them.
_harvox_setup_word() {
    local word=$1
    case $word in
    \'*\' | \"*\") word=${word:1:${#word}-2} ;;
    *) word=${word//\\ / } ;;
    esac
    [[ $word == '~/'* ]] && word=$HOME/${word:2}
    printf '%s' "$word"
}

_harvox_setup() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
    --game)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    --install)
        local program game=() i number file title
        program=$(_harvox_setup_word "${COMP_WORDS[0]}")
        for ((i = 1; i < COMP_CWORD - 1; i++)); do
            [[ ${COMP_WORDS[i]} == --game ]] && game=(--game "$(_harvox_setup_word "${COMP_WORDS[i + 1]}")")
        done
        # The names without ".ADV", matched without regard to case as the program matches them.
        while IFS=$'\t' read -r number file title; do
            [[ ${file,,} == "${cur,,}"* ]] && COMPREPLY+=("${file%.ADV}")
        done < <("$program" "${game[@]}" --list 2>/dev/null </dev/null)
        return
        ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W '--game --no-mouse --list --install --status --help --version' -- "$cur")
    fi
}

complete -F _harvox_setup harvox-setup
