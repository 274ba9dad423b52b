// The same-file check where text files end their lines in CR LF: the states of files that
// the decision of mesmo_arquivo.cpp reads, and whether a standard stream may be a file
// the command line names, so that a message would land in it.
#include <cstring>

#include <io.h>
#include <windows.h>

#include "arquivos.h"
#include "mesmo_arquivo.h"
#include "nome_windows.h"

namespace {

bool identidade(HANDLE h, Identidade& id)
{
    return GetFileInformationByHandleEx(h, FileIdInfo, &id.numero, sizeof id.numero) &&
           GetFileInformationByHandleEx(h, FileBasicInfo, &id.tempos, sizeof id.tempos) &&
           GetFileInformationByHandleEx(h, FileStandardInfo, &id.tamanho, sizeof id.tamanho);
}

unsigned long long tamanho(const Identidade& id)
{
    return static_cast<unsigned long long>(id.tamanho.EndOfFile.QuadPart);
}

// A handle that the process was given may not know its volume (Wine's, made from a Unix
// descriptor): 0. Its file may then be on any volume.
bool mesmo_volume(const Identidade& a, const Identidade& b)
{
    return a.numero.VolumeSerialNumber == b.numero.VolumeSerialNumber && a.numero.VolumeSerialNumber != 0;
}

// One file, or maybe one: the same number, on the same volume or where a volume is not known.
bool mesma_identidade(const Identidade& a, const Identidade& b)
{
    return std::memcmp(&a.numero.FileId, &b.numero.FileId, sizeof a.numero.FileId) == 0 &&
           (mesmo_volume(a, b) || a.numero.VolumeSerialNumber == 0 || b.numero.VolumeSerialNumber == 0);
}

// The size and the times of the last write and the last change: what two views of one
// file share, and what a write changes.
bool mesmo_estado(const Identidade& a, const Identidade& b)
{
    return tamanho(a) == tamanho(b) && a.tempos.LastWriteTime.QuadPart == b.tempos.LastWriteTime.QuadPart &&
           a.tempos.ChangeTime.QuadPart == b.tempos.ChangeTime.QuadPart;
}

// A copy on another volume keeps the size and the time of the last write, but not the
// time of the last change.
bool parecidos(const Identidade& a, const Identidade& b)
{
    return !mesmo_volume(a, b) && mesmo_estado(a, b);
}

// Whether the file open as `h` may be the disk file `padrao`; true when that cannot be told.
bool talvez_seja(HANDLE h, const Identidade& padrao)
{
    const DWORD tipo = GetFileType(h);
    if (!tipo_conhecido(tipo))
        return true;
    if (tipo != FILE_TYPE_DISK)
        return false;
    // Not an empty look-alike, as for the run's own two files: one beside another made in
    // the same clock tick is the common case, and it has no text to lose.
    Identidade id;
    return !identidade(h, id) || mesma_identidade(id, padrao) || (tamanho(id) != 0 && parecidos(id, padrao));
}

// The errors of a name that leads to no file a stream could have open (a Unix socket
// under Wine is no such device); any other leaves it unknown.
bool sem_arquivo(DWORD erro)
{
    constexpr DWORD nenhum_dispositivo = 433; // ERROR_NO_SUCH_DEVICE, which mingw-w64's headers lack
    return erro == ERROR_FILE_NOT_FOUND || erro == ERROR_PATH_NOT_FOUND || erro == ERROR_INVALID_NAME ||
           erro == ERROR_BAD_PATHNAME || erro == ERROR_FILENAME_EXCED_RANGE || erro == nenhum_dispositivo;
}

// Opened by its name for no access, sharing everything: that reads a file's identity even
// while another process holds it without sharing (cmd holds the file of a >> so), and
// changes nothing of it. A folder opens too.
bool nome_talvez_seja(const char* caminho, const Identidade& padrao)
{
    const wchar_t* nome = nome_windows(caminho);
    if (!nome)
        return false;
    const HANDLE h = CreateFileW(nome, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return !sem_arquivo(GetLastError());
    const bool talvez = talvez_seja(h, padrao);
    CloseHandle(h);
    return talvez;
}

} // namespace

bool estado_do_fluxo(std::FILE* f, Estado& e)
{
    const HANDLE h = handle_de(f);
    e.tipo = GetFileType(h);
    return tipo_conhecido(e.tipo) && (e.tipo != FILE_TYPE_DISK || identidade(h, e.id));
}

bool guarda_bytes(const Estado& e)
{
    return e.tipo == FILE_TYPE_DISK;
}

bool tem_comprimento(const Estado& e)
{
    return e.tipo == FILE_TYPE_DISK;
}

bool escreve_em(const Estado& a, const Estado& f)
{
    return a.tipo == FILE_TYPE_DISK && f.tipo == FILE_TYPE_DISK && mesma_identidade(a.id, f.id);
}

bool noutro_sistema(const Estado& a, const Estado& b)
{
    return a.tipo == FILE_TYPE_DISK && b.tipo == FILE_TYPE_DISK && !mesmo_volume(a.id, b.id);
}

unsigned long long comprimento(const Estado& e)
{
    return tamanho(e.id);
}

bool parecidos(const Estado& a, const Estado& b)
{
    return parecidos(a.id, b.id);
}

// A file that another program writes meanwhile cannot be judged by what was read of it.
bool parado(std::FILE* f, const Estado& antes)
{
    Identidade agora;
    return identidade(handle_de(f), agora) && mesmo_estado(antes.id, agora);
}

// Each file is read through a handle of its own, reopened from the run's handle rather
// than by name, so that neither stream moves. Both are read in full up to the size that
// the output showed: a file that cannot be read (another process holds it without
// sharing its reading, say), or that ends before it, cannot be told apart.
Comparacao compara_bytes(std::FILE* entrada, std::FILE* saida, const char* /*caminho*/, const Estado& s)
{
    constexpr DWORD partilha = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    const HANDLE a = ReOpenFile(handle_de(entrada), GENERIC_READ, partilha, 0);
    const HANDLE b = ReOpenFile(handle_de(saida), GENERIC_READ, partilha, 0);
    const unsigned long long limite = comprimento(s);
    Comparacao c = bytes_ilegiveis;
    if (a != INVALID_HANDLE_VALUE && b != INVALID_HANDLE_VALUE) {
        char da[4096], db[sizeof da];
        unsigned long long lidos = 0;
        c = bytes_iguais;
        while (c == bytes_iguais && lidos < limite) {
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

bool esvazia(std::FILE* f)
{
    return _chsize_s(_fileno(f), 0) == 0;
}

// A stream may take a message unless it is a disk file and may be one that the command
// line names: seen through the run's stream where it is open, by its name where it is
// not. Nor a stream with no handle, which the caller left closed: a message written
// there is lost. False when that cannot be told.
bool aceita_mensagem(std::FILE* padrao, const Arquivos& a)
{
    const HANDLE h = handle_de(padrao);
    if (h == INVALID_HANDLE_VALUE || h == nullptr)
        return false;
    const DWORD tipo = GetFileType(h);
    if (!tipo_conhecido(tipo))
        return false;
    if (tipo != FILE_TYPE_DISK)
        return true;
    Identidade ip;
    if (!identidade(h, ip))
        return false;
    const bool entrada = a.entrada ? talvez_seja(handle_de(a.entrada), ip) : nome_talvez_seja(a.arq_entrada, ip);
    const bool saida = a.saida ? talvez_seja(handle_de(a.saida), ip) : nome_talvez_seja(a.arq_saida, ip);
    return !entrada && !saida;
}
