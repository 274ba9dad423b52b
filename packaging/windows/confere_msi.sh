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
cd "$(dirname "$0")/../.." || exit
raiz=$PWD

wine=${WINE:-/usr/lib/wine/wine64}
msi=$(echo build-windows/trocaletra-*-win64.msi)
versao=${msi##*/trocaletra-}
versao=${versao%-win64.msi}
tmp=$(mktemp -d)
prefixo=$tmp/prefixo
export LC_ALL=C.UTF-8
# Wine as the end-to-end tests run it, in a prefix of this script's own.
vinho() { "$raiz/tests/wine.sh" "$wine" "$prefixo" "$@"; }
limpa() {
    vinho --encerra
    rm -rf "$tmp"
}
trap limpa EXIT

source packaging/confere.bash
source packaging/versao.bash
# The date the msi preset builds with.
data=$(epoca_dos_presets)

# Builds a package of version $1 from program $2 into folder $3, under umask $4.
empacota() (
    umask "${4:-022}"
    mkdir -p "$3" &&
        SOURCE_DATE_EPOCH=$data cmake -DVERSAO="$1" -DEXE="$2" -DDLL=build-windows/caminho.dll \
            -DICONE=build-windows/trocaletra.ico -DPROMPT=build-windows/trocaletra-prompt.exe \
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

mkdir "$tmp/recusas"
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
# PATH, or "-" when there is none.
caminho_atual() {
    if exporta "$ambiente" | grep -qi '^"path"='; then caminho_bruto; else echo -; fi
}
# Sets PATH, byte for byte, through a .reg file: a command line would be too short for a
# PATH near its limit, and reg add reads quotes in it as its own.
poe_caminho() {
    if [ "$1" = - ]; then
        vinho reg delete "$ambiente" /v PATH /f </dev/null >/dev/null 2>&1
        return 0
    fi
    local hex
    hex=$(printf '%s' "$1" | iconv -f UTF-8 -t UTF-16LE | od -An -v -tx1 | tr -s ' \n' ',' | sed 's/^,//')
    printf 'Windows Registry Editor Version 5.00\r\n\r\n[%s]\r\n"Path"=hex(2):%s00,00\r\n' \
        "${ambiente/HKLM/HKEY_LOCAL_MACHINE}" "$hex" | iconv -f UTF-8 -t UTF-16 >"$tmp/caminho.reg" &&
        vinho reg import "Z:${tmp//\//\\}\\caminho.reg" </dev/null >/dev/null 2>&1
}
caminho_e() {
    [ "$(caminho_atual)" = "$1" ] || { printf 'PATH is  %s\nnot      %s\n' "$(caminho_atual)" "$1"; return 1; }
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

# The shortcut starts the prompt of the program's folder $1.
atalho_aponta() {
    local lnk
    lnk=$(atalho)
    [ -n "$lnk" ] || { echo "no shortcut"; return 1; }
    [ "$(wc -l <<<"$lnk")" = 1 ] || { echo "shortcuts: $lnk"; return 1; }
    # The target's path is kept in the ANSI code page, and as UTF-16 too.
    # iconv -c leaves out what is no text, and fails for it: its status says nothing here.
    { iconv -f CP1252 -t UTF-8 -c <"$lnk"; iconv -f UTF-16LE -t UTF-8 -c <"$lnk"
      tail -c +2 "$lnk" | iconv -f UTF-16LE -t UTF-8 -c; } >"$tmp/atalho.lnk.txt" 2>/dev/null
    grep -aqiF "${1:-$padrao}\\trocaletra-prompt.exe" "$tmp/atalho.lnk.txt" || { strings "$lnk"; return 1; }
}

pastas_do_usuario='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
perfil=$(vinho cmd /c 'echo %USERPROFILE%' </dev/null | tr -d '\r')

# The prompt shows the usage text in folder $1: cmd, given this script's streams, runs the
# program, then "cd", which writes the folder it is in, in Wine's ANSI code page.
atalho_abre_em() {
    printf 'cd\r\nexit\r\n' | vinho "${padrao}\\trocaletra-prompt.exe" 2>&1 | tr -d '\r' |
        iconv -f CP1252 -t UTF-8 >"$tmp/atalho.txt"
    # cmd shows its prompt, the folder and ">", before what cd writes.
    grep -q 'Utilizacao: ' "$tmp/atalho.txt" &&
        PASTA=$1 awk '{ p = ENVIRON["PASTA"]; if ($0 == p || substr($0, index($0, ">") + 1) == p) achou = 1 }
                      END { exit !achou }' "$tmp/atalho.txt" ||
        { cat "$tmp/atalho.txt"; echo "(not in $1)"; return 1; }
}

# The user's Documents folder as User Shell Folders names it ($1), or none; the folder
# Documents itself there ($2: sim) or not.
documentos() {
    local d
    d=$(unix "$perfil")/Documents
    if [ "$2" = sim ]; then
        [ -e "$d" ] || mv "$d.fora" "$d"
    else
        [ -e "$d.fora" ] || mv "$d" "$d.fora"
    fi
    vinho reg add "$pastas_do_usuario" /v Personal /t REG_EXPAND_SZ /d "$1" /f </dev/null >/dev/null
}

# nada_fica [PATH]: no folder, file, shortcut, registration, product key or PATH entry is
# left, and PATH is the one given.
nada_fica() {
    [ ! -e "$(unix "$padrao")" ] && [ ! -e "$(unix "$proprio")" ] && [ ! -e "$(unix 'C:\Meus Programas')" ] &&
        [ -z "$(atalho)" ] && [ -z "$(registros)" ] &&
        [ "$(vezes_no_caminho "$padrao")" = 0 ] && [ "$(vezes_no_caminho "$proprio")" = 0 ] &&
        ! exporta 'HKLM\Software\trocaletra' >/dev/null &&
        { [ $# = 0 ] || caminho_e "$1"; }
}

# No copy kept for a rollback is left once a run is over.
sem_copia() { ! exporta 'HKLM\Software\trocaletra\Desfazer' >/dev/null; }

codigo_do_produto() { msiinfo export "$1" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p'; }

inicial=$(caminho_bruto)

confere "silent install" instala "$msi"
confere "trocaletra.exe and LEIAME.txt in Program Files\\trocaletra" arquivos_instalados
confere "the folder once in the system PATH, at its end" caminho_e "$inicial;$padrao"
confere "registered with its name, version $versao, publisher and location" registrado_como "$versao"
confere "cmd runs trocaletra by name from another folder" achado_pelo_caminho
confere "the Start menu shortcut: the prompt of the program's folder" atalho_aponta
# The folder that the prompt opens in, for each Documents that the user may have.
# (A Greek name cannot be tried here: Wine's reg and cmd pass names through the ANSI code
# page. The prompt asks Windows for the folder in UTF-16, as any name is.)
mkdir -p "$(unix "$perfil")/Outros Documentos" "$(unix "$perfil")/Documentos - Organização"
while IFS='|' read -r pessoal existe esperado descricao; do
    documentos "$pessoal" "$existe"
    confere "the shortcut shows the usage text in $descricao" atalho_abre_em "$esperado"
done <<EOF_PASTAS
%USERPROFILE%\Documents|sim|$perfil\Documents|Documents
%USERPROFILE%\Outros Documentos|sim|$perfil\Outros Documentos|a Documents redirected elsewhere
%USERPROFILE%\Documentos - Organização|sim|$perfil\Documentos - Organização|a Documents redirected to a name with ç and ã
%USERPROFILE%\Sumidos|sim|$perfil\Documents|Documents, when the redirected one is gone
%USERPROFILE%\Sumidos|nao|$perfil|the profile folder, when there is no Documents
EOF_PASTAS
documentos '%USERPROFILE%\Documents' sim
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

# The same with a window (/qr, as a double-click runs it): the client resolves the folders
# before the script runs, and must resolve INSTALLDIR to the remembered folder too.
com_janela() { vinho msiexec /i "$@" /qr </dev/null; }
no_proprio() {
    arquivos_instalados "$proprio" && [ ! -e "$(unix "$padrao")" ] && caminho_e "$inicial;$proprio" &&
        registrado_como "$1" "$proprio"
}
confere "the older package installs in a folder of the user's" instala "$velho" "INSTALLDIR=$proprio"
confere "an upgrade with a window keeps that folder, and PATH names it alone" \
    eval 'com_janela "$msi" && no_proprio "$versao"'
rm "$(unix "$proprio")/LEIAME.txt"
confere "a repair with a window puts the lost file back there, and no copy in Program Files" \
    eval 'com_janela "$msi" REINSTALL=ALL REINSTALLMODE=omus && no_proprio "$versao"'
confere "a folder given with the window still wins over the remembered one" \
    eval 'com_janela "$msi" REINSTALL=ALL REINSTALLMODE=omus "INSTALLDIR=$proprio" && no_proprio "$versao"'
confere "uninstalled with a window, nothing is left in either folder" \
    eval 'vinho msiexec /x "$msi" /qr </dev/null && nada_fica "$inicial"'

confere "an install that fails at its end is refused" eval '! instala "$falha" FALHA=1'
confere "its rollback leaves nothing, and PATH as it was" nada_fica "$inicial"
poe_caminho -
confere "with no PATH before, a failed install leaves none" eval '! instala "$falha" FALHA=1 && nada_fica -'
sem_chave() { ! exporta 'HKLM\Software\trocaletra' >/dev/null; }
poe_caminho "$inicial;$padrao"
confere "with the folder in PATH already, a failed install leaves the registry as it found it" \
    eval '! instala "$falha" FALHA=1 && sem_chave && caminho_e "$inicial;$padrao"'
poe_caminho "$inicial"

# A copy that an earlier run kept for its rollback and never dropped (its commit never
# ran): a run's rollback puts back what PATH was before that run, never what the copy says.
velha_copia() {
    vinho reg add 'HKLM\Software\trocaletra\Desfazer' /v Antes /d '=C:\Velho' /f </dev/null >/dev/null &&
        vinho reg add 'HKLM\Software\trocaletra\Desfazer' /v Depois /d "=$(caminho_bruto)" /f </dev/null >/dev/null
}
confere "a failed install over a copy left by an earlier run puts PATH back as this run found it" \
    eval 'velha_copia && ! instala "$falha" FALHA=1 && nada_fica "$inicial"'
confere "an install and uninstall over a copy left by an earlier run leave nothing of it" \
    eval 'velha_copia && instala "$msi" && sem_copia && desinstala "$msi" && nada_fica "$inicial"'

# Refused before anything is done: a folder that PATH would read as other folders, a
# folder that is no full path, and a per-user install, which would still edit the
# machine's PATH. Run from a folder of this script's own, which a relative folder would
# be taken from.
while IFS='|' read -r palavras pasta descricao; do
    read -r -a palavras <<<"$palavras"
    confere "refused, and nothing left: $descricao" \
        eval '! (cd "$tmp/recusas" && instala "Z:${raiz//\//\\}\\${msi//\//\\}" "${palavras[@]}") && nada_fica "$inicial" &&
              { [ -z "$pasta" ] || [ ! -e "$(unix "$pasta")" ]; } && [ -z "$(ls -A "$tmp/recusas")" ]'
done <<'EOF_RECUSAS'
INSTALLDIR=C:\a;b\tl|C:\a;b|a ";" in the folder
INSTALLDIR=C:\x%SystemRoot%y\tl|C:\x%SystemRoot%y|a "%" in the folder
ALLUSERS=||ALLUSERS empty, a per-user install
ALLUSERS=2 MSIINSTALLPERUSER=1||ALLUSERS=2 MSIINSTALLPERUSER=1
INSTALLDIR=relativo\tl||a relative folder
INSTALLDIR=C:relativo\tl||a folder relative to a drive's current folder
INSTALLDIR=\sem\disco||a folder with no drive
INSTALLDIR=\\servidor\pasta\tl||a network share
INSTALLDIR=\\?\C:\tlv|C:\tlv|a verbatim folder, \\?\
INSTALLDIR=\\.\C:\tld|C:\tld|a device folder, \\.\
INSTALLDIR=//servidor/pasta/tl||a network share in forward slashes
EOF_RECUSAS

confere "over an install, a folder with \"%\" is refused too, and the install stays as it was" \
    eval 'instala "$msi" && ! instala "$msi" "INSTALLDIR=C:\\x%SystemRoot%y\\tl" && caminho_e "$inicial;$padrao" &&
          arquivos_instalados && desinstala "$msi" && nada_fica "$inicial"'

# Forward slashes are backslashes, and the folder written into PATH is the one installed,
# made plain; the folders the install made above it go with the uninstall, and one that
# was there before stays.
confere "C:/x/tl installs into C:\\x\\tl, and PATH names it so" \
    eval 'instala "$msi" "INSTALLDIR=C:/x/tl" && arquivos_instalados "C:\\x\\tl" && caminho_e "$inicial;C:\\x\\tl"'
confere "its uninstall leaves nothing, C:\\x included" \
    eval 'desinstala "$msi" && nada_fica "$inicial" && [ ! -e "$(unix "C:\\x")" ]'
confere "C:\\tl\\..\\tl2\\\\ installs into C:\\tl2, and PATH names it so" \
    eval 'instala "$msi" "INSTALLDIR=C:\\tl\\..\\tl2\\\\" && arquivos_instalados "C:\\tl2" &&
          caminho_e "$inicial;C:\\tl2" && [ ! -e "$(unix "C:\\tl")" ]'
confere "its uninstall leaves nothing" eval 'desinstala "$msi" && nada_fica "$inicial" && [ ! -e "$(unix "C:\\tl2")" ]'
mkdir -p "$(unix 'C:\Meu')"
confere "into folders made by the install and one of the user's: C:\\Meu\\Novo\\Fundo\\tl" \
    eval 'instala "$msi" "INSTALLDIR=C:\\Meu\\Novo\\Fundo\\tl" && arquivos_instalados "C:\\Meu\\Novo\\Fundo\\tl"'
confere "the uninstall removes the folders it made, and keeps the user's, empty" \
    eval 'desinstala "$msi" && nada_fica "$inicial" && [ ! -e "$(unix "C:\\Meu\\Novo")" ] &&
          [ -d "$(unix "C:\\Meu")" ] && [ -z "$(ls -A "$(unix "C:\\Meu")")" ]'
rmdir "$(unix 'C:\Meu')"

# Nothing blocks a removal: a remembered folder that the conditions would refuse (as an
# install into a network share left it), or a bad folder given to the uninstall itself.
lembra() { vinho reg add 'HKLM\Software\trocaletra' /v Pasta /d "$1" /f </dev/null >/dev/null; }
confere "a plain msiexec /x removes a product whose remembered folder is a network share" \
    eval 'instala "$msi" && lembra "\\servidor\\pasta\\tl" && desinstala "$msi" && nada_fica "$inicial"'
confere "and with a window, one whose remembered folder is relative" \
    eval 'instala "$msi" && lembra "relativo\\tl" && vinho msiexec /x "$msi" /qr </dev/null && nada_fica "$inicial"'
confere "an uninstall given a folder with \";\" is no install: it removes the product" \
    eval 'instala "$msi" && vinho msiexec /x "$msi" /qn "INSTALLDIR=C:\\a;b" </dev/null && nada_fica "$inicial"'

# The entry in Add/Remove Programs: the project's icon (the product's, which Windows
# Installer keeps and names in its own key) and a comment.
entrada_do_produto() {
    exporta 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' |
        awk '/^\[/ { if (achou) exit; bloco = "" } { bloco = bloco $0 "\n" } /"DisplayName"="trocaletra"/ { achou = 1 }
             END { if (achou) printf "%s", bloco }'
}
icone_do_produto() {
    local icone
    icone=$(exporta 'HKLM\Software\Classes\Installer\Products' | sed -n 's/^"ProductIcon"="\(.*\)"$/\1/p' |
        sed 's/\\\\/\\/g' | grep -i 'trocaletra\.ico$') && [ -s "$(unix "$icone")" ]
}
confere "Add/Remove Programs shows the icon and the comment" \
    eval 'instala "$msi" && icone_do_produto &&
          entrada_do_produto | grep -q "^\"Comments\"=\"Cifra e decifra textos" && desinstala "$msi" && nada_fica "$inicial"'
confere "the package carries the icon, and nothing to modify or repair" \
    eval 'msiinfo export "$msi" Property | grep -q "^ARPPRODUCTICON	trocaletra.ico" &&
          msiinfo export "$msi" Property | grep -q "^ARPNOMODIFY	1" && (cd "$tmp" && msiinfo export "$raiz/$msi" Icon) | grep -q trocaletra.ico'

# What Wine cannot show, read from the package's tables.
sequencia() { msiinfo export "$msi" InstallExecuteSequence | tr -d '\r' | awk -F'\t' -v a="$1" '$1 == a { print $3 }'; }
confere "RemoveExistingProducts inside the script, after InstallInitialize and before any change" \
    eval '[ "$(sequencia InstallInitialize)" -lt "$(sequencia RemoveExistingProducts)" ] &&
          [ "$(sequencia RemoveExistingProducts)" -lt "$(sequencia ProcessComponents)" ]'
# The File row of the program carries the version of its version resource, which
# Wine's msi reads with the same call as Windows'; LEIAME.txt, unversioned, its MD5 as the
# four little-endian words of MsiFileHash.
versao_do_programa() {
    sed -n 's/.*FILEVERSION \([0-9,]*\).*/\1/p' build-windows/trocaletra.rc | tr , .
}
palavras_md5() {
    md5sum "$1" | cut -c1-32 | sed 's/\(..\)\(..\)\(..\)\(..\)/\4\3\2\1 /g' |
        xargs -n1 sh -c 'v=$((0x$0)); [ $v -ge 2147483648 ] && v=$((v - 4294967296)); printf "%s\t" $v'
}
confere "trocaletra.exe's File row carries its version, and it has no hash" \
    eval '[ "$(msiinfo export "$msi" File | tr -d "\r" | awk -F"\t" "\$1 == \"trocaletra.exe\" { print \$5 }")" = "$(versao_do_programa)" ] &&
          ! msiinfo export "$msi" MsiFileHash | grep -q "^trocaletra.exe"'
confere "LEIAME.txt's MsiFileHash row is its MD5" \
    eval '[ "$(msiinfo export "$msi" MsiFileHash | tr -d "\r" | grep "^LEIAME.txt" | cut -f3-)" = "$(palavras_md5 packaging/windows/LEIAME.txt | sed "s/\t$//")" ]'

# The folder's short (8.3) name, which Windows gives it whenever it is made.
mkdir -p "$(unix "$padrao")"
printf '@for %%%%I in ("%s") do @echo %%%%~sI\r\n' "$padrao" >"$tmp/curto.bat"
curto=$(vinho cmd /c "Z:${tmp//\//\\}\\curto.bat" </dev/null | tr -d '\r')
rmdir "$(unix "$padrao")"
confere "the folder has a short name of its own: $curto" eval '[ -n "$curto" ] && [ "$curto" != "$padrao" ]'

# PATH as the user left it, after an install, and after the uninstall: byte for byte.
# "-" is no PATH at all. The folder already there, in any spelling, is not added again.
while IFS='|' read -r antes instalado desinstalado; do
    poe_caminho "$antes"
    confere "PATH \"$antes\": after the install \"$instalado\", after the uninstall \"$desinstalado\"" \
        eval 'instala "$msi" && caminho_e "$instalado" && desinstala "$msi" && caminho_e "$desinstalado"'
done <<EOF_CAMINHOS
$inicial|$inicial;$padrao|$inicial
$inicial;|$inicial;$padrao|$inicial;
-|$padrao|-
$inicial;$padrao\\|$inicial;$padrao\\|$inicial;$padrao\\
c:\\program files\\TROCALETRA;$inicial|c:\\program files\\TROCALETRA;$inicial|c:\\program files\\TROCALETRA;$inicial
%ProgramFiles%\\trocaletra;$inicial|%ProgramFiles%\\trocaletra;$inicial|%ProgramFiles%\\trocaletra;$inicial
"$padrao";$inicial|"$padrao";$inicial|"$padrao";$inicial
C:/Program Files/trocaletra;$inicial|C:/Program Files/trocaletra;$inicial|C:/Program Files/trocaletra;$inicial
$padrao ;$inicial|$padrao ;$inicial|$padrao ;$inicial
$curto;$inicial|$curto;$inicial|$curto;$inicial
EOF_CAMINHOS

# PATH $1 at the install, changed by the user after it to $2, then action $3 with its
# words; PATH is then $4, and after an uninstall $5.
muda_e_faz() {
    local antes=$1 depois=$2 acao=$3 esperado=$4 final=$5
    shift 5
    poe_caminho "$antes" && instala "$msi" && poe_caminho "$depois" && "$acao" "$@" && caminho_e "$esperado" &&
        desinstala "$msi" && caminho_e "$final"
}
reparo() { instala "$msi" REINSTALL=ALL REINSTALLMODE=omus; }
confere "the uninstall takes out the install's entry, not the user's copy before it" \
    muda_e_faz "$inicial" "$padrao;$inicial;$padrao;C:\\Outro" true "$padrao;$inicial;$padrao;C:\\Outro" \
    "$padrao;$inicial;C:\\Outro"
confere "the uninstall takes out the install's entry, not the user's copy after it" \
    muda_e_faz "$inicial;" "$inicial;$padrao;C:\\Outro;$padrao" true "$inicial;$padrao;C:\\Outro;$padrao" \
    "$inicial;C:\\Outro;$padrao"
confere "a repair puts back the install's entry that the user took out" \
    muda_e_faz "$inicial" "$inicial" reparo "$inicial;$padrao" "$inicial"
confere "a repair leaves PATH as it is when the entry is there" \
    muda_e_faz "$inicial" "C:\\Antes;$inicial;$padrao;C:\\Depois" reparo "C:\\Antes;$inicial;$padrao;C:\\Depois" \
    "C:\\Antes;$inicial;C:\\Depois"
confere "a repair adds nothing where the folder was the user's before the install" \
    muda_e_faz "$padrao;$inicial" "$inicial" reparo "$inicial" "$inicial"

# An upgrade from the older version, after which the user has PATH $1: PATH is $2 after
# the upgrade (with the words after them), and $3 after the uninstall. The upgrade as
# Windows runs it: the old version removed with UPGRADINGPRODUCTCODE set, then the new one
# installed. (Wine's own upgrade removes the old version as an uninstall of its own,
# without that property, and the entry then comes back at the end.)
atualiza_com() {
    local depois=$1 esperado=$2 final=$3
    shift 3
    poe_caminho "$inicial" && instala "$velho" && poe_caminho "$depois" &&
        vinho msiexec /x "$velho" UPGRADINGPRODUCTCODE="$(codigo_do_produto "$msi")" /qn </dev/null &&
        instala "$msi" "$@" && caminho_e "$esperado" && desinstala "$msi" && caminho_e "$final"
}
confere "an upgrade keeps the entry where the user moved it" \
    atualiza_com "$padrao;$inicial;C:\\Depois" "$padrao;$inicial;C:\\Depois" "$inicial;C:\\Depois"
confere "an upgrade keeps the entry before what was added after it" \
    atualiza_com "C:\\Antes;$inicial;$padrao;C:\\Depois" "C:\\Antes;$inicial;$padrao;C:\\Depois" \
    "C:\\Antes;$inicial;C:\\Depois"
confere "an upgrade into another folder puts it where the old one stood" \
    atualiza_com "$inicial;$padrao;C:\\Depois" "$inicial;$proprio;C:\\Depois" "$inicial;C:\\Depois" \
    "INSTALLDIR=$proprio"
confere "the old version's removal leaves PATH to the upgrade that sets UPGRADINGPRODUCTCODE" \
    eval '[ "$(msiinfo export "$velho" InstallExecuteSequence | tr -d "\r" | awk -F"\t" "\$1 == \"TiraDoCaminho\" { print \$2 }")" = "\$Programa=2 AND NOT UPGRADINGPRODUCTCODE" ]'
poe_caminho "$inicial"

# PATH one entry short of Windows' limit for an environment value: the install goes on
# without adding the folder, and its log says why.
longo=$inicial
while [ $((${#longo} + 1 + ${#padrao} + 1)) -le 32767 ]; do
    longo="$longo;C:\\x"
done
confere "an install that would make PATH longer than 32767 characters adds nothing and logs why" \
    eval 'poe_caminho "$longo" && instala "$msi" /l*v "Z:${tmp//\//\\}\\longo.log" && caminho_e "$longo" &&
          grep -aqF "passaria dos 32767 caracteres" "$tmp/longo.log" &&
          desinstala "$msi" && caminho_e "$longo"'
poe_caminho "$inicial"

poe_caminho "$inicial"
ciclos() {
    local _
    for _ in 1 2 3 4 5; do
        instala "$msi" && caminho_e "$inicial;$padrao" && desinstala "$msi" && caminho_e "$inicial" || return 1
    done
}
confere "five installs and uninstalls leave PATH as it was" ciclos
confere "entries added after the install stay, before or after the product's" \
    eval 'instala "$msi" && poe_caminho "C:\\Antes;$(caminho_bruto);C:\\Depois" && desinstala "$msi" &&
          caminho_e "C:\\Antes;$inicial;C:\\Depois"'
poe_caminho "$inicial"

# A drive's root: PATH gets the root with its backslash ("V:" alone is the current folder
# of drive V:). The root already there in another case counts as the same folder; "V:",
# another folder, does not. V: is the folder that the test setup's drive letter names.
raiz_v=$(readlink "$prefixo/dosdevices/v:")
while IFS='|' read -r antes instalado; do
    # Wine takes the folder that V: names for the install's own, and removes it with the
    # last file (Windows leaves a drive's root).
    mkdir -p "$raiz_v"
    poe_caminho "$antes"
    confere "into V:\\, PATH \"$antes\": after the install \"$instalado\", after the uninstall as it was" \
        eval 'instala "$msi" "INSTALLDIR=V:\\" && caminho_e "$instalado" && cmp "$raiz_v/trocaletra.exe" "$exe" &&
              desinstala "$msi" && caminho_e "$antes" && [ ! -e "$raiz_v/trocaletra.exe" ]'
done <<EOF_RAIZ
$inicial|$inicial;V:\\
$inicial;v:\\|$inicial;v:\\
$inicial;V:|$inicial;V:;V:\\
EOF_RAIZ
mkdir -p "$raiz_v"
poe_caminho "$inicial"

# Rollback disabled (the DISABLEROLLBACK property, the DisableRollback policy): Windows
# then runs no commit or rollback action, and sets RollbackDisabled. Wine ignores both,
# and runs them all: a copy of the package without its commit action, whose own
# RollbackDisabled is set (Wine takes the names of properties on its command line in
# upper case), stands for it.
sem_commit=$tmp/sem-commit.msi
cp "$msi" "$sem_commit" &&
    msibuild "$sem_commit" -q "DELETE FROM \`InstallExecuteSequence\` WHERE \`Action\`='ConfirmaCaminho'" \
        -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('RollbackDisabled', '1')" || exit 1
confere "with rollback disabled, an install keeps no copy for a rollback" \
    eval 'instala "$sem_commit" && sem_copia && caminho_e "$inicial;$padrao"'
confere "with rollback disabled, the uninstall leaves nothing behind" \
    eval 'desinstala "$sem_commit" && nada_fica "$inicial"'

# Two builds of this package, seconds apart, in other folders and under another umask.
empacota "$versao" "$exe" "$tmp/de-novo" 077
confere "another build of this package gives the same bytes" \
    cmp "$tmp/de-novo/trocaletra-$versao-win64.msi" "$msi"

resume msi
