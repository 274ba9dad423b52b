#!/bin/bash
# Tries build-windows/trocaletra-VERSION-win64.msi as a Windows user would meet it, under
# Wine, in a Wine prefix of its own: a silent install, the files in Program Files, the
# folder once in the system PATH, the entry in Add/Remove Programs, the program run by
# name from another folder, an upgrade from an older build of the package, a refused
# downgrade, and silent uninstalls that leave nothing behind.
#
# Needs wine64, msitools and wixl, cmake and g++-mingw-w64-x86-64 (to build the older
# package), and the msi workflow run first.
set -uo pipefail
cd "$(dirname "$0")/../.."

wine=${WINE:-/usr/lib/wine/wine64}
msi=$(echo build-windows/trocaletra-*-win64.msi)
versao=${msi##*/trocaletra-}
versao=${versao%-win64.msi}
tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefixo WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' LC_ALL=C.UTF-8
limpa() {
    "$(dirname "$wine")/wineserver" -k 2>/dev/null
    rm -rf "$tmp"
}
trap limpa EXIT

source packaging/confere.bash

# The same package at an older version.
velho=$tmp/trocaletra-0.9.0-win64.msi
cmake -DVERSAO=0.9.0 -DEXE=build-windows/trocaletra.exe -DSAIDA="$velho" \
    -P packaging/windows/msi.cmake || exit 1
# The program as the installer carries it, staged beside the package.
exe=build-windows/msi/trocaletra.exe

"$wine" wineboot --init </dev/null >"$tmp/wineboot.log" 2>&1
pasta=$WINEPREFIX/drive_c/Program\ Files/trocaletra

instala() { "$wine" msiexec /i "$1" /qn </dev/null; }
desinstala() { "$wine" msiexec /x "$1" /qn </dev/null; }

# The system PATH, one entry a line.
caminho() {
    "$wine" reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH </dev/null |
        tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p' | tr ';' '\n'
}

vezes_no_caminho() {
    caminho | grep -cFx 'C:\Program Files\trocaletra\'
}

# Each product in Add/Remove Programs named trocaletra: version|publisher|location.
registros() {
    "$wine" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null | tr -d '\r' |
        awk '/^HKEY_/ { if (nome == "trocaletra") print versao "|" editor "|" local; nome = versao = editor = local = "" }
             $1 == "DisplayName" { nome = $3 }
             $1 == "DisplayVersion" { versao = $3 }
             $1 == "Publisher" { sub(/^ *Publisher +REG_SZ +/, ""); editor = $0 }
             $1 == "InstallLocation" { sub(/^ *InstallLocation +REG_SZ +/, ""); local = $0 }
             END { if (nome == "trocaletra") print versao "|" editor "|" local }'
}

registrado_como() {
    [ "$(registros)" = "$1|The trocaletra developers|C:\\Program Files\\trocaletra\\" ] || { registros; return 1; }
}

arquivos_instalados() {
    cmp "$pasta/trocaletra.exe" "$exe" && cmp "$pasta/LEIAME.txt" packaging/windows/LEIAME.txt
}

# cmd finds trocaletra through PATH from C:\windows and enciphers a file elsewhere.
achado_pelo_caminho() {
    printf 'Carta\n' >"$tmp/carta.txt"
    "$wine" cmd /c "cd /d C:\\windows && trocaletra CIFRA Z:${tmp//\//\\}\\carta.txt Z:${tmp//\//\\}\\carta.cif" </dev/null &&
        [ "$(cat "$tmp/carta.cif")" = $'eqkzq\r' ]
}

nada_fica() {
    [ ! -e "$pasta" ] && [ "$(vezes_no_caminho)" = 0 ] && [ -z "$(registros)" ]
}

confere "silent install" instala "$msi"
confere "trocaletra.exe and LEIAME.txt in Program Files\\trocaletra" arquivos_instalados
confere "the folder once in the system PATH" [ "$(vezes_no_caminho)" = 1 ]
confere "registered with its name, version $versao, publisher and location" registrado_como "$versao"
confere "cmd runs trocaletra by name from another folder" achado_pelo_caminho
confere "silent uninstall" desinstala "$msi"
confere "nothing is left: files, PATH entry, registration" nada_fica

confere "the older package installs" instala "$velho"
confere "registered as 0.9.0" registrado_como 0.9.0
confere "upgrade to $versao" instala "$msi"
confere "one registration, of $versao" registrado_como "$versao"
confere "the folder still once in the system PATH" [ "$(vezes_no_caminho)" = 1 ]
confere "the new program in place" arquivos_instalados
confere "the downgrade to 0.9.0 is refused" eval '! instala "$velho"'
confere "still one registration, of $versao, and the new program" eval 'registrado_como "$versao" && arquivos_instalados'
confere "silent uninstall" desinstala "$msi"
confere "nothing is left: files, PATH entry, registration" nada_fica

resume msi
