// The files behind the text streams where text mode changes no bytes: opened, compared,
// emptied and discarded; their characters are read and written in texto_posix.h.
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "texto.h"

namespace {

// Wraps an open descriptor in a stream; null (the descriptor closed) on failure.
std::FILE* abre_fluxo(int fd, const char* modo)
{
    std::FILE* f = fdopen(fd, modo);
    if (!f)
        close(fd);
    return f;
}

bool mesma_identidade(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool mesmo_instante(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Two views of one file through two file systems (an overlay and its upper layer, a bind
// mount by FUSE, NFS from this host) have two device numbers, and sometimes two file
// numbers. What they share is the size and both times to the nanosecond. A file with the
// same size and modification time on another file system but a later change time is a
// copy (cp -p sets the one, not the other); an empty input has nothing to lose.
bool indistinguiveis(const struct stat& a, const struct stat& b)
{
    return a.st_dev != b.st_dev && S_ISREG(a.st_mode) && a.st_size != 0 && a.st_size == b.st_size &&
           mesmo_instante(a.st_mtim, b.st_mtim) && mesmo_instante(a.st_ctim, b.st_ctim);
}

// Files that the size and the times cannot tell apart can still be told apart by their
// bytes; only different bytes make them two files. The input is read where it lies, by
// pread, which leaves its stream where it is; the output through a descriptor of its
// own, opened by its name and taken only if it is the same file. A file that cannot be
// read, or that changes its length meanwhile, cannot be told apart: false.
bool bytes_diferem(int entrada, const char* caminho, const struct stat& saida)
{
    const int fd = open(caminho, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat lida;
    bool diferem = false;
    if (fstat(fd, &lida) == 0 && mesma_identidade(lida, saida)) {
        char a[4096], b[sizeof a];
        off_t pos = 0;
        while (!diferem && pos < saida.st_size) {
            const ssize_t na = pread(entrada, a, sizeof a, pos);
            const ssize_t nb = pread(fd, b, sizeof b, pos);
            if (na <= 0 || nb <= 0)
                break;
            const size_t n = static_cast<size_t>(na < nb ? na : nb);
            diferem = std::memcmp(a, b, n) != 0;
            pos += static_cast<off_t>(n);
        }
    }
    close(fd);
    return diferem;
}

} // namespace

std::FILE* abre_entrada(const char* caminho)
{
    int fd = open(caminho, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    // A directory opens for reading here, but no text can be read from it.
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    return abre_fluxo(fd, "r");
}

Saida abre_saida(const char* caminho, std::FILE* entrada)
{
    // A new file is no easier to read than the input: it takes none of the group's or the
    // others' permissions that the input lacks, and the owner may always read and write it.
    struct stat se;
    if (fstat(fileno(entrada), &se) != 0)
        return {nullptr, false};
    const mode_t modo = S_IRUSR | S_IWUSR | (se.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH));
    // No O_TRUNC: the file may turn out to be the input, and is only emptied by
    // esvazia_saida. Created exclusively first, so that the run knows whether the file is
    // its own. The second open may create too: in a shared sticky folder the kernel
    // refuses another user's file or FIFO only to an open that may create it, as it
    // refuses it to `cat >`. A file it does create (the name removed between the two
    // opens) is not known to be the run's, so a refusal leaves it.
    constexpr int escrita = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;
    int fd = open(caminho, escrita | O_EXCL, modo);
    if (fd >= 0) {
        Saida s = {abre_fluxo(fd, "w"), true};
        if (!s.fluxo)
            unlink(caminho);
        return s;
    }
    if (errno != EEXIST)
        return {nullptr, false};
    fd = open(caminho, escrita, modo);
    return {fd >= 0 ? abre_fluxo(fd, "w") : nullptr, false};
}

// A device, a pipe, a terminal or a socket has no length to cut, so an input that it may
// also be loses nothing: it is written as cat writes it. Only a regular file is compared.
Esvaziamento esvazia_saida(std::FILE* entrada, std::FILE* saida, const char* caminho)
{
    struct stat se, ss;
    if (fstat(fileno(saida), &ss) != 0)
        return saida_nao_esvaziada;
    if (!S_ISREG(ss.st_mode))
        return saida_esvaziada;
    if (fstat(fileno(entrada), &se) != 0)
        return saida_nao_esvaziada;
    if (mesma_identidade(se, ss) || (indistinguiveis(se, ss) && !bytes_diferem(fileno(entrada), caminho, ss)))
        return mesmo_arquivo;
    // An empty file needs no emptying, which on a full disk can fail.
    if (ss.st_size == 0)
        return saida_esvaziada;
    return ftruncate(fileno(saida), 0) == 0 ? saida_esvaziada : saida_nao_esvaziada;
}

// Only the file the run created goes, and only while the name still leads to it: another
// that took its name meanwhile stays, and so does the file when that cannot be told.
void descarta_saida(Saida saida, const char* caminho)
{
    struct stat aberto, nomeado;
    if (saida.criada && fstat(fileno(saida.fluxo), &aberto) == 0 && lstat(caminho, &nomeado) == 0 &&
        mesma_identidade(aberto, nomeado))
        unlink(caminho);
    std::fclose(saida.fluxo);
}
