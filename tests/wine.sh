#!/bin/sh
# Runs a Windows program under Wine, in the Wine prefix given (the test build's own, or a
# package check's):
#   wine.sh WINE PREFIX PROGRAM [WORD...]
# and prepares or ends the Wine server that the test runs share:
#   wine.sh WINE PREFIX --inicia | --encerra
set -eu
wine=$1
export WINEPREFIX=$2
shift 2
export WINEDEBUG=-all
# Wine reads the words and the Unix file names in the locale's character set: UTF-8, so
# that every name can pass, whatever the caller's locale.
export LC_ALL=C.UTF-8
# No .NET or HTML engine: console programs need neither, and fetching them would fail.
# No winemenubuilder, which would copy an installer's shortcuts into this desktop's menus,
# outside the prefix.
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe='
server=$(dirname "$wine")/wineserver
# At start Wine maps the shared user data at a fixed address. With the address space laid
# out at random, something else is now and then there first, and Wine ends with status 1
# before the program runs ("failed to map the shared user data", which WINEDEBUG=-all
# hides; under parallel test runs about one start in a few thousand): Wine starts
# without that randomness, where the system allows it.
if setarch -R true 2>/dev/null; then
    fixo="setarch -R"
else
    fixo=
fi

# Three drive letters for the cases: v: and w: are two folders, and so two volumes to
# Windows, and x: is v:'s folder again. They lead into TMPDIR, and must be there before
# the server starts: Wine gives a volume its own serial number only when it starts.
volumes="$WINEPREFIX/volumes-dos-casos"

case ${1-} in
--inicia)
    # A lingering server makes each later start quick. A 64-bit-only Wine complains of
    # its missing 32-bit half while it creates the prefix; whether programs run at all is
    # then shown by a real one, and this setup fails loudly when they do not.
    # The server and the helpers that wineboot starts outlive this script: they must not
    # hold its output open, or the test runner waits for them.
    mkdir -p "$WINEPREFIX"
    "$server" -k 2>/dev/null || true
    # Wine makes a new prefix's drives c: and z: only where it finds no dosdevices folder:
    # the prefix is made first, by a start of its own, and the case's drives after it.
    if [ ! -d "$WINEPREFIX/dosdevices" ]; then
        $fixo "$wine" wineboot --init </dev/null >"$WINEPREFIX/wineboot.log" 2>&1 || true
        "$server" -k 2>/dev/null || true
        "$server" -w 2>/dev/null || true
    fi
    rm -rf "$(readlink "$volumes" || true)"
    pasta=$(mktemp -d "${TMPDIR:-/tmp}/trocaletra-volumes-XXXXXX")
    mkdir "$pasta/A" "$pasta/B"
    ln -sfn "$pasta" "$volumes"
    ln -sfn "$pasta/A" "$WINEPREFIX/dosdevices/v:"
    ln -sfn "$pasta/B" "$WINEPREFIX/dosdevices/w:"
    ln -sfn "$pasta/A" "$WINEPREFIX/dosdevices/x:"
    "$server" -p60 </dev/null >"$WINEPREFIX/wineserver.log" 2>&1
    $fixo "$wine" wineboot --init </dev/null >"$WINEPREFIX/wineboot.log" 2>&1 || true
    test "$($fixo "$wine" cmd.exe /c echo ok)" = "$(printf 'ok\r')"
    ;;
--encerra)
    "$server" -k 2>/dev/null || true
    rm -rf "$(readlink "$volumes" || true)"
    rm -f "$volumes" "$WINEPREFIX/dosdevices/v:" "$WINEPREFIX/dosdevices/w:" "$WINEPREFIX/dosdevices/x:"
    ;;
*)
    exec $fixo "$wine" "$@"
    ;;
esac
