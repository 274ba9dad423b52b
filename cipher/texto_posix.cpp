// Text streams where text mode changes no bytes: files are read and written byte for byte.
#include <cerrno>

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
    return a.st_dev != b.st_dev && a.st_size != 0 && a.st_size == b.st_size &&
           mesmo_instante(a.st_mtim, b.st_mtim) && mesmo_instante(a.st_ctim, b.st_ctim);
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
    // No O_TRUNC: the file may turn out to be the input, and is only emptied by esvazia_saida.
    // Created exclusively first, so that the run knows whether the file is its own; a file
    // removed between the two opens is looked for again.
    constexpr int escrita = O_WRONLY | O_NOCTTY | O_CLOEXEC;
    for (int vez = 0; vez < 3; ++vez) {
        int fd = open(caminho, escrita | O_CREAT | O_EXCL, modo);
        if (fd >= 0) {
            Saida s = {abre_fluxo(fd, "w"), true};
            if (!s.fluxo)
                unlink(caminho);
            return s;
        }
        if (errno != EEXIST)
            break;
        fd = open(caminho, escrita);
        if (fd >= 0)
            return {abre_fluxo(fd, "w"), false};
        if (errno != ENOENT)
            break;
    }
    return {nullptr, false};
}

Esvaziamento esvazia_saida(std::FILE* entrada, std::FILE* saida)
{
    struct stat se, ss;
    if (fstat(fileno(entrada), &se) != 0 || fstat(fileno(saida), &ss) != 0)
        return saida_nao_esvaziada;
    if (mesma_identidade(se, ss) || indistinguiveis(se, ss))
        return mesmo_arquivo;
    // Devices, pipes and terminals have no length to cut, nor has an empty file.
    if (!S_ISREG(ss.st_mode) || ss.st_size == 0)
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

int le_caractere(std::FILE* entrada)
{
    return getc_unlocked(entrada);
}

int grava_caractere(int c, std::FILE* saida)
{
    return putc_unlocked(c, saida);
}
