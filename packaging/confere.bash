# shellcheck shell=bash
# Sourced by the package checks: each check is counted and its outcome printed.
#   confere DESCRIPTION COMMAND [WORD...]   runs one check
#   resume NAME                             prints "NAME: N passed, N failed"; fails if one did
#   endurecido_como_o_arquivo PROGRAM       the program is hardened as the archive's are
#   clone_lancavel FOLDER                   a clone of this commit, made a release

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

# A clone of the commit of the checkout the check runs in, in $1, made a release as a releaser makes one
# (packaging/marca_versao.sh, a commit, the tag vVERSION) when it is not one yet: the next
# version, dated by the commit and committed at its time, so that every clone of one
# commit is the same release.
clone_lancavel() {
    local origem quando
    origem=$(git rev-parse --show-toplevel) && quando=$(git log -1 --format=%cI) &&
        git clone --quiet "$origem" "$1" && (
        cd "$1" && source packaging/versao.bash || exit
        if [ "$(head -n 1 CHANGELOG)" = Unreleased ]; then
            IFS=. read -r maior menor correcao <<<"$(versao_do_projeto)"
            packaging/marca_versao.sh "$maior.$menor.$((correcao + 1))" "$(TZ=UTC date -d "$quando" +%F)" &&
                GIT_AUTHOR_DATE=$quando GIT_COMMITTER_DATE=$quando git -c user.name=teste \
                    -c user.email=teste@example.invalid commit --quiet -am "Release $(versao_do_projeto)" || exit
        fi
        git tag -f "v$(versao_do_projeto)" >/dev/null
    )
}
