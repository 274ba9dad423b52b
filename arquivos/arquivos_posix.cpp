// The files behind the text streams where text mode changes no bytes: opened, given
// their permissions and discarded; their characters are read and written in
// texto_posix.h, and compared in mesmo_arquivo_posix.cpp.
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "arquivos.h"

namespace {

// Wraps an open descriptor in a stream; null (the descriptor closed) on failure.
std::FILE* abre_fluxo(int fd, const char* modo)
{
    std::FILE* f = fdopen(fd, modo);
    if (!f)
        close(fd);
    return f;
}

// The permissions the input grants its owning group. Where it carries an access ACL, the
// mode's group bits are the ACL's mask, the most any entry may give, and the owning
// group's own entry says what it is given. False when that cannot be read.
bool permissoes_do_grupo(int fd, const struct stat& entrada, mode_t& grupo)
{
    grupo = entrada.st_mode & (S_IRGRP | S_IWGRP);
    if (grupo == 0)
        return true;
    // The largest value a Linux extended attribute may have.
    static unsigned char acl[1 << 16];
    const ssize_t n = fgetxattr(fd, "system.posix_acl_access", acl, sizeof acl);
    if (n < 0)
        return errno == ENODATA || errno == ENOTSUP;
    // A version, then entries of a tag, permissions and an id (2, 2 and 4 bytes), all
    // little-endian whatever the machine.
    const auto palavra = [&](ssize_t i) { return acl[i] | acl[i + 1] << 8; };
    constexpr int versao = 2, dono_do_grupo = 0x04, leitura = 4, escrita = 2;
    if (n < 4 || palavra(0) != versao)
        return false;
    for (ssize_t i = 4; i + 8 <= n; i += 8)
        if (palavra(i) == dono_do_grupo) {
            const int dado = palavra(i + 2);
            grupo &= static_cast<mode_t>(((dado & leitura) ? S_IRGRP : 0) | ((dado & escrita) ? S_IWGRP : 0));
            return true;
        }
    return false;
}

// The group's permissions of the input go to a new file only if it has the input's group:
// in a folder with the setgid bit, or for a user whose group is not the input's, it takes
// another group, whose members could not read the input. Nor if it inherited an access ACL
// from its folder's default ACL: there the mode's group bits are the mask, which holds
// the inherited entries off, and raising it would give named users what the input does
// not. Added after the file is made, so that no other group ever has them; the umask
// applies, as it did to the rest.
bool da_permissoes_do_grupo(int fd, int entrada, const struct stat& se)
{
    mode_t grupo;
    if (!permissoes_do_grupo(entrada, se, grupo))
        return false;
    if (grupo == 0)
        return true;
    struct stat nova;
    if (fstat(fd, &nova) != 0)
        return false;
    if (nova.st_gid != se.st_gid)
        return true;
    if (fgetxattr(fd, "system.posix_acl_access", nullptr, 0) >= 0)
        return true;
    if (errno != ENODATA && errno != ENOTSUP)
        return false;
    const mode_t mascara = umask(0);
    umask(mascara);
    return fchmod(fd, (nova.st_mode & 07777) | (grupo & ~mascara)) == 0;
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
        if (!da_permissoes_do_grupo(fd, fileno(entrada), se)) {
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

// Only the file the run created goes, and only while the name still leads to it: another
// that took its name meanwhile stays, and so does the file when that cannot be told.
void descarta_saida(Saida saida, const char* caminho)
{
    struct stat aberto, nomeado;
    if (saida.criada && fstat(fileno(saida.fluxo), &aberto) == 0 && lstat(caminho, &nomeado) == 0 &&
        aberto.st_dev == nomeado.st_dev && aberto.st_ino == nomeado.st_ino)
        unlink(caminho);
    // Nothing was written to it, so its close has nothing to report.
    (void)std::fclose(saida.fluxo);
}

// A terminal shows each line as it is written when the run is interactive: its input is a
// terminal or a pipe, whose text comes as it is typed or made. A whole file written to a
// terminal goes in full buffers, as cat writes it.
int buffer_da_saida(std::FILE* saida, std::FILE* entrada)
{
    struct stat se;
    const bool interativa = fstat(fileno(entrada), &se) != 0 || !S_ISREG(se.st_mode);
    return interativa && isatty(fileno(saida)) ? _IOLBF : _IOFBF;
}
