#!/bin/bash
# Builds every release file of this commit into one folder (build-lancamento/ unless
# one is named), with their SHA-256 sums:
#   lancamento.sh [FOLDER]
# FOLDER, taken from where the command runs, must be new, empty, or one that an earlier
# run made (it holds .lancamento-trocaletra); never the checkout or a folder above it.
# Anything else is refused, and nothing removed.
# the source tarball trocaletra-VERSION.tar.gz (git archive), the Debian source package
# made from it (.dsc, .orig.tar.gz, .debian.tar.xz), the .deb and -dbgsym of amd64, arm64
# and armhf, the static programs for any Linux (trocaletra-VERSION-linux-ARCH.tar.gz, of
# x86_64, aarch64 and armhf), the RPM, the Windows installer (.msi) and .zip, the web page
# trocaletra-VERSION.html and the site trocaletra-VERSION-site.zip, and SHA256SUMS. The
# build logs and the .buildinfo files, which record how each build was made, stay in
# FOLDER/registros. No .changes is left: it asks
# for an upload of files beside it, which a release is not.
#
# Signed when the releaser gives the keys, in the environment:
#   TROCALETRA_CHAVE_GPG           a GPG key's fingerprint: SHA256SUMS.asc, a detached
#                                  signature of SHA256SUMS, and the RPM signed too; the
#                                  public key (trocaletra-chave-publica.asc) and its
#                                  fingerprint (trocaletra-chave-publica.txt) beside them.
#                                  Where packaging/chave-publica.asc holds the project's
#                                  key, any other key is refused.
#   TROCALETRA_CERTIFICADO         a code-signing certificate (PEM, with its chain) and
#   TROCALETRA_CHAVE_CERTIFICADO   its private key (PEM): trocaletra.exe, caminho.dll and
#                                  trocaletra-prompt.exe Authenticode-signed before they go
#                                  into the .zip and the .msi, and the .msi itself
#   TROCALETRA_CARIMBO             a time-stamping server's URL, asked only when given
# Without them the release is unsigned, and the last line says so.
#
# Builds only a release commit: CHANGELOG begins with the heading of project()'s version,
# the Debian changelog and the presets follow it (packaging/marca_versao.sh writes them),
# the tag vVERSION names the commit, and nothing is uncommitted. Needs what
# packaging/confere.sh and the msi and web workflows need, rpm, osslsigncode and gpg.
set -euo pipefail
raiz=$(cd "$(dirname "$0")/.." && pwd -P)
pasta=$(realpath -m "${1:-$raiz/build-lancamento}")
cd "$raiz"
marca=.lancamento-trocaletra
recusa() {
    echo "lancamento.sh: $1; nothing was removed" >&2
    exit 1
}
case $raiz/ in "$pasta"/*) recusa "$pasta is the checkout or a folder that holds it" ;; esac
if [ -e "$pasta" ] || [ -L "$pasta" ]; then
    [ -d "$pasta" ] && [ ! -L "$pasta" ] || recusa "$pasta is not a folder"
    [ -f "$pasta/$marca" ] || [ -z "$(ls -A "$pasta")" ] ||
        recusa "$pasta holds files that no release made; name a new or empty folder"
fi

# git must answer: with no git, or outside a checkout, nothing says which commit this is.
if ! mudancas=$(git status --porcelain); then
    echo "lancamento.sh: this is no git checkout, or git is missing; a release is a commit" >&2
    exit 1
fi
if [ -n "$mudancas" ]; then
    echo "lancamento.sh: commit or set aside the changes first; a release is a commit" >&2
    exit 1
fi
# One version, one release: the commit made for it by packaging/marca_versao.sh and tagged.
source packaging/versao.bash
if ! faltas=$(confere_versao); then
    echo "lancamento.sh: this commit is no release of $(versao_do_projeto):" >&2
    printf '  %s\n' "$faltas" >&2
    exit 1
fi
# The fingerprint of a key, as gpg shows it to users: ten groups of four, two spaces
# after the fifth.
impressao_digital() {
    awk -F: '/^fpr:/ { print $10; exit }' | sed 's/.\{4\}/& /g; s/ $//; s/ /  /5'
}
if [ -n "${TROCALETRA_CHAVE_GPG-}" ]; then
    dada=$(gpg --batch --with-colons --fingerprint "$TROCALETRA_CHAVE_GPG" 2>/dev/null | impressao_digital)
    [ -n "$dada" ] || {
        echo "lancamento.sh: gpg has no key $TROCALETRA_CHAVE_GPG" >&2
        exit 1
    }
    if [ -f packaging/chave-publica.asc ]; then
        publicada=$(gpg --batch --with-colons --import-options show-only --import packaging/chave-publica.asc 2>/dev/null |
            impressao_digital)
        [ "$dada" = "$publicada" ] || {
            echo "lancamento.sh: the key given ($dada) is not the project's, in packaging/chave-publica.asc ($publicada)" >&2
            exit 1
        }
    fi
fi
if [ -n "${TROCALETRA_CERTIFICADO-}" ] || [ -n "${TROCALETRA_CHAVE_CERTIFICADO-}" ]; then
    [ -r "${TROCALETRA_CERTIFICADO-}" ] && [ -r "${TROCALETRA_CHAVE_CERTIFICADO-}" ] || {
        echo "lancamento.sh: TROCALETRA_CERTIFICADO and TROCALETRA_CHAVE_CERTIFICADO must both name PEM files" >&2
        exit 1
    }
fi
# Only a folder that an earlier release made, or an empty one, gets here.
rm -rf "$pasta"
mkdir -p "$pasta/registros"
: >"$pasta/$marca"
versao=$(versao_do_projeto)
data=$(epoca_do_lancamento)

# Authenticode, by osslsigncode, dated by the changelog: without a time-stamping server,
# two signatures of one file with one key are the same bytes.
assina_authenticode() {
    local carimbo=()
    [ -z "${TROCALETRA_CARIMBO-}" ] || carimbo=(-ts "$TROCALETRA_CARIMBO")
    osslsigncode sign -certs "$TROCALETRA_CERTIFICADO" -key "$TROCALETRA_CHAVE_CERTIFICADO" \
        -n trocaletra -h sha256 -time "$data" "${carimbo[@]}" -in "$1" -out "$1.assinado" >/dev/null &&
        mv "$1.assinado" "$1"
}

# A step whose output goes to the log `$1`: when it fails, the release stops there and
# shows the log's end. (set -e does not hold in a command list followed by ||.)
etapa() {
    local registro=$1
    shift
    "$@" >>"$registro" 2>&1 || {
        tail -n 20 "$registro"
        echo "lancamento.sh: failed: $*" >&2
        exit 1
    }
}

fonte=$(packaging/fonte.sh "$pasta")
for arquitetura in amd64 arm64 armhf; do
    packaging/deb.sh "$fonte" "$pasta/registros" "$arquitetura" >/dev/null
done
mv "$pasta"/registros/*.deb "$pasta"/registros/*.dsc "$pasta"/registros/*.orig.tar.gz \
    "$pasta"/registros/*.debian.tar.xz "$pasta"
rm "$pasta"/registros/*.changes

for arquitetura in x86_64 aarch64 armhf; do
    etapa "$pasta/registros/estatico.log" packaging/estatico.sh "$arquitetura" "$pasta"
done
etapa "$pasta/registros/rpm.log" packaging/rpm.sh "$fonte" "$pasta"
if [ -n "${TROCALETRA_CHAVE_GPG-}" ]; then
    etapa "$pasta/registros/rpm.log" rpmsign --addsign --define "_gpg_name $TROCALETRA_CHAVE_GPG" \
        --define "__gpg $(command -v gpg)" "$pasta"/trocaletra-"$versao"-1.*.rpm
fi

# The program and the installer's DLL are signed as built, before they are packed: made
# anew each time, so that no signature of an earlier release stays in them, and no file
# of an earlier build can be shipped.
windows=$pasta/registros/windows.log
rm -f build-windows/trocaletra.exe build-windows/caminho.dll build-windows/trocaletra-prompt.exe \
    build-windows/trocaletra-*-win64.zip build-windows/trocaletra-*-win64.msi
etapa "$windows" cmake --workflow --preset windows
assinados=(trocaletra.exe caminho.dll trocaletra-prompt.exe)
if [ -n "${TROCALETRA_CERTIFICADO-}" ]; then
    for binario in "${assinados[@]}"; do
        etapa "$windows" assina_authenticode "build-windows/$binario"
    done
fi
etapa "$windows" cmake --build --preset zip
etapa "$windows" cmake --build --preset msi
if [ -n "${TROCALETRA_CERTIFICADO-}" ]; then
    etapa "$windows" assina_authenticode build-windows/trocaletra-"$versao"-win64.msi
fi
cp build-windows/trocaletra-"$versao"-win64.zip build-windows/trocaletra-"$versao"-win64.msi "$pasta"

etapa "$pasta/registros/web.log" cmake --workflow --preset web
cp build-web/trocaletra.html "$pasta/trocaletra-$versao.html"
# The site, for any static web host: one folder, its files in name order, modes 0644
# whatever the umask, dated by the changelog in UTC, no owners: the same bytes from any build.
site=trocaletra-$versao-site
rm -rf "$pasta/registros/$site" && mkdir -p "$pasta/registros/$site"
cp build-web/site/* "$pasta/registros/$site/" && chmod 0644 "$pasta/registros/$site"/*
(cd "$pasta/registros" && TZ=UTC touch -d "@$data" "$site"/* "$site" &&
    find "$site" -type f | LC_ALL=C sort | TZ=UTC zip -q -X -D -9 "../$site.zip" -@)
rm -rf "${pasta:?}/registros/$site"

# The key that signs, for users who have no other way to it yet, and its fingerprint,
# which they compare with the one the project publishes before they trust a signature.
if [ -n "${TROCALETRA_CHAVE_GPG-}" ]; then
    gpg --batch --armor --export "$TROCALETRA_CHAVE_GPG" >"$pasta/trocaletra-chave-publica.asc"
    printf '%s\n' "A chave que assina o SHA256SUMS e o RPM deste lançamento (gpg --fingerprint):" \
        "$dada" >"$pasta/trocaletra-chave-publica.txt"
fi
(cd "$pasta" && find . -maxdepth 1 -type f -name 'trocaletra*' -printf '%f\n' | LC_ALL=C sort |
    xargs sha256sum >SHA256SUMS)
cat "$pasta/SHA256SUMS"
if [ -n "${TROCALETRA_CHAVE_GPG-}" ]; then
    gpg --batch --yes --local-user "$TROCALETRA_CHAVE_GPG" --armor --detach-sign \
        --output "$pasta/SHA256SUMS.asc" "$pasta/SHA256SUMS"
fi

# What was signed is checked as a user will check it, before the release says it is signed:
# an expired certificate, or a key that does not sign, fails the release.
verificacao=$pasta/registros/verificacao.log
if [ -n "${TROCALETRA_CHAVE_GPG-}" ]; then
    etapa "$verificacao" gpg --batch --verify "$pasta/SHA256SUMS.asc" "$pasta/SHA256SUMS"
    banco=$pasta/registros/rpmdb
    gpg --batch --armor --export "$TROCALETRA_CHAVE_GPG" >"$pasta/registros/chave.asc"
    etapa "$verificacao" rpm --dbpath "$banco" --initdb
    etapa "$verificacao" rpmkeys --dbpath "$banco" --import "$pasta/registros/chave.asc"
    etapa "$verificacao" rpmkeys --dbpath "$banco" --checksig "$pasta"/trocaletra-"$versao"-1.*.rpm
    grep -q 'signatures OK' "$verificacao" || {
        tail -n 20 "$verificacao"
        echo "lancamento.sh: the RPM's signature does not check" >&2
        exit 1
    }
    rm -rf "$banco" "$pasta/registros/chave.asc"
fi
if [ -n "${TROCALETRA_CERTIFICADO-}" ]; then
    # Against the machine's certificate authorities and the chain given.
    autoridades=$pasta/registros/autoridades.pem
    cat /etc/ssl/certs/ca-certificates.crt "$TROCALETRA_CERTIFICADO" >"$autoridades" 2>/dev/null ||
        cp "$TROCALETRA_CERTIFICADO" "$autoridades"
    for assinado in "${assinados[@]/#/build-windows/}" "$pasta/trocaletra-$versao-win64.msi"; do
        etapa "$verificacao" osslsigncode verify -CAfile "$autoridades" -in "$assinado"
    done
    rm -f "$autoridades"
fi

assinado=()
[ -z "${TROCALETRA_CHAVE_GPG-}" ] || assinado+=("SHA256SUMS and the RPM by GPG key $TROCALETRA_CHAVE_GPG")
[ -z "${TROCALETRA_CERTIFICADO-}" ] || assinado+=("the Windows program, DLL and installer by Authenticode")
# Without a time stamp, an Authenticode signature stops verifying when its certificate expires.
[ -z "${TROCALETRA_CERTIFICADO-}" ] || [ -n "${TROCALETRA_CARIMBO-}" ] ||
    assinado+=("WARNING: with no time stamp (TROCALETRA_CARIMBO), they stop verifying when the certificate expires")
if [ ${#assinado[@]} -eq 0 ]; then
    echo "lancamento.sh: this release is unsigned (no TROCALETRA_CHAVE_GPG, no TROCALETRA_CERTIFICADO)"
else
    printf 'lancamento.sh: signed: %s\n' "$(IFS=';'; echo "${assinado[*]}" | sed 's/;/; /g')"
fi
