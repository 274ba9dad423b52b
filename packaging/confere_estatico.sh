#!/bin/bash
# Checks the static Linux programs of the release (packaging/estatico.sh): each is
# static, its tarball holds what it says, it runs where nothing else is (x86_64 in an
# empty chroot, as root; aarch64 and armhf under qemu-user with no library path), and the
# whole end-to-end suite passes against each.
#
# Needs what packaging/estatico.sh needs, qemu-user, GoogleTest and strace.
set -uo pipefail
cd "$(dirname "$0")/.." || exit
source packaging/confere.bash
source packaging/versao.bash

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
versao=$(versao_do_projeto)
printf 'Querida Concei\347\343o, at\351 breve!\n' >"$tmp/claro"
printf 'jxtkorq egfetoeqg, qzt wktct!\n' >"$tmp/esperado"

# The program has no interpreter and names no library: it needs none. (A static PIE
# has a dynamic section, for relocating itself.)
estatico() {
    ! readelf -l "$1" | grep -q INTERP && ! readelf -d "$1" | grep -q NEEDED
}

# Hardened as the .deb's program is: the stack protector in its own code (the static C
# library brings its own either way, so the build's objects are read), fortified calls,
# its relocations read-only once done (full RELRO), and a PIE where it should be one.
# (Each report is read whole before it is searched: grep -q stops at the first match,
# and readelf, cut short, would fail the pipeline.)
endurecido() {
    local programa=$1 pie=$2 objetos simbolos
    objetos=$(find "$(dirname "$programa")" \( -name '*.o' -o -name '*.a' \) -exec readelf -sW {} + 2>/dev/null)
    simbolos=$(readelf -sW "$programa")
    grep -q 'UND __stack_chk_fail' <<<"$objetos" || { echo "no stack protector"; return 1; }
    grep -E '__[a-z_]+_chk\b' <<<"$simbolos" | grep -v __stack_chk >/dev/null || { echo "no fortified call"; return 1; }
    grep -q GNU_RELRO <<<"$(readelf -lW "$programa")" || { echo "no RELRO"; return 1; }
    if [ "$pie" = pie ]; then
        grep -q 'Type: *DYN' <<<"$(readelf -hW "$programa")" || { echo "not a PIE"; return 1; }
        grep -qE 'BIND_NOW|FLAGS.*NOW' <<<"$(readelf -dW "$programa")" || { echo "no BIND_NOW"; return 1; }
    fi
}

# Every file that LEIA-ME.txt promises, and nothing of the build around it.
conteudo_do_tarball() {
    local lista
    lista=$(tar -tzf "$1" | grep -v '/$' | sed 's|^[^/]*/||' | LC_ALL=C sort)
    [ "$lista" = "$(printf '%s\n' LEIA-ME.txt LICENSE bin/trocaletra \
        share/bash-completion/completions/trocaletra share/doc/trocaletra/CHANGELOG \
        share/doc/trocaletra/README.md share/doc/trocaletra/casos.md \
        share/fish/vendor_completions.d/trocaletra.fish share/man/man1/trocaletra.1 \
        share/man/pt/man1/trocaletra.1 share/zsh/site-functions/_trocaletra)" ] ||
        { echo "$lista"; return 1; }
}

# A root folder with nothing but the program and the letter: no library, no /dev.
num_chroot_vazio() (
    local raiz=$tmp/raiz
    rm -rf "$raiz" && mkdir "$raiz" && cp "$1" "$tmp/claro" "$raiz/" &&
        chroot "$raiz" /trocaletra CIFRA /claro /cifrado && cmp "$raiz/cifrado" "$tmp/esperado"
)

sob_qemu_sem_bibliotecas() {
    rm -f "$tmp/cifrado"
    "$1" -L /nonexistent "$2" CIFRA "$tmp/claro" "$tmp/cifrado" && cmp "$tmp/cifrado" "$tmp/esperado"
}

# The end-to-end suite, built alone, against the three programs (the other two under
# the emulator their toolchain files name).
suite() {
    cmake -S . -B "$tmp/testes" -DCMAKE_BUILD_TYPE=Release -DTROCALETRA_PROGRAMA="$1" \
        -DTROCALETRA_EXE_ARM64="$2" -DTROCALETRA_EXE_ARMHF="$3" >"$tmp/testes.log" 2>&1 &&
        cmake --build "$tmp/testes" -j"$(nproc)" >>"$tmp/testes.log" 2>&1 &&
        ctest --test-dir "$tmp/testes" -j"$(nproc)" --output-on-failure >>"$tmp/testes.log" 2>&1 ||
        { tail -n 40 "$tmp/testes.log"; return 1; }
    grep 'tests passed' "$tmp/testes.log"
}

for arquitetura in x86_64 aarch64 armhf; do
    confere "$arquitetura: the static program and its tarball are built" \
        eval "packaging/estatico.sh $arquitetura '$tmp/lancamento' >/dev/null"
    programa=build-estatico-$arquitetura/trocaletra
    confere "$arquitetura: the program is static" estatico "$programa"
    pie=pie
    [ "$arquitetura" = armhf ] && pie=sem-pie
    confere "$arquitetura: the program is hardened ($pie)" endurecido "$programa" "$pie"
    confere "$arquitetura: the tarball holds the program, its manual pages, completions and documents" \
        conteudo_do_tarball "$tmp/lancamento/trocaletra-$versao-linux-$arquitetura.tar.gz"
done
if [ "$(id -u)" -eq 0 ]; then
    confere "x86_64: runs in an empty chroot" num_chroot_vazio build-estatico-x86_64/trocaletra
else
    echo "skipped: x86_64 in an empty chroot, which needs root"
fi
confere "aarch64: runs under qemu with no library path" \
    sob_qemu_sem_bibliotecas qemu-aarch64 build-estatico-aarch64/trocaletra
confere "armhf: runs under qemu with no library path" sob_qemu_sem_bibliotecas qemu-arm build-estatico-armhf/trocaletra
confere "the whole end-to-end suite passes against the three" suite "$PWD/build-estatico-x86_64/trocaletra" \
    "$PWD/build-estatico-aarch64/trocaletra" "$PWD/build-estatico-armhf/trocaletra"

resume estatico
