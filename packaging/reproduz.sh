#!/bin/bash
# Builds every release file twice, with packaging/lancamento.sh, in two clones of this
# commit (each made the release of the next version where the commit is not one yet):
# one on the disk of this checkout under umask 022, the other on a tmpfs (/dev/shm) under
# umask 077, a few seconds later; then checks that the two SHA256SUMS agree. Also checks
# the dates that the builds take: the presets' SOURCE_DATE_EPOCH is the release's date in
# CHANGELOG, which is no later than the commit (a date in the future would leave build
# times in the packages).
#
# Needs what packaging/lancamento.sh needs, and git.
set -uo pipefail
cd "$(dirname "$0")/.." || exit
raiz=$PWD

disco=$(mktemp -d "$raiz/build-reproduz.XXXXXX")
if [ -d /dev/shm ] && [ "$(stat -f -c %T /dev/shm)" = tmpfs ]; then
    memoria=$(mktemp -d /dev/shm/trocaletra-reproduz.XXXXXX)
else
    memoria=$(mktemp -d)
    echo "no tmpfs at /dev/shm: the second build is in $memoria"
fi
trap 'rm -rf "$disco" "$memoria"' EXIT

source packaging/confere.bash

# The release's date, from its clone's CHANGELOG, as seconds.
data_do_lancamento() (
    cd "$disco/trocaletra" && source packaging/versao.bash && epoca_do_lancamento
)

data_nos_presets() {
    local presets
    presets=$(cd "$disco/trocaletra" && source packaging/versao.bash && epoca_dos_presets)
    [ "$presets" = "$(data_do_lancamento)" ] || { echo "presets: $presets, CHANGELOG: $(data_do_lancamento)"; return 1; }
}

lancamento_nao_e_do_futuro() {
    local commit
    commit=$(git -C "$disco/trocaletra" log -1 --format=%ct) || return 1
    [ "$(data_do_lancamento)" -le "$commit" ] || { echo "CHANGELOG: $(data_do_lancamento), commit: $commit"; return 1; }
}

# Clones this commit into $1/trocaletra and builds the release there under umask $2.
constroi() (
    umask "$2"
    clone_lancavel "$1/trocaletra" &&
        "$1/trocaletra/packaging/lancamento.sh" "$1/lancamento" >"$1/lancamento.log" 2>&1
)

# Both builds made every file, with the same bytes.
iguais() {
    [ -s "$disco/lancamento/SHA256SUMS" ] && [ -s "$memoria/lancamento/SHA256SUMS" ] || return 1
    diff "$disco/lancamento/SHA256SUMS" "$memoria/lancamento/SHA256SUMS"
}

# The web page and the site are among them, and SHA256SUMS has them; so are the static programs and
# the RPM.
pagina_no_lancamento() {
    grep -q ' trocaletra-[0-9.]*\.html$' "$disco/lancamento/SHA256SUMS" &&
        grep -q ' trocaletra-[0-9.]*-site\.zip$' "$disco/lancamento/SHA256SUMS"
}
estaticos_e_rpm_no_lancamento() {
    local arquitetura
    for arquitetura in x86_64 aarch64 armhf; do
        grep -q " trocaletra-[0-9.]*-linux-$arquitetura\.tar\.gz$" "$disco/lancamento/SHA256SUMS" || return 1
    done
    grep -q ' trocaletra-[0-9.]*-1\.x86_64\.rpm$' "$disco/lancamento/SHA256SUMS"
}

# Built with no keys, the release says in its last line that it is unsigned.
diz_que_nao_e_assinado() {
    tail -n 1 "$disco/lancamento.log" | grep -q '^lancamento.sh: this release is unsigned'
}

# Every .changes left in the release lies beside the files that it names.
changes_ao_lado_dos_arquivos() {
    local changes arquivo
    while IFS= read -r changes; do
        for arquivo in $(sed -n '/^Files:/,/^[^ ]/s/^ .* //p' "$changes"); do
            [ -e "$(dirname "$changes")/$arquivo" ] || { echo "$changes: no $arquivo beside it"; return 1; }
        done
    done < <(find "$disco/lancamento" -name '*.changes')
}

# The release's source tarball, unpacked where there is no git and under umask 077,
# builds the release's .deb and -dbgsym, byte for byte (its tests are the suite's, run
# elsewhere).
deb_do_tarball() (
    local arvore=$memoria/tarball
    mkdir "$arvore" && umask 077 && tar -xzf "$disco/lancamento/trocaletra-$versao.tar.gz" -C "$arvore" &&
        cd "$arvore"/trocaletra-* &&
        DEB_BUILD_OPTIONS=nocheck cmake --workflow --preset deb >"$arvore/deb.log" 2>&1 ||
        { tail -n 20 "$arvore/deb.log"; return 1; }
    local deb
    for deb in build/trocaletra*_"$(dpkg --print-architecture)".deb; do
        cmp "$deb" "$disco/lancamento/$(basename "$deb")" || return 1
    done
)

constroi "$disco" 022 &
sleep 3
constroi "$memoria" 077 &
wait
versao=$(cd "$disco/trocaletra" && source packaging/versao.bash && versao_do_projeto)
confere "the presets date the packages by CHANGELOG's release" data_nos_presets
confere "the release's date is no later than its commit" lancamento_nao_e_do_futuro
confere "two builds on disk and on tmpfs, under umask 022 and 077, give the same release files" iguais
confere "the web page and the site are release files, in SHA256SUMS" pagina_no_lancamento
confere "the static programs and the RPM are release files, in SHA256SUMS" estaticos_e_rpm_no_lancamento
confere "the unsigned release says so in its last line" diz_que_nao_e_assinado
confere "every .changes of the release lies beside the files it names" changes_ao_lado_dos_arquivos
confere "the source tarball alone, with no git, builds the release's .deb byte for byte" deb_do_tarball
[ "$falhou" -eq 0 ] || tail -n 20 "$disco/lancamento.log" "$memoria/lancamento.log"

resume reproduz
