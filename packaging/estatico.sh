#!/bin/bash
# Builds the static Linux program of one architecture, for any Linux, and its tarball:
#   estatico.sh ARCH FOLDER        ARCH: x86_64, aarch64 or armhf
# gives FOLDER/trocaletra-VERSION-linux-ARCH.tar.gz, and the build in build-estatico-ARCH/.
# The program is linked statically with glibc: Debian's static C library, which its
# cross compilers ship for every architecture (musl's tools serve only the build
# machine's own, and have no C++ library). The program calls nothing of glibc that a
# static program cannot (no user names, no locales, no iconv). The tarball holds what
# `cmake --install` installs (the program, both manual pages, the completions, the
# documentation), LICENSE and LEIA-ME.txt, which says where each file goes; its dates
# are the newest release's of CHANGELOG and its owners root, so that two builds of one commit
# give the same bytes. It is hardened as Debian hardens the .deb's (stack protector,
# fortified calls, stack clash protection, full RELRO) and is a static PIE where the
# static C library can start one (rcrt1.o: x86_64 and aarch64, not armhf).
set -euo pipefail
cd "$(dirname "$0")/.." || exit
arquitetura=$1
pasta=$(realpath -m "$2")
endurecido='-fstack-protector-strong -D_FORTIFY_SOURCE=2 -fstack-clash-protection'
ligacao='-Wl,-z,relro -Wl,-z,now'
case $arquitetura in
x86_64)
    toolchain=()
    # No -fcf-protection, which the .deb has not either, and which slows DECIFRA's loop.
    endurecido+=' -fPIE'
    ligacao+=' -static-pie'
    ;;
aarch64)
    toolchain=(--toolchain cmake/aarch64-linux-gnu.cmake)
    endurecido+=' -fPIE'
    ligacao+=' -static-pie'
    ;;
armhf)
    toolchain=(--toolchain cmake/arm-linux-gnueabihf.cmake)
    ligacao+=' -static'
    ;;
*)
    echo "estatico.sh: no such architecture: $arquitetura (x86_64, aarch64 or armhf)" >&2
    exit 2
    ;;
esac
source packaging/versao.bash
versao=$(versao_do_projeto)
data=$(epoca_do_lancamento)
nome=trocaletra-$versao-linux-$arquitetura
construcao=build-estatico-$arquitetura

cmake -S . -B "$construcao" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$endurecido" -DCMAKE_EXE_LINKER_FLAGS="$ligacao" >/dev/null
cmake --build "$construcao" --target trocaletra >/dev/null

palco=$(mktemp -d)
trap 'rm -rf "$palco"' EXIT
cmake --install "$construcao" --prefix "$palco/$nome" --strip >/dev/null
cp LICENSE packaging/estatico/LEIA-ME.txt "$palco/$nome/"
mkdir -p "$pasta"
tar -C "$palco" --sort=name --owner=0 --group=0 --numeric-owner --mode=u=rwX,go=rX --mtime="@$data" -cf - "$nome" |
    gzip -9n >"$pasta/$nome.tar.gz"
echo "$pasta/$nome.tar.gz"
