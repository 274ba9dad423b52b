// Text streams where text files end their lines in CR LF. Reading drops every carriage
// return, wherever it stands, and ends the input at the first Ctrl-Z; writing turns each
// line feed into CR LF and adds nothing at the end. The C runtime's own text mode keeps a
// carriage return that no line feed follows, so the files are opened in binary mode and
// the conversion is done here.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include "cifra.h"

namespace {

constexpr int ctrl_z = 0x1A;

HANDLE handle_de(std::FILE* f)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
}

std::FILE* abre(const char* caminho, int modo, const char* modo_stdio)
{
    int fd = _open(caminho, modo | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        return nullptr;
    std::FILE* f = _fdopen(fd, modo_stdio);
    if (!f)
        _close(fd);
    return f;
}

} // namespace

std::FILE* abre_entrada(const char* caminho)
{
    return abre(caminho, _O_RDONLY, "rb");
}

std::FILE* abre_saida(const char* caminho)
{
    // No _O_TRUNC: the file may turn out to be the input, and is only emptied by esvazia.
    return abre(caminho, _O_WRONLY | _O_CREAT, "wb");
}

bool mesmo_arquivo(std::FILE* a, std::FILE* b)
{
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return GetFileInformationByHandle(handle_de(a), &ia) && GetFileInformationByHandle(handle_de(b), &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

bool esvazia(std::FILE* saida)
{
    // Devices such as NUL and the console have no length to cut.
    return GetFileType(handle_de(saida)) != FILE_TYPE_DISK || _chsize_s(_fileno(saida), 0) == 0;
}

int le_caractere(std::FILE* entrada)
{
    int c;
    while ((c = _getc_nolock(entrada)) == '\r')
        ;
    return c == ctrl_z ? EOF : c;
}

int grava_caractere(int c, std::FILE* saida)
{
    if (c == '\n' && _putc_nolock('\r', saida) == EOF)
        return EOF;
    return _putc_nolock(c, saida);
}
