#!/bin/bash
# Builds the release files twice from the same sources, in two folders, at two times and
# under umasks 022 and 077, and checks that every one comes out byte for byte the same:
# the .deb packages of amd64, arm64 and armhf, trocaletra.exe and the Windows .zip.
# Also checks that the presets date the packages by the last changelog entry.
#
# Needs what packaging/confere.sh needs, and git.
set -uo pipefail
cd "$(dirname "$0")/.."

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

source packaging/confere.bash

# The date of the changelog's last entry, its first trailer line, as seconds.
data_do_changelog() {
    date -d "$(sed -n 's/^ -- .*>  //p' packaging/debian/changelog | head -n 1)" +%s
}

data_nos_presets() {
    local presets
    presets=$(sed -n 's/.*"SOURCE_DATE_EPOCH": "\([0-9]*\)".*/\1/p' CMakePresets.json | sort -u)
    [ "$presets" = "$(data_do_changelog)" ] || { echo "presets: $presets, changelog: $(data_do_changelog)"; return 1; }
}

# Builds the release files in folder $1 under umask $2; the log goes to $1.log.
constroi() (
    umask "$2"
    cd "$1" &&
        for preset in deb deb-arm64 deb-armhf zip; do
            cmake --workflow --preset "$preset" || exit 1
        done >"$1.log" 2>&1
)

arquivos=(build/trocaletra_*_amd64.deb build-arm64/trocaletra_*_arm64.deb build-armhf/trocaletra_*_armhf.deb
    build-windows/trocaletra.exe build-windows/trocaletra-*-win64.zip)

# Every file of the first build is there, and equal, in the second.
iguais() {
    local padrao a n=0
    for padrao in "${arquivos[@]}"; do
        for a in "$tmp"/um/$padrao; do
            cmp "$a" "$tmp/dois/${a#"$tmp/um/"}" || return 1
            n=$((n + 1))
        done
    done
    [ "$n" -eq "${#arquivos[@]}" ]
}

for pasta in um dois; do
    mkdir "$tmp/$pasta"
    git ls-files -z | tar --null -T - -cf - | tar -xf - -C "$tmp/$pasta"
done
constroi "$tmp/um" 022 &
sleep 2
constroi "$tmp/dois" 077 &
wait
confere "the presets date the packages by the last changelog entry" data_nos_presets
confere "two builds give the same .deb files, trocaletra.exe and .zip" iguais
[ "$falhou" -eq 0 ] || tail -n 20 "$tmp"/um.log "$tmp"/dois.log

resume reproduz
