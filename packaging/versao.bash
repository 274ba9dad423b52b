# shellcheck shell=bash
# Sourced from the checkout's root by the release scripts. A version and its date are
# written once: project() in CMakeLists.txt names the version, and CHANGELOG's heading for
# it ("trocaletra 1.2.0 (2027-01-04)") its date. The Debian changelog's entry and the
# presets' SOURCE_DATE_EPOCH are written from them by packaging/marca_versao.sh; the manual
# pages' date and the RPM's %changelog are made from CHANGELOG by the build.
#   versao_do_projeto       the version in project()
#   lancamento_mais_novo    "VERSION DATE" of CHANGELOG's newest dated heading
#   epoca DATE              DATE (YYYY-MM-DD) at midnight UTC, as seconds
#   epoca_do_lancamento     the newest release's date, as seconds: every build's date
#   epoca_dos_presets       the presets' SOURCE_DATE_EPOCH
#   confere_versao          says what keeps this commit from being VERSION's release

versao_do_projeto() {
    sed -n 's/^project(trocaletra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

lancamento_mais_novo() {
    sed -n 's/^trocaletra \([0-9][0-9.]*\) (\([0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\))$/\1 \2/p' CHANGELOG | head -n 1
}

epoca() {
    TZ=UTC date -d "$1 00:00:00" +%s
}

epoca_do_lancamento() {
    local data
    read -r _ data <<<"$(lancamento_mais_novo)"
    epoca "$data"
}

epoca_dos_presets() {
    sed -n 's/.*"SOURCE_DATE_EPOCH": "\([0-9]*\)".*/\1/p' CMakePresets.json | sort -u
}

# A release is one commit: the one that CHANGELOG begins with the heading of project()'s
# version, whose version and day the Debian changelog's first entry and the presets
# repeat (the Debian one at midnight UTC), and which the tag vVERSION names. Prints each thing that is not so; fails if one is.
confere_versao() {
    local versao primeira data debian data_debian presets falta=0
    versao=$(versao_do_projeto)
    primeira=$(head -n 1 CHANGELOG)
    read -r _ data <<<"$(lancamento_mais_novo)"
    if [ "$primeira" != "trocaletra $versao ($data)" ]; then
        echo "CHANGELOG begins \"$primeira\", not the heading of $versao, \"trocaletra $versao (YYYY-MM-DD)\""
        return 1
    fi
    debian=$(dpkg-parsechangelog -l packaging/debian/changelog -S Version)
    data_debian=$(dpkg-parsechangelog -l packaging/debian/changelog -S Date)
    [ "$debian" = "$versao-1" ] && [ "$(date -d "$data_debian" +%s)" = "$(epoca "$data")" ] || {
        echo "packaging/debian/changelog begins with $debian of $data_debian, not $versao-1 of $data 00:00 UTC"
        falta=1
    }
    presets=$(epoca_dos_presets)
    [ "$presets" = "$(epoca "$data")" ] || {
        echo "CMakePresets.json's SOURCE_DATE_EPOCH is $presets, not $data ($(epoca "$data"))"
        falta=1
    }
    [ "$(git rev-parse -q --verify "refs/tags/v$versao^{commit}")" = "$(git rev-parse HEAD)" ] || {
        echo "the tag v$versao does not name this commit"
        falta=1
    }
    return "$falta"
}
