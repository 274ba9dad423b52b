#!/bin/bash
# Times trocaletra next to `LC_ALL=C tr` with the same byte mapping, and next to `cat`,
# on a generated Latin-1 Portuguese-like text; then its peak memory and its start-up.
# The builds of the program are timed: the Release build (build-bench/), and the program
# of the .deb, built as Debian builds it (cmake --workflow --preset deb, in build/, with
# DEB_BUILD_OPTIONS=nocheck: the package's tests do not change its program), which is
# what a user of the package runs; on x86_64, the static program and the RPM's too, as
# the release builds them (packaging/estatico.sh, packaging/rpm.sh).
#
#   bench/bench.sh [MIB [ROUNDS]]      defaults: 256 MiB, 7 rounds
#
# Runs alternate, round by round, so that a busy machine slows all of them alike; the
# ratios are taken within each round. The floor, bench/copia.cpp, makes the same reads
# and writes a character at a time, with no work per byte. The files go to $TMPDIR
# (default /tmp): TMPDIR=/dev/shm keeps the disk out of the figures.
#
# Needs bash, coreutils, mawk or gawk, cmake, g++, /usr/bin/time (Debian package `time`),
# what the .deb is built with (dpkg-dev, debhelper) and, on x86_64, rpm. Run from a terminal, the program
# clears it at every start, as it always does: the figures are printed at the end.
set -euo pipefail
export LC_ALL=C

mib=${1:-256}
rodadas=${2:-7}
raiz=$(cd "$(dirname "$0")/.." && pwd)
construcao=$raiz/build-bench
prog=$construcao/trocaletra

[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

echo "building $prog (Release)" >&2
cmake -S "$raiz" -B "$construcao" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$construcao" --target trocaletra >/dev/null
copia=$construcao/copia
c++ -O2 -o "$copia" "$raiz/bench/copia.cpp"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

echo "building the .deb (cmake --workflow --preset deb)" >&2
(cd "$raiz" && DEB_BUILD_OPTIONS=nocheck cmake --workflow --preset deb >/dev/null)
deb=$(ls "$raiz"/build/trocaletra_*_"$(dpkg --print-architecture)".deb)
dpkg-deb -x "$deb" "$tmp/deb"
prog_deb=$tmp/deb/usr/bin/trocaletra
# On x86_64, where the release makes them, the static program and the RPM's too, each
# built as the release builds it.
outros=$([ "$(uname -m)" = x86_64 ] && echo sim || echo)
if [ -n "$outros" ]; then
    echo "building the static program (packaging/estatico.sh x86_64)" >&2
    "$raiz/packaging/estatico.sh" x86_64 "$tmp/estatico" >/dev/null
    tar -xzf "$tmp"/estatico/trocaletra-*-linux-x86_64.tar.gz -C "$tmp/estatico"
    prog_estatico=$(echo "$tmp"/estatico/trocaletra-*-linux-x86_64/bin/trocaletra)
    echo "building the RPM (packaging/rpm.sh)" >&2
    mkdir "$tmp/rpm"
    fonte=$("$raiz/packaging/fonte.sh" "$tmp/rpm")
    "$raiz/packaging/rpm.sh" "$fonte" "$tmp/rpm" >/dev/null
    mkdir "$tmp/rpm/raiz"
    rpm --root "$tmp/rpm/raiz" --initdb
    rpm --root "$tmp/rpm/raiz" -i --nodeps --nosignature "$tmp"/rpm/trocaletra-*.rpm
    prog_rpm=$tmp/rpm/raiz/usr/bin/trocaletra
fi

# A few thousand lines of words, accents (Latin-1 octal escapes), capitals, digits and
# punctuation from a fixed seed, repeated up to the size asked for.
gera_texto() {
    awk -v limite="$1" 'BEGIN {
        srand(2026)
        n = split("a\347\343o cora\347\343o n\343o \351 est\341 voc\352 tamb\351m \355ndice " \
                  "\363timo Concei\347\343o Jo\343o In\352s p\343o caf\351 av\363 \340 l\341 " \
                  "tr\352s sa\372de m\343e irm\343 li\347\365es \372ltimo ma\347\343 " \
                  "carta amiga casa rio mar tempo cidade Lisboa Portugal de que o a e um " \
                  "uma para com por mais como quando sempre muito bem at\351 breve", w, " ")
        linha = ""; total = 0
        while (total < limite) {
            p = w[int(rand() * n) + 1]
            if (rand() < 0.08) p = toupper(substr(p, 1, 1)) substr(p, 2)
            if (rand() < 0.02) p = int(rand() * 2100)
            r = rand()
            linha = linha p (r < 0.08 ? ", " : r < 0.12 ? ". " : r < 0.13 ? "; " : r < 0.14 ? "! " : " ")
            if (length(linha) > 60 + rand() * 15) {
                sub(/ $/, "", linha)
                print linha
                total += length(linha) + 1
                if (rand() < 0.1) { print ""; total++ }
                linha = ""
            }
        }
    }'
}

gera_texto 4194304 > "$tmp/bloco"
: > "$tmp/grande"
while [ "$(stat -c %s "$tmp/grande")" -lt $((mib * 1048576)) ]; do
    cat "$tmp/bloco" >> "$tmp/grande"
done
truncate -s $((mib * 1048576)) "$tmp/grande"
head -c 1024 "$tmp/grande" > "$tmp/pequeno"
tr -d '\n' < "$tmp/bloco" > "$tmp/linha"
truncate -s 100000 "$tmp/linha"
: > "$tmp/vazio"

# The tr mapping is read back from the program itself: all 256 byte values enciphered once.
octal() { od -An -v -to1 | tr -s ' \n' '  ' | sed 's/ *$//; s/^ *//; s/ /\\/g; s/^/\\/'; }
awk 'BEGIN { for (i = 0; i < 256; i++) printf "%c", i }' > "$tmp/bytes"
"$prog" CIFRA "$tmp/bytes" "$tmp/bytes.cif"
[ "$(stat -c %s "$tmp/bytes.cif")" -eq 256 ] || { echo "bench: the mapping is not 256 bytes" >&2; exit 1; }
de=$(octal < "$tmp/bytes")
para=$(octal < "$tmp/bytes.cif")

"$prog" CIFRA "$tmp/grande" "$tmp/prog.cif"
tr "$de" "$para" < "$tmp/grande" > "$tmp/tr.cif"
cmp -s "$tmp/prog.cif" "$tmp/tr.cif" || { echo "bench: tr and trocaletra disagree" >&2; exit 1; }
for outro in "$prog_deb" ${outros:+"$prog_estatico" "$prog_rpm"}; do
    "$outro" CIFRA "$tmp/grande" "$tmp/outro.cif"
    cmp -s "$tmp/prog.cif" "$tmp/outro.cif" || { echo "bench: $outro and the Release build disagree" >&2; exit 1; }
done
mv "$tmp/prog.cif" "$tmp/grande.cif"

# Microseconds of wall time that one command takes.
mede() {
    local t0=${EPOCHREALTIME/./}
    "$@"
    local t1=${EPOCHREALTIME/./}
    echo $((t1 - t0))
}
cifra() { "$prog" CIFRA "$tmp/grande" "$tmp/saida"; }
decifra() { "$prog" DECIFRA "$tmp/grande.cif" "$tmp/saida"; }
com_tr() { tr "$de" "$para" < "$tmp/grande" > "$tmp/saida"; }
com_cat() { cat "$tmp/grande" > "$tmp/saida"; }
com_copia() { "$copia" "$tmp/grande" "$tmp/saida"; }
cifra_deb() { "$prog_deb" CIFRA "$tmp/grande" "$tmp/saida"; }
decifra_deb() { "$prog_deb" DECIFRA "$tmp/grande.cif" "$tmp/saida"; }
# A whole file written to a terminal, as a user who forgets the output's name does: the
# pseudo-terminal that script(1) makes, whose other side it copies to /dev/null.
no_terminal() { script -qec "$1" /dev/null > /dev/null; }
cifra_tty() { no_terminal "'$prog_deb' CIFRA '$tmp/grande' /dev/stdout"; }
cat_tty() { no_terminal "cat '$tmp/grande'"; }

cifra_estatico() { "$prog_estatico" CIFRA "$tmp/grande" "$tmp/saida"; }
decifra_estatico() { "$prog_estatico" DECIFRA "$tmp/grande.cif" "$tmp/saida"; }
cifra_rpm() { "$prog_rpm" CIFRA "$tmp/grande" "$tmp/saida"; }
decifra_rpm() { "$prog_rpm" DECIFRA "$tmp/grande.cif" "$tmp/saida"; }

# The columns of the times file, in this order. Every other round runs them backwards,
# so that none is always the one that follows another.
comandos=(cifra decifra com_tr com_cat com_copia cifra_deb decifra_deb cifra_tty cat_tty)
[ -z "$outros" ] || comandos+=(cifra_estatico decifra_estatico cifra_rpm decifra_rpm)
echo "timing $rodadas rounds on $mib MiB" >&2
: > "$tmp/tempos"
for ((r = 0; r < rodadas; r++)); do
    tempos=()
    for ((i = 0; i < ${#comandos[@]}; i++)); do
        j=$((r % 2 ? ${#comandos[@]} - 1 - i : i))
        tempos[j]=$(mede "${comandos[j]}")
    done
    echo "${tempos[*]}" >> "$tmp/tempos"
done

# Start-up: an empty input, many runs in a row, alternating in batches.
partida() { for ((i = 0; i < 100; i++)); do "$prog" CIFRA "$tmp/vazio" "$tmp/saida"; done; }
partida_tr() { for ((i = 0; i < 100; i++)); do tr "$de" "$para" < "$tmp/vazio" > "$tmp/saida"; done; }
: > "$tmp/partidas"
for ((r = 0; r < 5; r++)); do
    echo "$(mede partida) $(mede partida_tr)" >> "$tmp/partidas"
done

# Peak resident memory in KiB, the median of five runs.
pico() {
    for ((i = 0; i < 5; i++)); do
        /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1
    done | sort -n | sed -n 3p
}

mediana() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
coluna() { awk -v c="$1" '{ print $c }' "$2"; }
razoes() { awk -v a="$1" -v b="$2" '{ print $a / $b }' "$3" | sort -n | awk '
    { v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                         printf "%.2f (%.2f-%.2f)", m, v[1], v[NR] }'; }
segundos() { awk -v us="$1" 'BEGIN { printf "%.3f s", us / 1e6 }'; }

echo
echo "trocaletra benchmark: $mib MiB, $rodadas rounds, $(nproc) cores, $(uname -sm)"
echo
linha() { printf '%-28s %12s %24s %24s %24s %24s\n' "$@"; }
linha "" "median" "ratio to Release (min-max)" "ratio to copy (min-max)" "ratio to tr (min-max)" "ratio to cat (min-max)"
linha "trocaletra CIFRA (Release)" "$(segundos "$(coluna 1 "$tmp/tempos" | mediana)")" "" \
    "$(razoes 1 5 "$tmp/tempos")" "$(razoes 1 3 "$tmp/tempos")" "$(razoes 1 4 "$tmp/tempos")"
linha "trocaletra CIFRA (.deb)" "$(segundos "$(coluna 6 "$tmp/tempos" | mediana)")" \
    "$(razoes 6 1 "$tmp/tempos")" "$(razoes 6 5 "$tmp/tempos")" "$(razoes 6 3 "$tmp/tempos")" "$(razoes 6 4 "$tmp/tempos")"
linha "trocaletra DECIFRA (Release)" "$(segundos "$(coluna 2 "$tmp/tempos" | mediana)")" "" \
    "$(razoes 2 5 "$tmp/tempos")" "$(razoes 2 3 "$tmp/tempos")" "$(razoes 2 4 "$tmp/tempos")"
linha "trocaletra DECIFRA (.deb)" "$(segundos "$(coluna 7 "$tmp/tempos" | mediana)")" \
    "$(razoes 7 2 "$tmp/tempos")" "$(razoes 7 5 "$tmp/tempos")" "$(razoes 7 3 "$tmp/tempos")" "$(razoes 7 4 "$tmp/tempos")"
if [ -n "$outros" ]; then
    for rotulo in "CIFRA (static) 10 1" "DECIFRA (static) 11 2" "CIFRA (RPM) 12 1" "DECIFRA (RPM) 13 2"; do
        read -r comando construcao c r <<<"$rotulo"
        linha "trocaletra $comando $construcao" "$(segundos "$(coluna "$c" "$tmp/tempos" | mediana)")" \
            "$(razoes "$c" "$r" "$tmp/tempos")" "$(razoes "$c" 5 "$tmp/tempos")" "$(razoes "$c" 3 "$tmp/tempos")" \
            "$(razoes "$c" 4 "$tmp/tempos")"
    done
fi
linha "LC_ALL=C tr" "$(segundos "$(coluna 3 "$tmp/tempos" | mediana)")"
linha "cat" "$(segundos "$(coluna 4 "$tmp/tempos" | mediana)")"
linha "getc/putc copy (floor)" "$(segundos "$(coluna 5 "$tmp/tempos" | mediana)")" "" "" \
    "$(razoes 5 3 "$tmp/tempos")" "$(razoes 5 4 "$tmp/tempos")"
echo
printf 'to a terminal: CIFRA (.deb) %s, cat %s, ratio %s\n' "$(segundos "$(coluna 8 "$tmp/tempos" | mediana)")" \
    "$(segundos "$(coluna 9 "$tmp/tempos" | mediana)")" "$(razoes 8 9 "$tmp/tempos")"
echo
awk '{ print $1 / 100, $2 / 100, $1 / $2 }' "$tmp/partidas" > "$tmp/partida"
printf 'start-up, empty input: trocaletra %s us, tr %s us, ratio %s\n' \
    "$(coluna 1 "$tmp/partida" | mediana)" "$(coluna 2 "$tmp/partida" | mediana)" "$(razoes 1 2 "$tmp/partidas")"
echo
printf 'peak memory (KiB):  1 KiB input %s   %s MiB input %s   one 100 KB line %s   (tr on %s MiB: %s)\n' \
    "$(pico "$prog" CIFRA "$tmp/pequeno" "$tmp/saida")" "$mib" \
    "$(pico "$prog" CIFRA "$tmp/grande" "$tmp/saida")" \
    "$(pico "$prog" CIFRA "$tmp/linha" "$tmp/saida")" "$mib" \
    "$(pico tr "$de" "$para" < "$tmp/grande")"
printf 'peak memory DECIFRA (KiB):  1 KiB %s   %s MiB %s\n' \
    "$(pico "$prog" DECIFRA "$tmp/pequeno" "$tmp/saida")" "$mib" \
    "$(pico "$prog" DECIFRA "$tmp/grande.cif" "$tmp/saida")"
