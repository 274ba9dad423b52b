// Text streams where text mode changes no bytes: files are read and written byte for byte.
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

std::FILE* abre_saida(const char* caminho)
{
    // No O_TRUNC: the file may turn out to be the input, and is only emptied by esvazia_saida.
    int fd = open(caminho, O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    return abre_fluxo(fd, "w");
}

Esvaziamento esvazia_saida(std::FILE* entrada, std::FILE* saida)
{
    struct stat se, ss;
    if (fstat(fileno(entrada), &se) != 0 || fstat(fileno(saida), &ss) != 0)
        return saida_nao_esvaziada;
    if (se.st_dev == ss.st_dev && se.st_ino == ss.st_ino)
        return mesmo_arquivo;
    // Devices, pipes and terminals have no length to cut.
    return !S_ISREG(ss.st_mode) || ftruncate(fileno(saida), 0) == 0 ? saida_esvaziada : saida_nao_esvaziada;
}

int le_caractere(std::FILE* entrada)
{
    return getc_unlocked(entrada);
}

int grava_caractere(int c, std::FILE* saida)
{
    return putc_unlocked(c, saida);
}
