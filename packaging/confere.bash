# shellcheck shell=bash
# Sourced by the package checks: each check is counted and its outcome printed.
#   confere DESCRIPTION COMMAND [WORD...]   runs one check
#   resume NAME                             prints "NAME: N passed, N failed"; fails if one did
#   endurecido_como_o_arquivo PROGRAM       the program is hardened as the archive's are

passou=0
falhou=0

confere() {
    local nome=$1
    shift
    if "$@"; then
        passou=$((passou + 1))
        echo "ok: $nome"
    else
        falhou=$((falhou + 1))
        echo "FALHOU: $nome"
    fi
}

resume() {
    echo "$1: $passou passed, $falhou failed"
    [ "$falhou" -eq 0 ]
}

# As the archive's programs (hardening-check): position independent, stack protector,
# fortified calls, read-only relocations, immediate binding.
endurecido_como_o_arquivo() {
    local relatorio
    relatorio=$(hardening-check "$1" 2>/dev/null)
    grep -q 'Position Independent Executable: yes' <<<"$relatorio" &&
        grep -q 'Stack protected: yes' <<<"$relatorio" &&
        grep -q 'Fortify Source functions: yes' <<<"$relatorio" &&
        grep -q 'Read-only relocations: yes' <<<"$relatorio" &&
        grep -q 'Immediate binding: yes' <<<"$relatorio" || { echo "$relatorio"; return 1; }
}
