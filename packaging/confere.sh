#!/bin/bash
# Builds the .deb packages (amd64, arm64, armhf) and the Windows .zip and checks them as a
# Debian maintainer and a user would meet them: lintian at its most pedantic, hardening,
# the build log, the debug symbols; then each .deb is installed on this machine, its
# program (under qemu-user for another architecture), manual pages and tab completion
# are tried, and it is removed again, leaving the machine as it was.
#
# Needs root (dpkg -i), debhelper, lintian, devscripts (hardening-check), blhc, man-db,
# zsh, fish, cmake, g++, g++-mingw-w64-x86-64, the cross compilers and qemu-user, and
# libc6 of arm64 and armhf (dpkg --add-architecture) for dpkg-shlibdeps and for
# installing those packages.
set -uo pipefail
cd "$(dirname "$0")/.."
raiz=$PWD

set -e
cmake --workflow --preset deb
cmake --workflow --preset deb-arm64
cmake --workflow --preset deb-armhf
cmake --workflow --preset zip
set +e

# Each package with the command that runs its program here.
pacotes=(
    "$(echo build/trocaletra_*_amd64.deb)" ""
    "$(echo build-arm64/trocaletra_*_arm64.deb)" qemu-aarch64
    "$(echo build-armhf/trocaletra_*_armhf.deb)" qemu-arm
)
zip=$(echo build-windows/trocaletra-*-win64.zip)
pasta_zip=$(basename "$zip" .zip)
tmp=$(mktemp -d)
instalado=
limpa() {
    [ -z "$instalado" ] || dpkg --purge trocaletra >/dev/null
    rm -rf "$tmp"
}
trap limpa EXIT

source packaging/confere.bash

# The .changes names the packages of the build, and for the build machine's own
# architecture the source package too. An initial upload closes no bug, as every one
# that does not go to Debian's archive.
lintian_pedante_sem_avisos() {
    lintian --pedantic --info --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs \
        "${deb%.deb}.changes"
}

# As the archive's programs. Stack clash stays unknown: the program has no frame large
# enough to probe.
endurecido() {
    dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/trocaletra >"$tmp/programa" &&
        endurecido_como_o_arquivo "$tmp/programa"
}

# Every compile and link line of the build log carries the distribution's flags.
registro_sem_queixas_do_blhc() {
    blhc "${deb%.deb}.build"
}

# The debug symbols of the program, found by its build ID, are in the -dbgsym package.
simbolos_no_dbgsym() {
    local id dbgsym=${deb/trocaletra_/trocaletra-dbgsym_}
    id=$(readelf -n "$tmp/programa" | sed -n 's/.*Build ID: \([0-9a-f]*\)/\1/p')
    [ -n "$id" ] && dpkg-deb -c "$dbgsym" | grep -q "/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug$"
}

# Everything owned by root; directories 755, files 644, the program 755.
donos_e_modos() {
    dpkg-deb -c "$deb" | awk '
        $2 != "root/root" { print "owner: " $0; erro = 1 }
        $1 ~ /^d/ && $1 != "drwxr-xr-x" { print "mode: " $0; erro = 1 }
        $1 ~ /^-/ && $6 == "./usr/bin/trocaletra" && $1 != "-rwxr-xr-x" { print "mode: " $0; erro = 1 }
        $1 ~ /^-/ && $6 != "./usr/bin/trocaletra" && $1 != "-rw-r--r--" { print "mode: " $0; erro = 1 }
        END { exit erro }'
}

# gzip at its best compression marks it in the header (XFL = 2), and -n leaves no name.
comprimidos_com_gzip_9() {
    dpkg-deb -x "$deb" "$tmp/deb" || return 1
    local f
    for f in "$tmp"/deb/usr/share/man/man1/trocaletra.1.gz "$tmp"/deb/usr/share/man/pt/man1/trocaletra.1.gz \
        "$tmp"/deb/usr/share/doc/trocaletra/changelog.gz "$tmp"/deb/usr/share/doc/trocaletra/changelog.Debian.gz; do
        [ "$(od -An -tx1 -j3 -N1 "$f" | tr -d ' ')" = 00 ] || { echo "name or flags in $f"; return 1; }
        [ "$(od -An -tx1 -j8 -N1 "$f" | tr -d ' ')" = 02 ] || { echo "not gzip -9: $f"; return 1; }
    done
    [ -f "$tmp/deb/usr/share/doc/trocaletra/copyright" ]
}

# The user's README and the upstream changelog, beside Debian's own, as the package's
# documentation; the changelog is the project's CHANGELOG.
documentacao() {
    local doc=$tmp/deb/usr/share/doc/trocaletra
    [ -f "$doc/README.md.gz" ] || [ -f "$doc/README.md" ] || { echo "no README in $doc"; return 1; }
    cmp <(gzip -dc "$doc/changelog.gz") CHANGELOG
}

zip_lista_o_que_deve() {
    diff <(cmake -E tar tf "$zip" | sort) <(printf '%s\n' "$pasta_zip/LEIAME.txt" "$pasta_zip/trocaletra.exe")
}

# Windows-1252 (its accents are single bytes, so it is no UTF-8) and CR LF on every line.
leiame_para_windows() {
    (cd "$tmp" && cmake -E tar xf "$raiz/$zip") || return 1
    local f=$tmp/$pasta_zip/LEIAME.txt
    ! grep -q $'[^\r]$' "$f" && ! grep -q '^$' "$f" &&
        ! iconv -f UTF-8 -t UTF-8 "$f" >/dev/null 2>&1 &&
        iconv -f WINDOWS-1252 -t UTF-8 "$f" | grep -q 'Ação'
}

instala() {
    # Some images keep manual pages out of every package; this one must bring its own.
    dpkg --path-include='/usr/share/man/*' -i "$deb" && instalado=1
}

# The installed program gives the sample letter back in lower case, without the folded accents.
programa_instalado_cifra_e_decifra() {
    [ "$(command -v trocaletra)" = /usr/bin/trocaletra ] || return 1
    local roda=(${emulador:+"$emulador"} /usr/bin/trocaletra)
    rm -f "$tmp/carta.cif" "$tmp/carta.dec"
    "${roda[@]}" CIFRA exemplos/carta.txt "$tmp/carta.cif" </dev/null &&
        "${roda[@]}" DECIFRA "$tmp/carta.cif" "$tmp/carta.dec" </dev/null || return 1
    ! cmp -s exemplos/carta.txt "$tmp/carta.cif" &&
        LC_ALL=C tr '\300-\303\340-\343\307\347\310-\312\350-\352\314\315\354\355\323-\325\363-\365A-Z' \
            'aaaaaaaacceeeeeeiiiiooooooa-z' <exemplos/carta.txt | cmp - "$tmp/carta.dec"
}

paginas_sem_avisos() {
    local pagina avisos
    for pagina in /usr/share/man/man1/trocaletra.1.gz /usr/share/man/pt/man1/trocaletra.1.gz; do
        avisos=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$pagina" 2>&1 >/dev/null)
        [ -z "$avisos" ] || { echo "$avisos"; return 1; }
    done
}

# The Portuguese page where man-db looks for every Portuguese locale: pt, which it falls
# back to from pt_BR and from pt_PT.
man_acha_as_duas_linguas() {
    [ "$(LC_ALL=C LANGUAGE="" man -w trocaletra)" = /usr/share/man/man1/trocaletra.1.gz ] &&
        [ "$(LC_ALL=C LANGUAGE="" man -L pt_BR -w trocaletra)" = /usr/share/man/pt/man1/trocaletra.1.gz ] &&
        [ "$(LC_ALL=C LANGUAGE="" man -L pt_PT -w trocaletra)" = /usr/share/man/pt/man1/trocaletra.1.gz ]
}

# What Tab offers after LINE in each shell, as the installed package sets it up, one
# word a line. bash: a shell that loads the completion and calls its function.
completa_bash() {
    local palavras
    read -ra palavras <<<"$1"
    [ "${1% }" = "$1" ] || palavras+=("")
    bash -c 'source /usr/share/bash-completion/completions/trocaletra
             COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _trocaletra
             printf "%s\n" "${COMPREPLY[@]}"' completa "${palavras[@]}" | sort
}

# zsh: a real interactive session with compinit and the system's fpath.
completa_zsh() {
    zsh -f "$raiz/packaging/completa.zsh" /usr/share/zsh/vendor-completions "$1"
}

# fish: it finds the completion in its vendor folder by itself (with no configuration
# of the user's: HOME is the scratch folder).
completa_fish() {
    HOME=$tmp XDG_CONFIG_HOME=$tmp/config fish -c "complete -C '$1'" | cut -f1 | sort
}

# The command words first, then file names in the next two places, then nothing.
completa_como_deve() {
    local completa=$1
    (
        cd exemplos &&
            [ "$($completa 'trocaletra ' | xargs)" = "CIFRA DECIFRA" ] &&
            [ "$($completa 'trocaletra DE' | xargs)" = "DECIFRA" ] &&
            [ "$($completa 'trocaletra CIFRA car' | xargs)" = "carta.txt" ] &&
            [ "$($completa 'trocaletra CIFRA carta.txt car' | xargs)" = "carta.txt" ] &&
            [ "$($completa 'trocaletra CIFRA carta.txt carta.cif ' | xargs)" = "" ]
    )
}

remove_sem_deixar_rastro() {
    dpkg --purge trocaletra >/dev/null && instalado= &&
        ! dpkg -s trocaletra >/dev/null 2>&1 && [ ! -e /usr/bin/trocaletra ] &&
        [ ! -e /usr/share/man/pt/man1/trocaletra.1.gz ] &&
        [ ! -e /usr/share/bash-completion/completions/trocaletra ] && [ ! -e /usr/share/doc/trocaletra ] &&
        [ ! -e /usr/share/zsh/vendor-completions/_trocaletra ] &&
        [ ! -e /usr/share/fish/vendor_completions.d/trocaletra.fish ]
}

# The ELF class (byte 4) and machine (bytes 18-19, little-endian) of the program inside.
arquitetura_certa() {
    local esperado
    case $arquitetura in
    amd64) esperado=023e00 ;;
    arm64) esperado=02b700 ;;
    armhf) esperado=012800 ;;
    esac
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$arquitetura" ] &&
        dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/bin/trocaletra >"$tmp/programa" &&
        [ "$(od -An -tx1 -j4 -N1 "$tmp/programa" | tr -d " ")$(od -An -tx1 -j18 -N2 "$tmp/programa" | tr -d " ")" = "$esperado" ] &&
        dpkg-deb -f "$deb" Depends | grep -q '^libc6 (>= 2\.[0-9]*)'
}

for ((i = 0; i < ${#pacotes[@]}; i += 2)); do
    deb=${pacotes[i]}
    emulador=${pacotes[i + 1]}
    arquitetura=$(basename "$deb" .deb)
    arquitetura=${arquitetura##*_}
    echo "-- $deb"
    confere "$arquitetura: lintian --pedantic reports no error and no warning" lintian_pedante_sem_avisos
    confere "$arquitetura: Architecture, the program inside and Depends from its own libc" arquitetura_certa
    confere "$arquitetura: hardened: PIE, stack protector, RELRO, BIND_NOW" endurecido
    confere "$arquitetura: blhc finds nothing in the build log" registro_sem_queixas_do_blhc
    confere "$arquitetura: the -dbgsym package holds the program's debug symbols" simbolos_no_dbgsym
    confere "$arquitetura: files owned by root with sane modes" donos_e_modos
    confere "$arquitetura: manual pages and changelogs compressed with gzip -9n" comprimidos_com_gzip_9
    confere "$arquitetura: the README and the CHANGELOG in /usr/share/doc/trocaletra" documentacao
    confere "$arquitetura: dpkg -i installs the package" instala
    confere "$arquitetura: installed program round-trips the sample letter" programa_instalado_cifra_e_decifra
    confere "$arquitetura: both manual pages render with no warning" paginas_sem_avisos
    confere "$arquitetura: man finds the English page, and the Portuguese one for pt_BR and pt_PT" man_acha_as_duas_linguas
    for shell in bash zsh fish; do
        confere "$arquitetura: $shell completion: command words, then two files, then nothing" \
            completa_como_deve "completa_$shell"
    done
    confere "$arquitetura: dpkg --purge removes every file" remove_sem_deixar_rastro
    rm -rf "$tmp/deb"
done
confere "the .zip holds trocaletra.exe and LEIAME.txt" zip_lista_o_que_deve
confere "LEIAME.txt is Windows-1252 with CR LF line ends" leiame_para_windows

resume pacote
