#!/bin/bash
# Runs the package's own tests (packaging/debian/tests) with autopkgtest's null runner,
# on this machine, as Debian's CI would: against the packages that the deb workflow
# built every test must pass; against the same package with a broken program, one that
# writes nothing and exits 0, every test must fail. The package is removed afterwards.
#
# Needs root, autopkgtest, and cmake --workflow --preset deb run first.
set -uo pipefail
cd "$(dirname "$0")/.." || exit

arquitetura=$(dpkg --print-architecture)
changes=$(echo build/trocaletra_*_"$arquitetura".changes)
dsc=$(echo build/trocaletra_*.dsc)
deb=$(echo build/trocaletra_*_"$arquitetura".deb)
tmp=$(mktemp -d)
limpa() {
    dpkg --purge trocaletra >/dev/null 2>&1
    rm -rf "$tmp"
}
trap limpa EXIT

source packaging/confere.bash

# Runs autopkgtest on PACKAGES into $tmp/NAME, and prints each test with its verdict.
veredictos() {
    local nome=$1
    shift
    autopkgtest -o "$tmp/$nome" "$@" -- null >"$tmp/$nome.log" 2>&1
    awk '{ print $1, $2 }' "$tmp/$nome/summary" | xargs
}

todos_passam() {
    local v
    v=$(veredictos bom "$changes")
    [ "$v" = "smoke PASS ponta-a-ponta PASS" ] || { echo "$v"; tail -n 30 "$tmp/bom.log"; return 1; }
}

todos_falham_com_um_programa_quebrado() {
    local v
    dpkg-deb -R "$deb" "$tmp/desfeito" || return 1
    printf '#!/bin/sh\nexit 0\n' >"$tmp/desfeito/usr/bin/trocaletra"
    dpkg-deb -b "$tmp/desfeito" "$tmp/trocaletra_quebrado.deb" >/dev/null || return 1
    v=$(veredictos quebrado "$dsc" "$tmp/trocaletra_quebrado.deb")
    [ "$v" = "smoke FAIL ponta-a-ponta FAIL" ] || { echo "$v"; return 1; }
}

confere "autopkgtest: every test passes against the package" todos_passam
confere "autopkgtest: every test fails against a program that writes nothing" \
    todos_falham_com_um_programa_quebrado

resume autopkgtest
