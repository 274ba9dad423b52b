#!/bin/bash
# Builds the Debian packages of a source tarball with dpkg-buildpackage and the reference
# packaging that the tarball holds in packaging/debian, copied into a scratch tree (a
# top-level debian/ is the distribution's own, never the project's):
#   deb.sh TARBALL FOLDER [ARCHITECTURE]
# For the build machine's own architecture (the default), the source package (.dsc,
# .orig.tar.gz, .debian.tar.xz) and the .deb with its -dbgsym; for another one, a cross
# build with the profiles cross and nocheck: the .deb and its -dbgsym. They go into
# FOLDER, with the .changes, the .buildinfo and the build log (.build).
set -euo pipefail
fonte=$(realpath "$1")
pasta=$(realpath "$2")
nativa=$(dpkg --print-architecture)
arquitetura=${3:-$nativa}
nome=$(basename "$fonte" .tar.gz)
versao=${nome#trocaletra-}

rascunho=$pasta/debian-$arquitetura
rm -rf "$rascunho"
mkdir -p "$rascunho"
trap 'rm -rf "$rascunho"' EXIT
tar -xzf "$fonte" -C "$rascunho"
cp -R "$rascunho/$nome/packaging/debian" "$rascunho/$nome/debian"
# The .debian.tar.xz keeps the modes that the umask gave the copies: 0644 and 0755 instead.
chmod -R u+rwX,go=u-w "$rascunho/$nome/debian"

if [ "$arquitetura" = "$nativa" ]; then
    opcoes=()
    ln "$fonte" "$rascunho/trocaletra_$versao.orig.tar.gz" 2>/dev/null ||
        cp "$fonte" "$rascunho/trocaletra_$versao.orig.tar.gz"
else
    opcoes=(-B -a "$arquitetura" "-Pcross,nocheck")
fi
# Run from a build tool such as make, the build would inherit its flags: the silence
# that hides the compile lines from the log, the jobserver of another build.
unset MAKEFLAGS MFLAGS MAKELEVEL
revisao=$(cd "$rascunho/$nome" && dpkg-parsechangelog -S Version)
registro=$pasta/trocaletra_${revisao}_$arquitetura.build
if ! (cd "$rascunho/$nome" && dpkg-buildpackage -us -uc "${opcoes[@]}") >"$registro" 2>&1; then
    tail -n 40 "$registro"
    echo "deb.sh: dpkg-buildpackage failed; the whole log is $registro" >&2
    exit 1
fi
find "$rascunho" -maxdepth 1 -type f -exec mv -f {} "$pasta" \;
ls "$pasta"/trocaletra*_"$revisao"_"$arquitetura".deb
