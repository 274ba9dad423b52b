#!/bin/bash
# Tries build-windows/trocaletra-VERSION-win64.msi as a Windows user and an administrator
# would meet it, under Wine, in a Wine prefix of its own: a silent install, the files in
# Program Files, the folder once in the system PATH, the entry in Add/Remove Programs,
# the Start menu shortcut, the program run by name from another folder; upgrades from an
# older version and from another build of this one, a refused downgrade; a folder of the
# user's choosing kept by an upgrade; PATH left byte for byte as it was found, whatever
# it held; silent uninstalls that leave nothing behind; and two builds of one package
# that give the same bytes.
#
# Needs wine64, msitools, wixl and faketime, cmake and g++-mingw-w64-x86-64, and the msi
# workflow run first (the packages made here take its program and custom-action DLL).
set -uo pipefail
cd "$(dirname "$0")/../.."

wine=${WINE:-/usr/lib/wine/wine64}
msi=$(echo build-windows/trocaletra-*-win64.msi)
versao=${msi##*/trocaletra-}
versao=${versao%-win64.msi}
tmp=$(mktemp -d)
prefixo=$tmp/prefixo
export LC_ALL=C.UTF-8
# Wine as the end-to-end tests run it, in a prefix of this script's own.
vinho() { tests/wine.sh "$wine" "$prefixo" "$@"; }
limpa() {
    vinho --encerra
    rm -rf "$tmp"
}
trap limpa EXIT

source packaging/confere.bash

# Builds a package of version $1 from program $2 into folder $3, under umask $4.
empacota() (
    umask "${4:-022}"
    mkdir -p "$3" &&
        SOURCE_DATE_EPOCH=1797926400 cmake -DVERSAO="$1" -DEXE="$2" -DDLL=build-windows/caminho.dll \
            -DSAIDA="$3/trocaletra-$1-win64.msi" -P packaging/windows/msi.cmake >"$3/msi.log" 2>&1
)

exe=build-windows/trocaletra.exe
# An older version of the same package, and another build of this version: its program
# has one byte more at the end, which Windows does not load.
empacota 0.9.0 "$exe" "$tmp/velho" || exit 1
velho=$tmp/velho/trocaletra-0.9.0-win64.msi
cp "$exe" "$tmp/trocaletra.exe" && printf '\0' >>"$tmp/trocaletra.exe"
empacota "$versao" "$tmp/trocaletra.exe" "$tmp/refeito" || exit 1
refeito=$tmp/refeito/trocaletra-$versao-win64.msi

# This package with one more step, at the end of the install, that fails when FALHA is
# set: AdicionaAoCaminho run without a folder.
falha=$tmp/falha.msi
cp "$msi" "$falha" &&
    msibuild "$falha" \
        -q "INSERT INTO \`CustomAction\` (\`Action\`, \`Type\`, \`Source\`, \`Target\`) VALUES ('Falha', 3073, 'Caminho', 'AdicionaAoCaminho')" \
        -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Condition\`, \`Sequence\`) VALUES ('Falha', 'FALHA', 6500)" ||
    exit 1

vinho --inicia || exit 1
c=$prefixo/drive_c
padrao='C:\Program Files\trocaletra'
proprio='C:\Meus Programas\Ação Cifra'

# A Windows folder name as a path here.
unix() {
    local p=${1#C:\\}
    echo "$c/${p//\\//}"
}

instala() { vinho msiexec /i "$@" /qn </dev/null; }
desinstala() { vinho msiexec /x "$1" /qn </dev/null; }

# A registry key and what is under it, as reg export writes it, in UTF-8, one value a
# line (reg query writes the console's code page, which has no "ã").
exporta() {
    vinho reg export "$1" "Z:${tmp//\//\\}\\exportado.reg" /y </dev/null >/dev/null 2>&1 &&
        iconv -f UTF-16 -t UTF-8 "$tmp/exportado.reg" | tr -d '\r' | sed -e ':a' -e '/\\$/{N;s/\\\n *//;ba' -e '}'
}

ambiente='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
# The system PATH exactly as it is stored (REG_EXPAND_SZ, which reg export writes as the
# hex of its UTF-16 units), and one entry a line.
caminho_bruto() {
    local hex
    hex=$(exporta "$ambiente" | sed -n 's/^"path"=hex(2)://Ip' | tr -d ',')
    printf '%b' "$(sed 's/../\\x&/g' <<<"$hex")" | iconv -f UTF-16LE -t UTF-8 | tr -d '\0'
}
caminho() { caminho_bruto | tr ';' '\n'; }
poe_caminho() { vinho reg add "$ambiente" /v PATH /t REG_EXPAND_SZ /d "$1" /f </dev/null >/dev/null; }
caminho_e() {
    [ "$(caminho_bruto)" = "$1" ] || { printf 'PATH is  %s\nnot      %s\n' "$(caminho_bruto)" "$1"; return 1; }
}

# How many PATH entries name folder $1, with or without a trailing backslash, in any case.
vezes_no_caminho() {
    caminho | grep -ciFx -e "$1" -e "$1\\"
}

# Each product in Add/Remove Programs named trocaletra: version|publisher|location.
registros() {
    exporta 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' | sed 's/\\\\/\\/g' |
        awk -F'"="' '/^\[/ { if (nome == "trocaletra") print versao "|" editor "|" local; nome = versao = editor = local = "" }
             { sub(/"$/, "", $2) }
             $1 == "\"DisplayName" { nome = $2 }
             $1 == "\"DisplayVersion" { versao = $2 }
             $1 == "\"Publisher" { editor = $2 }
             $1 == "\"InstallLocation" { local = $2 }
             END { if (nome == "trocaletra") print versao "|" editor "|" local }'
}

# registrado_como VERSION [FOLDER]
registrado_como() {
    [ "$(registros)" = "$1|The trocaletra developers|${2:-$padrao}\\" ] || { registros; return 1; }
}

# arquivos_instalados [FOLDER [PROGRAM]]
arquivos_instalados() {
    local pasta
    pasta=$(unix "${1:-$padrao}")
    cmp "$pasta/trocaletra.exe" "${2:-$exe}" && cmp "$pasta/LEIAME.txt" packaging/windows/LEIAME.txt
}

# cmd finds trocaletra through PATH from C:\windows and enciphers a file elsewhere.
achado_pelo_caminho() {
    printf 'Carta\n' >"$tmp/carta.txt"
    vinho cmd /c "cd /d C:\\windows && trocaletra CIFRA Z:${tmp//\//\\}\\carta.txt Z:${tmp//\//\\}\\carta.cif" </dev/null &&
        [ "$(cat "$tmp/carta.cif")" = $'eqkzq\r' ]
}

# The shortcut, in the Start menu of all users (Windows) or of this user (where Wine
# puts a per-machine package's shortcuts).
nome_atalho='trocaletra (prompt de comando).lnk'
atalho() {
    find "$c/ProgramData/Microsoft/Windows/Start Menu/Programs" \
        "$c"/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs -name "$nome_atalho" 2>/dev/null
}

# The arguments that shortcut $1 gives its target: the UTF-16 string, after its count of
# units, that starts with "/k " (Wine counts the NUL at its end too).
argumentos_do_atalho() {
    local hex antes n
    hex=$(od -An -tx1 -v "$1" | tr -d ' \n')
    antes=${hex%%2f006b002000*}
    [ "${#antes}" -lt "${#hex}" ] && [ $((${#antes} % 2)) = 0 ] || return 1
    n=$((16#${antes: -2}${antes: -4:2}))
    printf '%b' "$(sed 's/../\\x&/g' <<<"${hex:${#antes}:$((n * 4))}")" | iconv -f UTF-16LE -t UTF-8 | tr -d "\0"
}

# The shortcut starts the 64-bit cmd, which runs the program in folder $1 in the user's
# Documents folder.
atalho_aponta() {
    local lnk argumentos esperado
    lnk=$(atalho)
    [ -n "$lnk" ] || { echo "no shortcut"; return 1; }
    strings "$lnk" | grep -qixF 'C:\windows\system32\cmd.exe' || { strings "$lnk"; return 1; }
    esperado="/k cd /d \"%USERPROFILE%\\Documents\" & \"${1:-$padrao}\\trocaletra.exe\""
    argumentos=$(argumentos_do_atalho "$lnk")
    [ "$argumentos" = "$esperado" ] || { printf 'arguments %s\nnot       %s\n' "$argumentos" "$esperado"; return 1; }
}

# What the shortcut has cmd run, put in a batch file, shows the usage text in Documents.
atalho_mostra_o_uso() {
    local argumentos
    argumentos=$(argumentos_do_atalho "$(atalho)") || return 1
    printf '%s\r\ncd\r\n' "${argumentos#/k }" >"$tmp/atalho.bat"
    vinho cmd /c "Z:${tmp//\//\\}\\atalho.bat" </dev/null 2>&1 | tr -d '\r' >"$tmp/atalho.txt"
    grep -q '^Utilizacao: ' "$tmp/atalho.txt" && grep -qx 'C:\\users\\[^\\]*\\Documents' "$tmp/atalho.txt" ||
        { cat "$tmp/atalho.txt"; return 1; }
}

# nada_fica [PATH]: no folder, file, shortcut, registration, product key or PATH entry is
# left, and PATH is the one given.
nada_fica() {
    [ ! -e "$(unix "$padrao")" ] && [ ! -e "$(unix "$proprio")" ] && [ -z "$(atalho)" ] && [ -z "$(registros)" ] &&
        [ "$(vezes_no_caminho "$padrao")" = 0 ] && [ "$(vezes_no_caminho "$proprio")" = 0 ] &&
        ! exporta 'HKLM\Software\trocaletra' >/dev/null &&
        { [ $# = 0 ] || caminho_e "$1"; }
}

codigo_do_produto() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }

inicial=$(caminho_bruto)

confere "silent install" instala "$msi"
confere "trocaletra.exe and LEIAME.txt in Program Files\\trocaletra" arquivos_instalados
confere "the folder once in the system PATH, at its end" caminho_e "$inicial;$padrao"
confere "registered with its name, version $versao, publisher and location" registrado_como "$versao"
confere "cmd runs trocaletra by name from another folder" achado_pelo_caminho
confere "the Start menu shortcut: cmd, the program, the Documents folder" atalho_aponta
confere "what the shortcut runs shows the usage text in Documents" atalho_mostra_o_uso
confere "silent uninstall" desinstala "$msi"
confere "nothing is left: files, shortcut, PATH entry, registration" nada_fica "$inicial"

confere "the older package installs" instala "$velho"
confere "registered as 0.9.0" registrado_como 0.9.0
confere "upgrade to $versao" instala "$msi"
confere "one registration, of $versao" registrado_como "$versao"
confere "the folder still once in the system PATH" caminho_e "$inicial;$padrao"
confere "the new program in place" arquivos_instalados
confere "the downgrade to 0.9.0 is refused" eval '! instala "$velho"'
confere "still one registration, of $versao, and the new program" eval 'registrado_como "$versao" && arquivos_instalados'

confere "another build of $versao has another product code" \
    eval '[ "$(codigo_do_produto "$refeito")" != "$(codigo_do_produto "$msi")" ]'
confere "another build of $versao installs over this one" instala "$refeito"
confere "one registration, and the other build's program" \
    eval 'registrado_como "$versao" && arquivos_instalados "$padrao" "$tmp/trocaletra.exe"'
confere "this build installs over the other again" instala "$msi"
confere "one registration, this build's program, the folder once in PATH" \
    eval 'registrado_como "$versao" && arquivos_instalados && caminho_e "$inicial;$padrao"'
confere "silent uninstall" desinstala "$msi"
confere "nothing is left" nada_fica "$inicial"

confere "the older package installs in a folder with blanks and accents" instala "$velho" "INSTALLDIR=$proprio"
confere "its files there, its folder in PATH, its location registered" \
    eval 'arquivos_instalados "$proprio" && caminho_e "$inicial;$proprio" && registrado_como 0.9.0 "$proprio"'
confere "upgrade to $versao, no folder given" instala "$msi"
confere "the new program in that same folder, and none in Program Files" \
    eval 'arquivos_instalados "$proprio" && [ ! -e "$(unix "$padrao")" ]'
confere "PATH names that folder once and no other; registered there" \
    eval 'caminho_e "$inicial;$proprio" && registrado_como "$versao" "$proprio"'
confere "the shortcut runs the program in that folder" atalho_aponta "$proprio"
# Wine's msiexec /f fails; these properties are the repair it stands for.
rm "$(unix "$proprio")/LEIAME.txt"
confere "a repair puts a lost file back in that folder" \
    eval 'instala "$msi" REINSTALL=ALL REINSTALLMODE=omus && arquivos_instalados "$proprio" &&
          [ ! -e "$(unix "$padrao")" ] && caminho_e "$inicial;$proprio"'
confere "silent uninstall" desinstala "$msi"
confere "nothing is left, in either folder" nada_fica "$inicial"

confere "an install that fails at its end is refused" eval '! instala "$falha" FALHA=1'
confere "its rollback leaves nothing, and PATH as it was" nada_fica "$inicial"

# PATH as the user left it, and again after one install and uninstall: the same bytes,
# whether it ends in a separator, already names the folder in some spelling, or not.
for antes in "$inicial" "$inicial;" "$inicial;$padrao\\" "c:\\program files\\TROCALETRA;$inicial" \
    "%ProgramFiles%\\trocaletra;$inicial"; do
    poe_caminho "$antes"
    instala "$msi" && [ "$(vezes_no_caminho "$padrao")$(vezes_no_caminho '%ProgramFiles%\trocaletra')" != 00 ]
    desinstala "$msi"
    confere "PATH \"$antes\" is left as it was" caminho_e "$antes"
done
poe_caminho "$inicial"
ciclos() {
    local i
    for i in 1 2 3 4 5; do
        instala "$msi" && caminho_e "$inicial;$padrao" && desinstala "$msi" && caminho_e "$inicial" || return 1
    done
}
confere "five installs and uninstalls leave PATH as it was" ciclos
confere "entries added after the install stay, before or after the product's" \
    eval 'instala "$msi" && poe_caminho "C:\\Antes;$(caminho_bruto);C:\\Depois" && desinstala "$msi" &&
          caminho_e "C:\\Antes;$inicial;C:\\Depois"'
poe_caminho "$inicial"

# Two builds of this package, seconds apart, in other folders and under another umask.
empacota "$versao" "$exe" "$tmp/de-novo" 077
confere "another build of this package gives the same bytes" \
    cmp "$tmp/de-novo/trocaletra-$versao-win64.msi" "$msi"

resume msi
