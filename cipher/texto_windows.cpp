// The files behind the text streams where text files end their lines in CR LF: opened
// (in binary mode: texto_windows.h converts the line ends), compared, emptied and
// discarded.
//
// Paths arrive in UTF-8 and are opened by their UTF-16 names: the narrow file functions
// would pass them through the ANSI code page, which cannot hold most names and maps some
// look-alikes onto other files.
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <wchar.h>
#include <windows.h>

#include "texto.h"

namespace {

// The longest path Windows knows, in UTF-16 units, with its terminator.
constexpr int max_caminho = 32768;

// Room before a full path for the \\?\UNC\ that replaces the \\ of a network path.
constexpr int folga = 6;

wchar_t nome[max_caminho];
wchar_t completo[folga + max_caminho];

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
        wmemcpy(cheio - folga, L"\\\\?\\UNC", 7);
        return cheio - folga;
    }
    wmemcpy(cheio - 4, L"\\\\?\\", 4);
    return cheio - 4;
}

HANDLE handle_de(std::FILE* f)
{
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
}

// Wraps an open descriptor in a stream; null (the descriptor closed) on failure.
std::FILE* fluxo_de(int fd, const char* modo)
{
    std::FILE* f = _fdopen(fd, modo);
    if (!f)
        _close(fd);
    return f;
}

// FILE_TYPE_UNKNOWN is also the answer for a handle that cannot be asked.
bool tipo_conhecido(DWORD tipo)
{
    return tipo != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// What tells one disk file from another: its volume and number, and for two views of one
// file that Windows gives two volumes (a share of this very machine, say), the size and
// the times of the last write and the last change.
struct Identidade {
    BY_HANDLE_FILE_INFORMATION numero;
    FILE_BASIC_INFO tempos;
};

bool identidade(HANDLE h, Identidade& id)
{
    return GetFileInformationByHandle(h, &id.numero) &&
           GetFileInformationByHandleEx(h, FileBasicInfo, &id.tempos, sizeof id.tempos);
}

unsigned long long tamanho(const Identidade& id)
{
    return static_cast<unsigned long long>(id.numero.nFileSizeHigh) << 32 | id.numero.nFileSizeLow;
}

bool mesma_identidade(const Identidade& a, const Identidade& b)
{
    return a.numero.dwVolumeSerialNumber == b.numero.dwVolumeSerialNumber &&
           a.numero.nFileIndexHigh == b.numero.nFileIndexHigh && a.numero.nFileIndexLow == b.numero.nFileIndexLow;
}

// The size and the times of the last write and the last change: what two views of one
// file share, and what a write changes.
bool mesmo_estado(const Identidade& a, const Identidade& b)
{
    return tamanho(a) == tamanho(b) && a.tempos.LastWriteTime.QuadPart == b.tempos.LastWriteTime.QuadPart &&
           a.tempos.ChangeTime.QuadPart == b.tempos.ChangeTime.QuadPart;
}

// A copy on another volume keeps the size and the time of the last write, but not the
// time of the last change; an empty input has nothing to lose.
bool indistinguiveis(const Identidade& a, const Identidade& b)
{
    return a.numero.dwVolumeSerialNumber != b.numero.dwVolumeSerialNumber && tamanho(a) != 0 && mesmo_estado(a, b);
}

enum Comparacao { bytes_iguais, bytes_diferentes, bytes_ilegiveis };

// Each file is read through a handle of its own, reopened from the run's handle rather
// than by name, so that neither stream moves. Both are read in full up to `tamanho`, the
// size they showed: a file that cannot be read (another process holds it without
// sharing its reading, say), or that ends before it, cannot be told apart.
Comparacao compara_bytes(HANDLE entrada, HANDLE saida, unsigned long long tamanho)
{
    constexpr DWORD partilha = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE a = ReOpenFile(entrada, GENERIC_READ, partilha, 0);
    const HANDLE b = ReOpenFile(saida, GENERIC_READ, partilha, 0);
    Comparacao c = bytes_ilegiveis;
    if (a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE) {
        char da[4096], db[sizeof da];
        unsigned long long lidos = 0;
        c = bytes_iguais;
        while (c == bytes_iguais && lidos < tamanho) {
            DWORD na, nb;
            // Reads of a disk file come back full but at its end, the same for two files
            // of one size: two that do not have changed meanwhile.
            if (!ReadFile(a, da, sizeof da, &na, nullptr) || !ReadFile(b, db, sizeof db, &nb, nullptr) || na == 0 ||
                na != nb) {
                c = bytes_ilegiveis;
                break;
            }
            if (std::memcmp(da, db, na) != 0)
                c = bytes_diferentes;
            lidos += na;
        }
    }
    if (a != INVALID_HANDLE_VALUE)
        CloseHandle(a);
    if (b != INVALID_HANDLE_VALUE)
        CloseHandle(b);
    return c;
}

// Only the bytes tell look-alikes apart, and only if neither file changed meanwhile:
// another program writing one of them while they are compared (through either view of
// one file) could make one file's two readings differ.
Esvaziamento compara_parecidos(HANDLE entrada, HANDLE saida, const Identidade& ie, const Identidade& is)
{
    switch (compara_bytes(entrada, saida, tamanho(is))) {
    case bytes_iguais:
        return mesmo_arquivo;
    case bytes_ilegiveis:
        return saida_nao_esvaziada;
    case bytes_diferentes:
        break;
    }
    Identidade ie2, is2;
    if (!identidade(entrada, ie2) || !identidade(saida, is2) || !mesmo_estado(ie, ie2) || !mesmo_estado(is, is2))
        return saida_nao_esvaziada;
    return saida_esvaziada;
}

// The volume and the file's number, as FileIdInfo gives them. A standard handle that the
// process was given may not know its volume (Wine's, made from a Unix descriptor): 0.
bool numero_do_arquivo(HANDLE h, FILE_ID_INFO& id)
{
    return GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id) != 0;
}

// One file, or maybe one: the same number, on the same volume or where a volume is not known.
bool talvez_o_mesmo(const FILE_ID_INFO& a, const FILE_ID_INFO& b)
{
    return std::memcmp(&a.FileId, &b.FileId, sizeof a.FileId) == 0 &&
           (a.VolumeSerialNumber == b.VolumeSerialNumber || a.VolumeSerialNumber == 0 || b.VolumeSerialNumber == 0);
}

} // namespace

// A stream may take a message unless it is a disk file and one of the run's files: it
// would be written into that file, over what is there. False when that cannot be told.
bool aceita_mensagem(std::FILE* padrao, std::FILE* entrada, std::FILE* saida)
{
    const HANDLE h = handle_de(padrao);
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return true;
    const DWORD tipo = GetFileType(h);
    if (!tipo_conhecido(tipo))
        return false;
    if (tipo != FILE_TYPE_DISK)
        return true;
    FILE_ID_INFO ip;
    if (!numero_do_arquivo(h, ip))
        return false;
    for (std::FILE* f : {entrada, saida}) {
        FILE_ID_INFO id;
        if (f && GetFileType(handle_de(f)) == FILE_TYPE_DISK &&
            (!numero_do_arquivo(handle_de(f), id) || talvez_o_mesmo(id, ip)))
            return false;
    }
    return true;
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
Saida abre_saida(const char* caminho, std::FILE*)
{
    const wchar_t* nome_w = nome_windows(caminho);
    if (!nome_w)
        return {nullptr, false};
    constexpr DWORD partilha = FILE_SHARE_READ | FILE_SHARE_WRITE;
    for (int vez = 0; vez < 3; ++vez) {
        HANDLE h = CreateFileW(nome_w, GENERIC_WRITE | DELETE, partilha, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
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

// Only disk files have an identity to compare. Devices such as NUL, consoles and pipes
// have no length to cut, so one of them cannot be a disk file lost to its own output.
Esvaziamento esvazia_saida(std::FILE* entrada, std::FILE* saida, const char*)
{
    const HANDLE he = handle_de(entrada), hs = handle_de(saida);
    const DWORD te = GetFileType(he);
    if (!tipo_conhecido(te))
        return saida_nao_esvaziada;
    const DWORD ts = GetFileType(hs);
    if (!tipo_conhecido(ts))
        return saida_nao_esvaziada;
    if (ts != FILE_TYPE_DISK)
        return saida_esvaziada;
    Identidade ie, is;
    if (!identidade(hs, is))
        return saida_nao_esvaziada;
    if (te == FILE_TYPE_DISK) {
        if (!identidade(he, ie))
            return saida_nao_esvaziada;
        if (mesma_identidade(ie, is))
            return mesmo_arquivo;
        if (indistinguiveis(ie, is)) {
            const Esvaziamento e = compara_parecidos(he, hs, ie, is);
            if (e != saida_esvaziada)
                return e;
        }
    }
    // An empty file needs no emptying, which on a full disk can fail.
    if (tamanho(is) == 0)
        return saida_esvaziada;
    return _chsize_s(_fileno(saida), 0) == 0 ? saida_esvaziada : saida_nao_esvaziada;
}

void descarta_saida(Saida saida, const char*)
{
    if (saida.criada) {
        FILE_DISPOSITION_INFO apaga = {TRUE};
        SetFileInformationByHandle(handle_de(saida.fluxo), FileDispositionInfo, &apaga, sizeof apaga);
    }
    std::fclose(saida.fluxo);
}

// A console shows what is written to it at once only if the stream holds nothing back:
// the C runtime has no line buffering (_IOLBF buffers fully).
int buffer_da_saida(std::FILE* saida)
{
    DWORD modo;
    return GetConsoleMode(handle_de(saida), &modo) ? _IONBF : _IOFBF;
}
