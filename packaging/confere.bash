# shellcheck shell=bash
# Sourced by the package checks: each check is counted and its outcome printed.
#   confere DESCRIPTION COMMAND [WORD...]   runs one check
#   resume NAME                             prints "NAME: N passed, N failed"; fails if one did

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
