#!/bin/bash
# Checks a signed release: packaging/lancamento.sh, in a clone of this commit, given a
# throwaway GPG key and a throwaway certificate authority's code-signing certificate,
# all made here in a temporary folder and never kept. Each signature checks (gpg, rpm,
# osslsigncode against the test authority) and fails once its file is tampered with;
# the RPM passes rpmlint with no error, installs into an RPM root of its own and runs
# there; SHA256SUMS names every release file and its last line says what was signed.
# The Authenticode signatures are time-stamped by a test time-stamping authority on
# 127.0.0.1 (packaging/carimbador.py), and still verify past the certificate's end.
#
# The clone is made the release of the next version where the commit is not one yet, as
# its releaser makes it (clone_lancavel); commits that are no release are refused.
#
# Needs what packaging/lancamento.sh needs, rpmlint, openssl, unzip, git and python3.
set -uo pipefail
cd "$(dirname "$0")/.." || exit
source packaging/confere.bash

tmp=$(mktemp -d)
export GNUPGHOME=$tmp/gnupg
carimbador=
trap '[ -z "$carimbador" ] || kill "$carimbador"; gpgconf --kill all >/dev/null 2>&1; rm -rf "$tmp"' EXIT
mkdir -m 700 "$GNUPGHOME"
versao=$(source packaging/versao.bash && versao_do_projeto)

# The test key, with no passphrase, and its fingerprint.
gpg --batch --quiet --passphrase '' --quick-gen-key 'trocaletra teste <teste@example.invalid>' ed25519 sign never
chave=$(gpg --batch --with-colons --list-secret-keys | awk -F: '/^fpr:/ { print $10; exit }')
gpg --batch --armor --export "$chave" >"$tmp/chave.asc"

# The test authority, and a code-signing certificate that it issued.
autoridade() (
    cd "$tmp" &&
        openssl req -x509 -newkey rsa:3072 -nodes -keyout ac.key -out ac.pem -days 2 -subj '/CN=trocaletra AC de teste' \
            -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign &&
        openssl req -newkey rsa:3072 -nodes -keyout assinante.key -out assinante.csr -subj '/CN=trocaletra teste' &&
        printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' \
            >assinante.ext &&
        openssl x509 -req -in assinante.csr -CA ac.pem -CAkey ac.key -CAcreateserial -days 2 -extfile assinante.ext \
            -out assinante.pem &&
        cat assinante.pem ac.pem >cadeia.pem &&
        openssl req -newkey rsa:3072 -nodes -keyout tsa.key -out tsa.csr -subj '/CN=trocaletra carimbo de teste' &&
        printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' \
            >tsa.ext &&
        openssl x509 -req -in tsa.csr -CA ac.pem -CAkey ac.key -CAcreateserial -days 2 -extfile tsa.ext -out tsa.pem &&
        echo 01 >serial &&
        printf '%s\n' '[ tsa ]' 'default_tsa = tsa_config' '[ tsa_config ]' 'serial = ./serial' \
            'crypto_device = builtin' 'signer_digest = sha256' 'default_policy = 1.2.3.4.1' \
            'digests = sha256, sha384, sha512' 'accuracy = secs:1' 'ordering = yes' 'tsa_name = no' \
            'ess_cert_id_chain = no' 'ess_cert_id_alg = sha256' >tsa.cnf
) >"$tmp/openssl.log" 2>&1

# The test time-stamping authority, once it listens.
carimba() {
    packaging/carimbador.py "$tmp" 2>"$tmp/carimbador.log" &
    carimbador=$!
    for _ in $(seq 100); do
        [ -s "$tmp/porta" ] && return 0
        kill -0 "$carimbador" 2>/dev/null || break
        sleep 0.1
    done
    cat "$tmp/carimbador.log"
    return 1
}

lancamento=$tmp/lancamento
constroi() {
    clone_lancavel "$tmp/trocaletra" && versao=$(cd "$tmp/trocaletra" && source packaging/versao.bash && versao_do_projeto) &&
        TROCALETRA_CHAVE_GPG=$chave TROCALETRA_CERTIFICADO=$tmp/cadeia.pem \
            TROCALETRA_CHAVE_CERTIFICADO=$tmp/assinante.key TROCALETRA_CARIMBO=http://127.0.0.1:$(cat "$tmp/porta") \
            "$tmp/trocaletra/packaging/lancamento.sh" "$lancamento" >"$tmp/lancamento.log" 2>&1 ||
        { tail -n 20 "$tmp/lancamento.log"; return 1; }
}

# A copy of `$1` with one byte in its middle changed.
adulterado() {
    local copia tamanho
    copia=$tmp/adulterado-$(basename "$1")
    cp "$1" "$copia" && tamanho=$(stat -c %s "$copia") &&
        printf '\377' | dd of="$copia" bs=1 seek=$((tamanho / 2)) conv=notrunc status=none && echo "$copia"
}

gpg_aceita() { gpg --batch --verify "$lancamento/SHA256SUMS.asc" "$1" >/dev/null 2>&1; }
somas_conferem() (cd "$lancamento" && sha256sum --quiet -c SHA256SUMS)
somas_nomeiam_tudo() {
    local nome
    for nome in "trocaletra-$versao.tar.gz" "trocaletra-$versao.html" "trocaletra-$versao-site.zip" \
        "trocaletra-$versao-win64.msi" \
        "trocaletra-$versao-win64.zip" "trocaletra-$versao-1.x86_64.rpm" "trocaletra-$versao-linux-x86_64.tar.gz" \
        "trocaletra-$versao-linux-aarch64.tar.gz" "trocaletra-$versao-linux-armhf.tar.gz" \
        "trocaletra_${versao}-1_amd64.deb" "trocaletra_${versao}-1_arm64.deb" "trocaletra_${versao}-1_armhf.deb" \
        trocaletra-chave-publica.asc trocaletra-chave-publica.txt; do
        grep -q "  $nome\$" "$lancamento/SHA256SUMS" || { echo "SHA256SUMS has no $nome"; return 1; }
    done
}
authenticode_aceita() { osslsigncode verify -CAfile "$tmp/ac.pem" -in "$1" >"$tmp/verify.log" 2>&1; }
programa_do_zip() { unzip -p "$lancamento/trocaletra-$versao-win64.zip" '*/trocaletra.exe' >"$tmp/trocaletra.exe"; }
rpm_aceita() {
    rpm --dbpath "$tmp/rpmdb" --initdb && rpm --dbpath "$tmp/rpmdb" --import "$tmp/chave.asc" &&
        rpm --dbpath "$tmp/rpmdb" -K "$1" | grep -q 'signatures OK'
}
# rpmlint checks the signature with rpm's database: the one holding the test key, named
# by an .rpmmacros of a home of its own, so that the machine's own is never touched.
rpmlint_sem_erro() {
    mkdir -p "$tmp/casa" && echo "%_dbpath $tmp/rpmdb" >"$tmp/casa/.rpmmacros" &&
        HOME=$tmp/casa rpmlint -c packaging/rpm/rpmlint.toml "$lancamento"/trocaletra-"$versao"-1.*.rpm \
            >"$tmp/rpmlint.log" 2>&1
    grep -q ' 0 errors' "$tmp/rpmlint.log" || { cat "$tmp/rpmlint.log"; return 1; }
}
# Installed into an RPM root of its own, the program there enciphers a line.
rpm_instala_e_roda() {
    local raiz_rpm=$tmp/raiz-rpm
    mkdir -p "$raiz_rpm" && rpm --root "$raiz_rpm" --initdb &&
        rpm --root "$raiz_rpm" -i --nodeps --nosignature "$lancamento"/trocaletra-"$versao"-1.*.rpm &&
        printf 'Querida Concei\347\343o\n' >"$tmp/claro" &&
        "$raiz_rpm/usr/bin/trocaletra" CIFRA "$tmp/claro" "$tmp/cifrado" &&
        [ "$(cat "$tmp/cifrado")" = "jxtkorq egfetoeqg" ] &&
        [ -f "$raiz_rpm/usr/share/man/pt/man1/trocaletra.1.gz" ] &&
        [ -f "$raiz_rpm/usr/share/zsh/site-functions/_trocaletra" ]
}
ultima_linha_diz_assinado() { tail -n 1 "$tmp/lancamento.log" | grep -q '^lancamento.sh: signed: SHA256SUMS'; }

# 45 days on, the certificate and its authority have expired: the release's time-stamped
# .msi still verifies, as of its stamp; the same file signed as it would be without a
# time-stamping server does not.
carimbo_sobrevive() {
    local msi=$lancamento/trocaletra-$versao-win64.msi
    {
        osslsigncode remove-signature -in "$msi" -out "$tmp/sem-assinatura.msi" &&
            osslsigncode sign -certs "$tmp/cadeia.pem" -key "$tmp/assinante.key" -n trocaletra -h sha256 \
                -in "$tmp/sem-assinatura.msi" -out "$tmp/sem-carimbo.msi" &&
            faketime '+45 days' osslsigncode verify -CAfile "$tmp/ac.pem" -TSA-CAfile "$tmp/ac.pem" -in "$msi" &&
            ! faketime '+45 days' osslsigncode verify -CAfile "$tmp/ac.pem" -TSA-CAfile "$tmp/ac.pem" \
                -in "$tmp/sem-carimbo.msi"
    } >"$tmp/carimbo.log" 2>&1 || { tail -n 20 "$tmp/carimbo.log"; return 1; }
}

# A user with nothing but the release's files, as doc/lancamento.md tells: the key
# imported from it, the fingerprint gpg shows for the signature compared with the one
# the release states, and a good signature.
usuario_confere_com_a_chave() {
    local casa=$tmp/usuario saida
    mkdir -m 700 "$casa" &&
        GNUPGHOME=$casa gpg --batch --import "$lancamento/trocaletra-chave-publica.asc" 2>/dev/null &&
        saida=$(cd "$lancamento" && GNUPGHOME=$casa LC_ALL=C gpg --batch --verify SHA256SUMS.asc SHA256SUMS 2>&1) &&
        grep -q 'Good signature' <<<"$saida" &&
        grep -qF "Primary key fingerprint: $(sed -n 2p "$lancamento/trocaletra-chave-publica.txt")" <<<"$saida" ||
        { echo "$saida"; return 1; }
}
# Where the source holds the project's key, a release signed by another key is refused
# before anything is built.
chave_alheia_recusada() {
    gpg --batch --quiet --passphrase '' --quick-gen-key 'outra <outra@example.invalid>' ed25519 sign never &&
        clone_com chave-alheia "gpg --batch --armor --export outra@example.invalid >packaging/chave-publica.asc && git add packaging/chave-publica.asc" &&
        ! TROCALETRA_CHAVE_GPG=$chave "$tmp/chave-alheia/packaging/lancamento.sh" "$tmp/chave-alheia-lancamento" \
            >"$tmp/chave-alheia.log" 2>&1 &&
        grep -q "is not the project's" "$tmp/chave-alheia.log" && ! [ -e "$tmp/chave-alheia-lancamento/SHA256SUMS" ]
}

# A release clone of this commit in $tmp/$1, with the change `$2` (a shell command run
# there) committed, and tagged as the release.
clone_com() {
    clone_lancavel "$tmp/$1" && (cd "$tmp/$1" && eval "$2" &&
        git -c user.name=teste -c user.email=teste@example.invalid commit --quiet --allow-empty -am "$2" &&
        git tag -f "v$(source packaging/versao.bash && versao_do_projeto)" >/dev/null)
}
# A commit that is not its version's release is refused before anything is built: the
# version's heading not first in CHANGELOG, the Debian changelog or the presets not
# following it, the tag on another commit.
nao_lancamento_recusado() {
    local nome=$1
    shift
    "$@" &&
        ! "$tmp/$nome/packaging/lancamento.sh" "$tmp/$nome-lancamento" >"$tmp/$nome.log" 2>&1 &&
        grep -q "is no release of" "$tmp/$nome.log" && ! [ -e "$tmp/$nome-lancamento" ] ||
        { cat "$tmp/$nome.log"; return 1; }
}
tag_noutro_commit() {
    clone_lancavel "$tmp/$1" &&
        git -C "$tmp/$1" -c user.name=teste -c user.email=teste@example.invalid commit --quiet --allow-empty -m depois
}
# The folder a release is given is refused, and kept, unless it is new, empty or an
# earlier release's: a folder with someone's note, the checkout, and the folder above it.
pastas_alheias_ficam() {
    local clone=$tmp/pastas
    clone_lancavel "$clone" && mkdir "$tmp/alheia" && echo nota >"$tmp/alheia/nota.txt" || return 1
    (cd "$tmp" && ! pastas/packaging/lancamento.sh alheia) && [ "$(cat "$tmp/alheia/nota.txt")" = nota ] &&
        (cd "$clone" && ! packaging/lancamento.sh .) && [ -d "$clone/.git" ] &&
        (cd "$clone" && ! packaging/lancamento.sh ..) && [ -d "$clone/.git" ] && [ -d "$tmp/alheia" ]
} >"$tmp/pastas.log" 2>&1
# A Windows build that fails fails the release, which ships no .msi and no .zip.
windows_quebrado_falha() {
    clone_com quebrado 'echo "#error planted" >>app/windows.cpp' &&
        ! "$tmp/quebrado/packaging/lancamento.sh" "$tmp/quebrado-lancamento" >"$tmp/quebrado.log" 2>&1 &&
        ! compgen -G "$tmp/quebrado-lancamento/*.msi" && ! compgen -G "$tmp/quebrado-lancamento/*.zip"
}
# A certificate that expired before the release: the signatures do not check, and the
# release fails rather than saying it signed.
certificado_vencido_falha() {
    (cd "$tmp" && openssl req -newkey rsa:3072 -nodes -keyout vencido.key -out vencido.csr -subj '/CN=trocaletra vencido' &&
        faketime '2020-01-01 00:00:00' openssl x509 -req -in vencido.csr -CA ac.pem -CAkey ac.key -CAcreateserial \
            -days 2 -extfile assinante.ext -out vencido.pem && cat vencido.pem ac.pem >vencida.pem) >>"$tmp/openssl.log" 2>&1 &&
        clone_lancavel "$tmp/vencido" &&
        ! TROCALETRA_CERTIFICADO=$tmp/vencida.pem TROCALETRA_CHAVE_CERTIFICADO=$tmp/vencido.key \
            "$tmp/vencido/packaging/lancamento.sh" "$tmp/vencido-lancamento" >"$tmp/vencido.log" 2>&1 &&
        ! tail -n 1 "$tmp/vencido.log" | grep -q 'signed'
}

confere "a test certificate authority and its code-signing certificate are made" autoridade
confere "a test time-stamping authority listens on 127.0.0.1" carimba
confere "the release is built with the test key and certificate" constroi
confere "SHA256SUMS names every release file, the static programs and the RPM among them" somas_nomeiam_tudo
confere "every file matches its sum" somas_conferem
confere "gpg --verify SHA256SUMS.asc SHA256SUMS accepts the signature" gpg_aceita "$lancamento/SHA256SUMS"
# A tampered file fails its check; a file that is not there is no tampered file.
falha_adulterado() {
    local copia
    copia=$(adulterado "$2") || return 1
    ! "$1" "$copia"
}

confere "a tampered SHA256SUMS fails gpg --verify" falha_adulterado gpg_aceita "$lancamento/SHA256SUMS"
confere "the .msi verifies against the test authority" authenticode_aceita "$lancamento/trocaletra-$versao-win64.msi"
confere "a tampered .msi fails" falha_adulterado authenticode_aceita "$lancamento/trocaletra-$versao-win64.msi"
confere "the zip's program verifies against the test authority" eval 'programa_do_zip && authenticode_aceita "$tmp/trocaletra.exe"'
confere "a tampered program fails" falha_adulterado authenticode_aceita "$tmp/trocaletra.exe"
confere "the RPM's signature checks with the test key" rpm_aceita "$(echo "$lancamento"/trocaletra-"$versao"-1.*.rpm)"
confere "a tampered RPM fails" falha_adulterado rpm_aceita "$(echo "$lancamento"/trocaletra-"$versao"-1.*.rpm)"
confere "rpmlint finds no error in the RPM" rpmlint_sem_erro
confere "the RPM installs into an RPM root and its program runs there" rpm_instala_e_roda
confere "the RPM's program is hardened as the .deb's" endurecido_como_o_arquivo "$tmp/raiz-rpm/usr/bin/trocaletra"
confere "the release's last line says what was signed" ultima_linha_diz_assinado
confere "a user checks SHA256SUMS with the key and fingerprint the release carries" usuario_confere_com_a_chave
confere "a key other than the project's (packaging/chave-publica.asc) is refused" chave_alheia_recusada
confere "the time-stamped .msi verifies past its certificate's end; the same signature unstamped does not" \
    carimbo_sobrevive
confere "a commit whose CHANGELOG begins \"Unreleased\" is refused" \
    nao_lancamento_recusado sem-versao clone_com sem-versao "sed -i 1s/.*/Unreleased/ CHANGELOG"
confere "a Debian changelog of another version is refused" \
    nao_lancamento_recusado debian clone_com debian "sed -i '1s/-1)/-2)/' packaging/debian/changelog"
confere "a Debian changelog of another day is refused" \
    nao_lancamento_recusado dia clone_com dia "sed -i '0,/ +0000/s/00:00:00 +0000/00:00:00 +0100/' packaging/debian/changelog"
confere "presets of another date are refused" \
    nao_lancamento_recusado presets clone_com presets "sed -i 's/\"SOURCE_DATE_EPOCH\": \"[0-9]*/&1/' CMakePresets.json"
confere "a commit after the one the tag names is refused" nao_lancamento_recusado depois tag_noutro_commit depois
confere "a folder of someone else's, the checkout and its parent are refused and kept" pastas_alheias_ficam
confere "a Windows build that fails fails the release, with no .msi or .zip" windows_quebrado_falha
confere "a certificate that has expired fails the release" certificado_vencido_falha

resume lancamento
