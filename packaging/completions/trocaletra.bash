# shellcheck shell=bash
# bash completion for trocaletra: a command word first, then the two files, then nothing.

_trocaletra()
{
    local atual=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    case $COMP_CWORD in
    1)
        mapfile -t COMPREPLY < <(compgen -W 'CIFRA DECIFRA' -- "$atual")
        ;;
    2 | 3)
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$atual")
        ;;
    esac
}

complete -F _trocaletra trocaletra
