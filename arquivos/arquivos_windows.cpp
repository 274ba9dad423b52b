// The files behind the text streams where text files end their lines in CR LF: opened
// (in binary mode: texto_windows.h converts the line ends) and discarded; they are
// compared in mesmo_arquivo_windows.cpp.
//
// Paths arrive in UTF-8 and are opened by their UTF-16 names: the narrow file functions
// would pass them through the ANSI code page, which cannot hold most names and maps some
// look-alikes onto other files.
#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <wchar.h>
#include <windows.h>

#include "arquivos.h"
#include "nome_windows.h"

namespace {

// The longest path Windows knows, in UTF-16 units, with its terminator.
constexpr int max_caminho = 32768;

// Room before a full path for the \\?\UNC\ that replaces the \\ of a network path.
constexpr int folga = 6;

wchar_t nome[max_caminho];
wchar_t completo[folga + max_caminho];

// Wraps an open descriptor in a stream; null (the descriptor closed) on failure.
std::FILE* fluxo_de(int fd, const char* modo)
{
    std::FILE* f = _fdopen(fd, modo);
    if (!f)
        _close(fd);
    return f;
}

} // namespace

// The UTF-16 name to open for `caminho`; null when it is not UTF-8 (so names no file) or
// too long. A name already in the verbatim form (\\?\ or the NT form \??\) is the file
// system's own: it goes unchanged, at any length, trailing dots and blanks and all. Any
// other full path of MAX_PATH characters or more only opens with the \\?\ prefix, which
// also turns off Windows' own clean-up of the name (separators, . and .., trailing dots
// and blanks): such a name is made full and clean first. A shorter one is left to that
// clean-up, as the narrow functions leave it.
const wchar_t* nome_windows(const char* caminho)
{
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, caminho, -1, nome, max_caminho) == 0)
        return nullptr;
    if (nome[0] == L'\\' && (nome[1] == L'\\' || nome[1] == L'?') && nome[2] == L'?' && nome[3] == L'\\')
        return nome;
    wchar_t* const cheio = completo + folga;
    const DWORD n = GetFullPathNameW(nome, max_caminho, cheio, nullptr);
    if (n < MAX_PATH)
        return nome;
    if (n >= max_caminho)
        return nullptr;
    if (cheio[0] == L'\\' && cheio[1] == L'\\') {
        if (cheio[2] == L'?' || cheio[2] == L'.')
            return cheio;
        // \\server\share\... becomes \\?\UNC\server\share\...
        std::copy_n(L"\\\\?\\UNC", 7, cheio - folga);
        return cheio - folga;
    }
    std::copy_n(L"\\\\?\\", 4, cheio - 4);
    return cheio - 4;
}

HANDLE handle_de(std::FILE* f)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the C library gives the handle as an integer
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
}

// FILE_TYPE_UNKNOWN is also the answer for a handle that cannot be asked.
bool tipo_conhecido(DWORD tipo)
{
    return tipo != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

std::FILE* abre_entrada(const char* caminho)
{
    const wchar_t* nome_w = nome_windows(caminho);
    if (!nome_w)
        return nullptr;
    const int fd = _wopen(nome_w, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    return fd < 0 ? nullptr : fluxo_de(fd, "rb");
}

// A file this run creates is opened with the right to delete it, so that a refusal
// removes that very file by its handle, never another that has taken its name. No
// truncation: the file may turn out to be the input, and is only emptied by
// esvazia_saida. A file removed between the two opens is looked for again.
Saida abre_saida(const char* caminho, std::FILE* /*entrada*/)
{
    const wchar_t* nome_w = nome_windows(caminho);
    if (!nome_w)
        return {nullptr, false};
    constexpr DWORD partilha = FILE_SHARE_READ | FILE_SHARE_WRITE;
    for (int vez = 0; vez < 3; ++vez) {
        HANDLE h =
            CreateFileW(nome_w, GENERIC_WRITE | DELETE, partilha, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // A device such as NUL opens whatever the disposition, and is nobody's to delete.
        const bool criada = h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK;
        if (h == INVALID_HANDLE_VALUE)
            h = CreateFileW(nome_w, GENERIC_WRITE, partilha, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            if (GetLastError() == ERROR_FILE_NOT_FOUND)
                continue;
            break;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
        if (fd < 0) {
            CloseHandle(h);
            break;
        }
        const Saida s = {fluxo_de(fd, "wb"), criada};
        if (!s.fluxo && criada)
            DeleteFileW(nome_w);
        return s;
    }
    return {nullptr, false};
}

void descarta_saida(Saida saida, const char* /*caminho*/)
{
    if (saida.criada) {
        FILE_DISPOSITION_INFO apaga = {TRUE};
        SetFileInformationByHandle(handle_de(saida.fluxo), FileDispositionInfo, &apaga, sizeof apaga);
    }
    (void)std::fclose(saida.fluxo);
}

// A console shows what is written to it at once only if the stream holds nothing back:
// the C runtime has no line buffering (_IOLBF buffers fully). Only when the run is
// interactive, its input a console or a pipe: a whole file goes in full buffers.
int buffer_da_saida(std::FILE* saida, std::FILE* entrada)
{
    DWORD modo;
    const bool interativa = GetFileType(handle_de(entrada)) != FILE_TYPE_DISK;
    return interativa && GetConsoleMode(handle_de(saida), &modo) ? _IONBF : _IOFBF;
}
