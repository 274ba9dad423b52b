#!/bin/bash
# Builds every release file of this commit into one folder (build-lancamento/ unless
# one is named), with their SHA-256 sums:
#   lancamento.sh [FOLDER]
# the source tarball trocaletra-VERSION.tar.gz (git archive), the Debian source package
# made from it (.dsc, .orig.tar.gz, .debian.tar.xz), the .deb and -dbgsym of amd64, arm64
# and armhf, the Windows installer (.msi) and .zip, the web page trocaletra-VERSION.html,
# and SHA256SUMS. The build logs and
# the .buildinfo files, which record how each build was made, stay in FOLDER/registros.
# No .changes is left: it asks for an upload of files beside it, which a release is not.
#
# Needs what packaging/confere.sh and the msi and web workflows need, and a checkout with
# nothing uncommitted: a release is a commit.
set -euo pipefail
cd "$(dirname "$0")/.."
pasta=$(realpath -m "${1:-build-lancamento}")

# git must answer: with no git, or outside a checkout, nothing says which commit this is.
if ! mudancas=$(git status --porcelain); then
    echo "lancamento.sh: this is no git checkout, or git is missing; a release is a commit" >&2
    exit 1
fi
if [ -n "$mudancas" ]; then
    echo "lancamento.sh: commit or set aside the changes first; a release is a commit" >&2
    exit 1
fi
rm -rf "$pasta"
mkdir -p "$pasta/registros"

fonte=$(packaging/fonte.sh "$pasta")
for arquitetura in amd64 arm64 armhf; do
    packaging/deb.sh "$fonte" "$pasta/registros" "$arquitetura" >/dev/null
done
mv "$pasta"/registros/*.deb "$pasta"/registros/*.dsc "$pasta"/registros/*.orig.tar.gz \
    "$pasta"/registros/*.debian.tar.xz "$pasta"
rm "$pasta"/registros/*.changes

{
    cmake --workflow --preset zip
    cmake --workflow --preset msi
} >"$pasta/registros/windows.log" 2>&1 || { tail -n 20 "$pasta/registros/windows.log"; exit 1; }
cp build-windows/trocaletra-*-win64.zip build-windows/trocaletra-*-win64.msi "$pasta"

cmake --workflow --preset web >"$pasta/registros/web.log" 2>&1 || { tail -n 20 "$pasta/registros/web.log"; exit 1; }
versao=$(sed -n 's/^project(trocaletra VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
cp build-web/trocaletra.html "$pasta/trocaletra-$versao.html"

(cd "$pasta" && find . -maxdepth 1 -type f -name 'trocaletra*' -printf '%f\n' | LC_ALL=C sort |
    xargs sha256sum >SHA256SUMS)
cat "$pasta/SHA256SUMS"
