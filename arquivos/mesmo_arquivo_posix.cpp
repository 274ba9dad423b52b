// The same-file check where text mode changes no bytes: the states of files that the
// decision of mesmo_arquivo.cpp reads, and whether a standard stream may be a file the
// command line names, so that a message would land in it.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "arquivos.h"
#include "mesmo_arquivo.h"

namespace {

// The state of the file `caminho` (relative to the folder `pasta`; with AT_EMPTY_PATH, of
// the descriptor `pasta` itself) as its file system has it now. FUSE and NFS keep a
// file's size and times in a cache for a while, which a plain fstat returns: a file just
// written would look unchanged through such a view, and two views of one file would
// differ. statx with AT_STATX_FORCE_SYNC asks the file system again; fstatat where the
// kernel has no statx, or a container's filter refuses it. Where the kernel has none, the
// C library may stand in for it, and refuse AT_STATX_FORCE_SYNC (EINVAL) as glibc does.
bool estado(int pasta, const char* caminho, int opcoes, struct stat& st)
{
    struct statx x;
    if (statx(pasta, caminho, opcoes | AT_STATX_FORCE_SYNC, STATX_BASIC_STATS, &x) != 0)
        return (errno == ENOSYS || errno == EPERM || errno == EINVAL) && fstatat(pasta, caminho, &st, opcoes) == 0;
    st = {};
    st.st_dev = makedev(x.stx_dev_major, x.stx_dev_minor);
    st.st_ino = x.stx_ino;
    st.st_mode = x.stx_mode;
    st.st_nlink = x.stx_nlink;
    st.st_uid = x.stx_uid;
    st.st_gid = x.stx_gid;
    st.st_rdev = makedev(x.stx_rdev_major, x.stx_rdev_minor);
    st.st_size = static_cast<off_t>(x.stx_size);
    st.st_mtim.tv_sec = static_cast<time_t>(x.stx_mtime.tv_sec);
    st.st_mtim.tv_nsec = static_cast<long>(x.stx_mtime.tv_nsec);
    st.st_ctim.tv_sec = static_cast<time_t>(x.stx_ctime.tv_sec);
    st.st_ctim.tv_nsec = static_cast<long>(x.stx_ctime.tv_nsec);
    return true;
}

// The state of the open file `fd`, fresh from its file system.
bool estado_de(int fd, struct stat& st)
{
    return estado(fd, "", AT_EMPTY_PATH, st);
}

// The state of the file that `caminho` names, fresh from its file system.
bool estado_do_nome(const char* caminho, struct stat& st)
{
    return estado(AT_FDCWD, caminho, 0, st);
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

// What the kernel says of the block device `d` in /sys/dev/block/MAJ:MIN/`nome`: its text,
// the first line without its line feed unless `linhas`; false when it has no such file.
bool do_sistema(dev_t d, const char* nome, char* linha, std::size_t tamanho, bool linhas = false)
{
    char caminho[64];
    const int n = std::snprintf(caminho, sizeof caminho, "/sys/dev/block/%u:%u/%s", major(d), minor(d), nome);
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof caminho)
        return false;
    const int fd = open(caminho, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t lidos = read(fd, linha, tamanho - 1);
    close(fd);
    if (lidos <= 0)
        return false;
    linha[lidos] = '\0';
    if (!linhas)
        linha[std::strcspn(linha, "\n")] = '\0';
    return true;
}

// The whole disk that the block device `d` is a partition of, or d itself.
dev_t disco_inteiro(dev_t d)
{
    char numeros[32];
    if (!do_sistema(d, "partition", numeros, sizeof numeros) || !do_sistema(d, "../dev", numeros, sizeof numeros))
        return d;
    // "MAJ:MIN"
    char* fim;
    const unsigned long maior = std::strtoul(numeros, &fim, 10);
    if (*fim != ':')
        return d;
    const unsigned long menor = std::strtoul(fim + 1, &fim, 10);
    return *fim == '\0' ? makedev(static_cast<unsigned>(maior), static_cast<unsigned>(menor)) : d;
}

enum Imagem { sem_imagem, com_imagem, imagem_desconhecida };

// Linux's block major of the loop devices (LOOP_MAJOR).
constexpr unsigned maior_do_loop = 7;

// The image of the loop device `disco` as the device itself tells it (LOOP_GET_STATUS64:
// the device and file number of the file under it, whatever path reaches it from here),
// through its node in /dev, which the kernel names (a device bound to no file has none);
// unknown when that node cannot be opened.
Imagem imagem_pelo_dispositivo(dev_t disco, struct stat& imagem)
{
    // Lines of NAME=value, among them DEVNAME=loop0.
    char evento[512], caminho[64] = "/dev/";
    if (!do_sistema(disco, "uevent", evento, sizeof evento, true))
        return imagem_desconhecida;
    const char* nome = std::strstr(evento, "DEVNAME=");
    if (!nome)
        return imagem_desconhecida;
    nome += std::strlen("DEVNAME=");
    const std::size_t tamanho = std::strcspn(nome, "\n");
    if (tamanho == 0 || tamanho >= sizeof caminho - std::strlen(caminho) || std::memchr(nome, '/', tamanho))
        return imagem_desconhecida;
    std::strncat(caminho, nome, tamanho);
    const int fd = open(caminho, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return imagem_desconhecida;
    struct stat no;
    loop_info64 info{};
    Imagem i = imagem_desconhecida;
    if (fstat(fd, &no) == 0 && S_ISBLK(no.st_mode) && no.st_rdev == disco)
        i = ioctl(fd, LOOP_GET_STATUS64, &info) == 0 ? com_imagem : errno == ENXIO ? sem_imagem : imagem_desconhecida;
    close(fd);
    if (i == com_imagem) {
        imagem = {};
        imagem.st_dev = static_cast<dev_t>(info.lo_device);
        imagem.st_ino = static_cast<ino_t>(info.lo_inode);
        imagem.st_mode = S_IFREG;
    }
    return i;
}

// Whether the block device `d` reads and writes a file, its image: a loop device, or a
// partition of one. The image's identity in `imagem`, from the device where its node
// opens, or else from the path the kernel gives; unknown when neither says which file
// it is, or that path reaches no file from here (a chroot).
Imagem imagem_de(dev_t d, struct stat& imagem)
{
    const dev_t disco = disco_inteiro(d);
    if (major(disco) != maior_do_loop)
        return sem_imagem;
    if (const Imagem i = imagem_pelo_dispositivo(disco, imagem); i != imagem_desconhecida)
        return i;
    static char caminho[4096 + 16];
    if (!do_sistema(disco, "loop/backing_file", caminho, sizeof caminho))
        return do_sistema(disco, "dev", caminho, sizeof caminho) ? sem_imagem : imagem_desconhecida;
    return estado_do_nome(caminho, imagem) ? com_imagem : imagem_desconhecida;
}

// Whether writing the file or disk `a` may change the bytes of the file or disk `f`: one
// is the other; f's file system lives on the disk a (on it, on a partition of it, or on
// the disk that a is a partition of); a disk is its image, so a loop device over a file
// is that file, and an image holds the file system mounted from it. True when that
// cannot be told.
bool escreve_em_ate(const struct stat& a, const struct stat& f, int fundo)
{
    if (mesma_identidade(a, f) || (S_ISBLK(a.st_mode) && S_ISBLK(f.st_mode) && a.st_rdev == f.st_rdev))
        return true;
    if (fundo == 0)
        return false;
    // Whether the disk `d` has an image for which `teste` holds; true when it cannot be told.
    const auto pela_imagem = [](dev_t d, auto teste) {
        struct stat imagem;
        switch (imagem_de(d, imagem)) {
        case sem_imagem:
            return false;
        case com_imagem:
            return teste(imagem);
        case imagem_desconhecida:
            break;
        }
        return true;
    };
    if (S_ISBLK(a.st_mode))
        return f.st_dev == a.st_rdev || disco_inteiro(f.st_dev) == a.st_rdev || disco_inteiro(a.st_rdev) == f.st_dev ||
               pela_imagem(a.st_rdev, [&](const struct stat& i) { return escreve_em_ate(i, f, fundo - 1); });
    // A file is the disk whose image it is, f itself or the disk f lives on.
    const auto imagem_e_a = [&](const struct stat& i) { return escreve_em_ate(a, i, fundo - 1); };
    return S_ISREG(a.st_mode) && ((S_ISBLK(f.st_mode) && f.st_rdev != 0 && pela_imagem(f.st_rdev, imagem_e_a)) ||
                                  (f.st_dev != 0 && pela_imagem(f.st_dev, imagem_e_a)));
}

// Whether a stream whose file is `padrao` may be the file `f`: the same file, a disk that
// holds it or that it holds, or a look-alike on another file system, which may be it
// seen another way. Not an empty look-alike, as for the run's own two files: an empty
// file beside another made in the same clock tick (a new log, a file of /proc) is the
// common case, and it has no text to lose.
bool talvez_o_mesmo(const struct stat& f, const struct stat& padrao)
{
    return escreve_em(padrao, f) || (f.st_size != 0 && parecidos(f, padrao));
}

// A socket whose other end is this process itself: a standard descriptor that the caller
// left closed, which the start holds on a socket pair so that no file takes its number.
// Nobody reads it: a message written there is lost.
bool fechado_pelo_chamador(int fd)
{
    ucred quem;
    socklen_t tamanho = sizeof quem;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &quem, &tamanho) == 0 && quem.pid == getpid();
}

// The errors of a name that leads to no file at all; any other leaves it unknown.
bool sem_arquivo(int erro)
{
    return erro == ENOENT || erro == ENOTDIR || erro == ENAMETOOLONG || erro == ELOOP;
}

} // namespace

bool estado_do_fluxo(std::FILE* f, Estado& e)
{
    return estado_de(fileno(f), e);
}

bool guarda_bytes(const Estado& e)
{
    return S_ISREG(e.st_mode) || S_ISBLK(e.st_mode);
}

bool tem_comprimento(const Estado& e)
{
    return S_ISREG(e.st_mode);
}

// A disk that holds the file, or a file that is the file's disk, writes in it too.
bool escreve_em(const Estado& a, const Estado& f)
{
    return escreve_em_ate(a, f, 2);
}

bool noutro_sistema(const Estado& a, const Estado& b)
{
    return S_ISREG(a.st_mode) && a.st_dev != b.st_dev;
}

unsigned long long comprimento(const Estado& e)
{
    return static_cast<unsigned long long>(e.st_size);
}

// Two views of one file through two file systems (an overlay and its upper layer, a bind
// mount by FUSE, NFS from this host) have two device numbers, and sometimes two file
// numbers. What they share is the size and both times to the nanosecond. A file with the
// same size and modification time on another file system but a later change time is a
// copy (cp -p sets the one, not the other).
bool parecidos(const Estado& a, const Estado& b)
{
    return a.st_dev != b.st_dev && S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && mesmo_estado(a, b);
}

// A file that another program writes meanwhile cannot be judged by what was read of it.
bool parado(std::FILE* f, const Estado& antes)
{
    struct stat agora;
    return estado_de(fileno(f), agora) && mesmo_estado(antes, agora);
}

// The input is read where it lies, by pread, which leaves its stream where it is; the
// output through a descriptor of its own, opened by its name and taken only if it is the
// same file. Both are read in full up to the size they showed: a file that cannot be
// read, or that ends before it, cannot be told apart.
Comparacao compara_bytes(std::FILE* fluxo_de_entrada, std::FILE* /*saida*/, const char* caminho, const Estado& saida)
{
    const int entrada = fileno(fluxo_de_entrada);
    const int fd = open(caminho, O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return bytes_ilegiveis;
    struct stat lida;
    Comparacao c = bytes_ilegiveis;
    if (estado_de(fd, lida) && mesma_identidade(lida, saida)) {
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

bool esvazia(std::FILE* f)
{
    return ftruncate(fileno(f), 0) == 0;
}

// A stream may take a message unless it is a file that keeps its bytes (a regular file or
// a disk) and may be one that the command line names: seen through the run's stream where
// it is open, and by its name in any case, since a file that did not open is named too.
// Nor when the caller left it closed. False when that cannot be told.
bool aceita_mensagem(std::FILE* padrao, const Arquivos& a)
{
    struct stat sp;
    if (!estado_de(fileno(padrao), sp))
        return false;
    if (S_ISSOCK(sp.st_mode))
        return !fechado_pelo_chamador(fileno(padrao));
    if (!S_ISREG(sp.st_mode) && !S_ISBLK(sp.st_mode))
        return true;
    for (std::FILE* f : {a.entrada, a.saida}) {
        struct stat sf;
        if (f && (!estado_de(fileno(f), sf) || talvez_o_mesmo(sf, sp)))
            return false;
    }
    for (const char* caminho : {a.arq_entrada, a.arq_saida}) {
        struct stat sn;
        if (estado_do_nome(caminho, sn) ? talvez_o_mesmo(sn, sp) : !sem_arquivo(errno))
            return false;
    }
    return true;
}
