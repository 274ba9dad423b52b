// The web page's way into the cipher: its worker makes the text to read and the one to
// write two devices, /dev/entrada and /dev/saida, and calls one filter in a module
// instance of its own, which a failure ends as it ends the console program.
#include <cerrno>

#include <emscripten.h>
#include <sys/types.h>

#include "cifra.h"

/// Emscripten's file system keeps no extended attributes, and its C library has no call
/// for them: no file here carries an ACL.
extern "C" ssize_t fgetxattr(int, const char*, void*, size_t)
{
    errno = ENOTSUP;
    return -1;
}

/// Enciphers /dev/entrada into /dev/saida; returns as cifra_arquivo does, and fails as it does.
extern "C" EMSCRIPTEN_KEEPALIVE int cifra()
{
    return cifra_arquivo("/dev/entrada", "/dev/saida");
}

/// Deciphers /dev/entrada into /dev/saida; returns as decifra_arquivo does, and fails as it does.
extern "C" EMSCRIPTEN_KEEPALIVE int decifra()
{
    return decifra_arquivo("/dev/entrada", "/dev/saida");
}
