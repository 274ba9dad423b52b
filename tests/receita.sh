#!/bin/bash
# The README's Linux conversion recipe, as the README writes it, on a letter typed as a
# phone or Word types it (curly quotes, a dash, the euro): the whole letter comes back,
# folded and lower-cased as the program folds it.
#   tests/receita.sh PROGRAM
set -euo pipefail
programa=$(realpath "$1")
readme=$(dirname "$0")/../README.md
receita=$(awk '/^No Linux:/ { achou = 1; next } achou && /^```/ { if (dentro) exit; dentro = 1; next } dentro { print }' "$readme")
[ -n "$receita" ] || { echo "receita.sh: no Linux recipe in README.md" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/bin"
ln -s "$programa" "$tmp/bin/trocaletra"
printf '\342\200\234Querida Concei\303\247\303\243o\342\200\235, at\303\251 breve!\nCustou 20 \342\202\254 \342\200\224 s\303\263 isso\342\200\246\n\303\232ltima linha.\n' \
    >"$tmp/carta-utf8.txt"
printf '\342\200\234querida conceicao\342\200\235, ate breve!\ncustou 20 \342\202\254 \342\200\224 so isso\342\200\246\n\303\232ltima linha.\n' \
    >"$tmp/esperado"
(cd "$tmp" && PATH=$tmp/bin:$PATH bash -c "$receita") || { echo "receita.sh: the recipe failed" >&2; exit 1; }
cmp "$tmp/esperado" "$tmp/carta-utf8.dec" || { echo "receita.sh: the letter did not come back whole" >&2; exit 1; }
echo "receita.sh: the README's recipe gives the whole letter back"
