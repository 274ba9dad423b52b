// The files behind the text streams where text mode changes no bytes: opened, compared,
// emptied and discarded; their characters are read and written in texto_posix.h.
#include <cerrno>
#include <cstring>
#include <initializer_list>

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

// The size and both times: what two views of one file share, and what a write changes.
bool mesmo_estado(const struct stat& a, const struct stat& b)
{
    return a.st_size == b.st_size && mesmo_instante(a.st_mtim, b.st_mtim) && mesmo_instante(a.st_ctim, b.st_ctim);
}

// Two views of one file through two file systems (an overlay and its upper layer, a bind
// mount by FUSE, NFS from this host) have two device numbers, and sometimes two file
// numbers. What they share is the size and both times to the nanosecond. A file with the
// same size and modification time on another file system but a later change time is a
// copy (cp -p sets the one, not the other); an empty input has nothing to lose.
bool indistinguiveis(const struct stat& a, const struct stat& b)
{
    return a.st_dev != b.st_dev && S_ISREG(a.st_mode) && a.st_size != 0 && mesmo_estado(a, b);
}

enum Comparacao { bytes_iguais, bytes_diferentes, bytes_ilegiveis };

// The input is read where it lies, by pread, which leaves its stream where it is; the
// output through a descriptor of its own, opened by its name and taken only if it is the
// same file. Both are read in full up to `tamanho`, the size they showed: a file that
// cannot be read, or that ends before it, cannot be told apart.
Comparacao compara_bytes(int entrada, const char* caminho, const struct stat& saida)
{
    const int fd = open(caminho, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return bytes_ilegiveis;
    struct stat lida;
    Comparacao c = bytes_ilegiveis;
    if (fstat(fd, &lida) == 0 && mesma_identidade(lida, saida)) {
        char a[4096], b[sizeof a];
        off_t pos = 0;
        c = bytes_iguais;
        while (c == bytes_iguais && pos < saida.st_size) {
            const ssize_t na = pread(entrada, a, sizeof a, pos);
            const ssize_t nb = pread(fd, b, sizeof b, pos);
            if (na <= 0 || nb <= 0) {
                c = bytes_ilegiveis;
                break;
            }
            const size_t n = static_cast<size_t>(na < nb ? na : nb);
            if (std::memcmp(a, b, n) != 0)
                c = bytes_diferentes;
            pos += static_cast<off_t>(n);
        }
    }
    close(fd);
    return c;
}

// Only the bytes tell look-alikes apart, and only if neither file changed meanwhile:
// another program writing one of them while they are compared (through either view of
// one file) could make one file's two readings differ.
Esvaziamento compara_parecidos(int entrada, int saida, const char* caminho, const struct stat& se,
                               const struct stat& ss)
{
    switch (compara_bytes(entrada, caminho, ss)) {
    case bytes_iguais:
        return mesmo_arquivo;
    case bytes_ilegiveis:
        return saida_nao_esvaziada;
    case bytes_diferentes:
        break;
    }
    struct stat se2, ss2;
    if (fstat(entrada, &se2) != 0 || fstat(saida, &ss2) != 0 || !mesmo_estado(se, se2) || !mesmo_estado(ss, ss2))
        return saida_nao_esvaziada;
    return saida_esvaziada;
}

// The group's permissions of the input go to a new file only if it has the input's group:
// in a folder with the setgid bit, or for a user whose group is not the input's, it takes
// another group, whose members could not read the input. Added after the file is made,
// so that no other group ever has them; the umask applies, as it did to the rest.
bool da_permissoes_do_grupo(int fd, const struct stat& entrada)
{
    const mode_t grupo = entrada.st_mode & (S_IRGRP | S_IWGRP);
    if (grupo == 0)
        return true;
    struct stat nova;
    if (fstat(fd, &nova) != 0)
        return false;
    if (nova.st_gid != entrada.st_gid)
        return true;
    const mode_t mascara = umask(0);
    umask(mascara);
    return fchmod(fd, (nova.st_mode & 07777) | (grupo & ~mascara)) == 0;
}

} // namespace

// A stream may take a message unless it is a file that keeps its bytes (a regular file or
// a disk) and one of the run's files: it would be written into that file, over what is
// there. False when that cannot be told.
bool aceita_mensagem(std::FILE* padrao, std::FILE* entrada, std::FILE* saida)
{
    struct stat sp;
    if (fstat(fileno(padrao), &sp) != 0)
        return false;
    if (!S_ISREG(sp.st_mode) && !S_ISBLK(sp.st_mode))
        return true;
    for (std::FILE* f : {entrada, saida}) {
        struct stat sf;
        if (f && (fstat(fileno(f), &sf) != 0 || mesma_identidade(sf, sp)))
            return false;
    }
    return true;
}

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
    // A new file is no easier to read than the input: it takes none of the others'
    // permissions that the input lacks (the group's follow once its group is known), and
    // the owner may always read and write it.
    struct stat se;
    if (fstat(fileno(entrada), &se) != 0)
        return {nullptr, false};
    const mode_t modo = S_IRUSR | S_IWUSR | (se.st_mode & (S_IROTH | S_IWOTH));
    // No O_TRUNC: the file may turn out to be the input, and is only emptied by
    // esvazia_saida. Created exclusively first, so that the run knows whether the file is
    // its own. The second open may create too: in a shared sticky folder the kernel
    // refuses another user's file or FIFO only to an open that may create it, as it
    // refuses it to `cat >`. A file it does create (the name removed between the two
    // opens) is not known to be the run's, so a refusal leaves it; it gets no group
    // permission.
    constexpr int escrita = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;
    int fd = open(caminho, escrita | O_EXCL, modo);
    if (fd >= 0) {
        if (!da_permissoes_do_grupo(fd, se)) {
            close(fd);
            unlink(caminho);
            return {nullptr, false};
        }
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
    if (mesma_identidade(se, ss))
        return mesmo_arquivo;
    if (indistinguiveis(se, ss)) {
        const Esvaziamento e = compara_parecidos(fileno(entrada), fileno(saida), caminho, se, ss);
        if (e != saida_esvaziada)
            return e;
    }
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

int buffer_da_saida(std::FILE* saida)
{
    return isatty(fileno(saida)) ? _IOLBF : _IOFBF;
}
