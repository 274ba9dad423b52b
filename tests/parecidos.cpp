// End to end: an output that may be the input seen another way. One file seen through two
// file systems, or two volumes, has two identities; files there that look alike (the same
// size, not empty, and the same times) are told apart by their bytes, and a pair that
// cannot be told apart is refused, with the output's open message.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "modelo.h"
#include "ponta_a_ponta.h"

namespace {

// `n` bytes of text that differ from block to block, so that no block is the copy of another.
std::string texto_de(std::size_t n)
{
    std::string s;
    for (int i = 0; s.size() < n; ++i)
        s += "Linha " + std::to_string(i) + " de uma carta comprida.\n";
    s.resize(n);
    return s;
}

// Appends `mais` to the file `p`, as a writer that another program is does.
void acrescenta(const fs::path& p, const std::string& mais)
{
    const int fd = open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    EXPECT_EQ(write(fd, mais.data(), mais.size()), static_cast<ssize_t>(mais.size())) << p;
    close(fd);
}

// `s` with its byte at `pos` changed.
std::string trocado(std::string s, std::size_t pos)
{
    s[pos] = s[pos] == '#' ? '%' : '#';
    return s;
}

std::string saida_esperada(const std::string& comando, const std::string& entrada)
{
    return gravado(comando == "CIFRA" ? cifra_modelo(lido(entrada)) : decifra_modelo(lido(entrada)));
}

// Two views of one file through two file systems, an overlay and the folders of its
// layers, have two device numbers; they cannot be told apart, so writing one would empty
// the other. An empty file has nothing to lose.
TEST_F(Trocaletra, OneFileSeenThroughTwoFileSystemsIsOneFile)
{
    for (const char* d : {"l", "u", "w", "m"})
        fs::create_directory(pasta / d);
    const std::string texto = "Texto de uma carta.\n", baixo = "Na camada de baixo.\n";
    cria("u/u.txt", texto);
    cria("l/b.txt", baixo);
    cria("u/vazio", "");
    const std::string camadas = "lowerdir=" + (pasta / "l").string() + ",upperdir=" + (pasta / "u").string() +
                                ",workdir=" + (pasta / "w").string();
    if (const std::string motivo = monta_para_o_caso("overlay", pasta / "m", camadas); !motivo.empty())
        GTEST_SKIP() << motivo;
    // clang-format off
    const Recusa casos[] = {
        {{"CIFRA", "m/u.txt", "u/u.txt"}, mesmo},
        {{"CIFRA", "u/u.txt", "m/u.txt"}, mesmo},
        {{"DECIFRA", "m/u.txt", "u/u.txt"}, mesmo},
        {{"DECIFRA", "u/u.txt", "m/u.txt"}, mesmo},
        {{"CIFRA", "m/b.txt", "l/b.txt"}, mesmo},
    };
    // clang-format on
    for (const Recusa& c : casos) {
        SCOPED_TRACE(descreve(c.palavras));
        const Execucao r = roda(c.palavras);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(c.mensagem));
        EXPECT_EQ(le("u/u.txt"), texto);
        EXPECT_EQ(le("l/b.txt"), baixo);
    }
    roda_bem({"CIFRA", "m/vazio", "u/vazio"});
    EXPECT_EQ(le("u/vazio"), "");
}

// Two files on two file systems, `a` and `b`, with the bytes `bytes_a` and `bytes_b` (b made
// `tamanho_b` long, sparse, when that is given, and `prepara_b` done to it) and the
// modification times `ma` and `mb`; their change times are the moment they were given
// those, from a clock that is coarse, and so the same for both; or, with `b_depois`, a
// later one for b, as cp -p gives a copy. Made anew each time, so that no status call
// since their last change makes the file system take a finer clock for the next one
// (Linux's multigrain times). False when the clock never gave both the same change time.
bool faz_par(
    const fs::path& a, const std::string& bytes_a, timespec ma, const fs::path& b, const std::string& bytes_b,
    timespec mb, bool b_depois, std::uintmax_t tamanho_b = 0, const std::function<void()>& prepara_b = [] {})
{
    for (int vez = 0; vez < 100; ++vez) {
        fs::remove(a);
        fs::remove(b);
        escreve(a, bytes_a);
        escreve(b, bytes_b);
        if (tamanho_b)
            fs::resize_file(b, tamanho_b);
        prepara_b();
        const timespec ta[2] = {ma, ma}, tb[2] = {mb, mb};
        utimensat(AT_FDCWD, a.c_str(), ta, 0);
        utimensat(AT_FDCWD, b.c_str(), tb, 0);
        struct stat sa, sb;
        if (b_depois) {
            usleep(50000);
            chmod(b.c_str(), 0644);
            return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 &&
                   (sb.st_ctim.tv_sec > sa.st_ctim.tv_sec ||
                    (sb.st_ctim.tv_sec == sa.st_ctim.tv_sec && sb.st_ctim.tv_nsec > sa.st_ctim.tv_nsec));
        }
        if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_ctim.tv_sec == sb.st_ctim.tv_sec &&
            sa.st_ctim.tv_nsec == sb.st_ctim.tv_nsec)
            return true;
    }
    return false;
}

const char* const relogio_fino =
    "two files changed at once never got the same change time: this file system's clock is too fine";

// Files on the case's file system and on a tmpfs of its own, changed within one tick of
// the clock: the same size, the same modification time and the same change time. With the
// same bytes nothing tells them apart, and they are refused as one file (nothing is lost:
// the output already holds the input's bytes). Any difference makes them two files: their
// bytes, a modification time one nanosecond apart, or a later change time (a copy made by
// cp -p). On one file system the device and the inode tell them apart, whatever they hold.
TEST_F(Trocaletra, LookAlikeFilesOnTwoFileSystemsAreToldApartByTheirTimesAndBytes)
{
    fs::create_directory(pasta / "outra");
    if (const std::string motivo = monta_para_o_caso("tmpfs", pasta / "outra", "size=1m"); !motivo.empty())
        GTEST_SKIP() << motivo;
    struct Par {
        const char* comando;
        std::string saida;  // the output's bytes before the run; the input's are `texto`
        long nanossegundos; // the output's modification time after the input's
        bool mudada_depois; // the output's change time later than the input's
        const char* onde;   // the output, on the tmpfs or beside the input
        bool gravado;
    };
    const std::string texto = "Texto de uma carta.\n";
    const Par casos[] = {
        {"CIFRA", texto, 0, false, "outra/saida.txt", false},
        {"DECIFRA", texto, 0, false, "outra/saida.txt", false},
        {"CIFRA", "Texto de uma carte.\n", 0, false, "outra/saida.txt", true},
        {"CIFRA", texto, 1, false, "outra/saida.txt", true},
        {"DECIFRA", texto, 0, true, "outra/saida.txt", true},
        {"CIFRA", texto, 0, false, "saida.txt", true},
        {"DECIFRA", texto, 0, false, "saida.txt", true},
    };
    const timespec ontem = {1700000000, 5};
    for (const Par& c : casos) {
        SCOPED_TRACE(std::string(c.comando) + " over " + c.onde + " [" + c.saida + "], modified " +
                     std::to_string(c.nanossegundos) + " ns later" + (c.mudada_depois ? ", changed later" : ""));
        const timespec ms = {ontem.tv_sec, ontem.tv_nsec + c.nanossegundos};
        if (!faz_par(pasta / "texto.txt", texto, ontem, pasta / c.onde, c.saida, ms, c.mudada_depois))
            GTEST_SKIP() << falta(relogio_fino);
        if (c.gravado) {
            roda_bem({c.comando, "texto.txt", c.onde});
            EXPECT_EQ(le(c.onde), saida_esperada(c.comando, texto));
        } else {
            confere_recusa({{c.comando, "texto.txt", c.onde}, mesmo});
            EXPECT_EQ(le(c.onde), c.saida);
        }
        EXPECT_EQ(le("texto.txt"), texto);
    }
}

// FUSE views that report the change time as the modification time (bindfs
// --ctime-from-mtime; exFAT through FUSE does the same) make look-alikes at will: the same
// modification time gives the same change time. Their bytes tell them apart, wherever they
// differ: other bytes are written; the same bytes, one file seen through two views or a
// copy, stay refused as one file, and keep them. Files of another size, or with a
// modification time a whole second apart, are not look-alikes. The views keep no
// attributes in a cache: each case makes its files anew and must see them as they are.
TEST_F(Trocaletra, LookAlikeFilesThroughFuseViewsAreToldApartByTheirBytes)
{
    for (const char* d : {"A", "vA", "B", "vB", "vA2"})
        fs::create_directories(pasta / d);
    struct Vista {
        const char* origem;
        const char* vista;
    };
    for (const Vista& v : {Vista{"A", "vA"}, Vista{"B", "vB"}, Vista{"A", "vA2"}}) {
        const std::string motivo = monta_bindfs(v.origem, v.vista, {"--ctime-from-mtime"});
        if (!motivo.empty())
            GTEST_SKIP() << motivo;
    }
    struct Par {
        const char* comando;
        std::string entrada; // A/carta, read through vA
        std::string saida;   // B/carta before the run, written through vB; none: A/carta through vA2
        long segundos;       // the output's modification time after the input's
        bool gravado;
    };
    const std::string bloco = texto_de(4096), bloco_e_um = texto_de(4097), tres = texto_de(3 * 4096 + 10);
    const std::string dez_mil = texto_de(10000), curto = "Texto um.\n", nada;
    const Par casos[] = {
        {"CIFRA", "x", "y", 0, true},
        {"CIFRA", "x", "x", 0, false},
        {"CIFRA", bloco, trocado(bloco, 0), 0, true},
        {"DECIFRA", bloco, trocado(bloco, 4095), 0, true},
        {"CIFRA", bloco_e_um, trocado(bloco_e_um, 4096), 0, true},
        {"DECIFRA", bloco_e_um, bloco_e_um, 0, false},
        {"CIFRA", dez_mil, trocado(dez_mil, 6000), 0, true},
        {"CIFRA", tres, trocado(tres, 10), 0, true},
        {"DECIFRA", tres, tres, 0, false},
        {"CIFRA", curto, curto + "E mais.\n", 0, true},
        {"CIFRA", curto, curto, 1, true},
        {"CIFRA", bloco_e_um, nada, 0, false},
        {"DECIFRA", curto, nada, 0, false},
    };
    const long agora = 1700000000;
    for (const Par& c : casos) {
        const bool mesma = c.saida.empty();
        const std::string saida = mesma ? "vA2/carta" : "vB/carta", no_disco = mesma ? "A/carta" : "B/carta";
        SCOPED_TRACE(std::string(c.comando) + " vA/carta " + saida + ", " + std::to_string(c.entrada.size()) +
                     " bytes" + (mesma ? ", one file" : ""));
        esvazia(pasta / "A");
        esvazia(pasta / "B");
        cria("A/carta", c.entrada);
        if (!mesma)
            cria("B/carta", c.saida);
        const timespec te[2] = {{agora, 123456789}, {agora, 123456789}};
        const timespec ts[2] = {{agora + c.segundos, 123456789}, {agora + c.segundos, 123456789}};
        ASSERT_EQ(utimensat(AT_FDCWD, (pasta / "A/carta").c_str(), te, 0), 0);
        if (!mesma) {
            ASSERT_EQ(utimensat(AT_FDCWD, (pasta / "B/carta").c_str(), ts, 0), 0);
        }
        struct stat se, ss;
        ASSERT_EQ(stat((pasta / "vA/carta").c_str(), &se), 0);
        ASSERT_EQ(stat((pasta / saida).c_str(), &ss), 0);
        if (se.st_size == ss.st_size && c.segundos == 0) {
            ASSERT_TRUE(se.st_dev != ss.st_dev && se.st_ctim.tv_sec == ss.st_ctim.tv_sec &&
                        se.st_ctim.tv_nsec == ss.st_ctim.tv_nsec)
                << "the views should show two look-alike files";
        }
        const std::string antes = le(no_disco);
        if (c.gravado) {
            roda_bem({c.comando, "vA/carta", saida});
            EXPECT_TRUE(mesmos_bytes(le(no_disco), saida_esperada(c.comando, c.entrada)));
        } else {
            confere_recusa({{c.comando, "vA/carta", saida}, mesmo});
            EXPECT_TRUE(mesmos_bytes(le(no_disco), antes));
        }
        EXPECT_TRUE(mesmos_bytes(le("A/carta"), c.entrada));
    }
}

// Look-alikes whose bytes cannot all be read cannot be told apart: refused, with the
// output's open message, and left as they were. Here they differ only in their last block,
// so that only a comparison read to the end could tell them apart: a read of either fails
// (strace), or the output is another user's that the run may write but not read (mode
// 0200, the run as that user).
TEST_F(Trocaletra, LookAlikesThatCannotBeReadAreRefused)
{
    if (crlf)
        GTEST_SKIP() << "Wine reads a file in wineserver's way, and has no users of its own; the Windows case "
                        "is LookAlikeFilesOnTwoVolumesAreToldApartByTheirBytes";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    fs::create_directory(pasta / "outra");
    if (const std::string motivo = monta_para_o_caso("tmpfs", pasta / "outra", "size=1m"); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string texto = texto_de(std::size_t{3} * 4096), outro = trocado(texto, texto.size() - 1);
    const fs::path entrada = pasta / "texto.txt", saida = pasta / "outra/saida.txt";
    const timespec ontem = {1700000000, 5};
    struct Falha {
        const char* comando;
        Partida partida;
        const std::string& mensagem;
    };
    const auto le_falha = [&](const fs::path& arquivo, int vez) {
        return sob_strace({"-o", "/dev/null", "-P", arquivo.string(), "-e", "trace=pread64", "-e",
                           "inject=pread64:error=EIO:when=" + std::to_string(vez)});
    };
    std::vector<Falha> casos = {
        {"CIFRA", le_falha(saida, 1), abrir_cifrado},
        {"DECIFRA", le_falha(saida, 2), abrir_claro},
        {"CIFRA", le_falha(entrada, 3), abrir_cifrado},
    };
    const uid_t outro_usuario = 65534;
    if (geteuid() == 0)
        casos.push_back({"CIFRA", por_outro_usuario(), abrir_cifrado});
    ASSERT_EQ(chmod(raiz.c_str(), 0755), 0);
    ASSERT_EQ(chmod(pasta.c_str(), 0755), 0);

    for (const Falha& c : casos) {
        SCOPED_TRACE(std::string(c.comando) + " " + linha_de_comando({}, c.partida)[0] +
                     (c.partida.prefixo.size() > 6 ? " " + c.partida.prefixo.back() : ""));
        const bool de_outro = c.partida.outro_usuario;
        const auto so_para_escrever = [&] {
            if (de_outro &&
                (chmod(saida.c_str(), 0200) != 0 || chown(saida.c_str(), outro_usuario, outro_usuario) != 0))
                ADD_FAILURE() << saida << ": " << std::strerror(errno);
        };
        if (!faz_par(entrada, texto, ontem, saida, outro, ontem, false, 0, so_para_escrever))
            GTEST_SKIP() << falta(relogio_fino);
        confere_recusa({{c.comando, "texto.txt", "outra/saida.txt"}, c.mensagem}, c.partida);
        EXPECT_TRUE(mesmos_bytes(conteudo(saida), outro));
        EXPECT_TRUE(mesmos_bytes(le("texto.txt"), texto));
    }
}

// A file that changes while the bytes are compared cannot be told apart: the run reads
// both identities again afterwards, and refuses when either file's size or times moved.
// The comparison's first read is held back (strace), the input is written meanwhile, and
// the run let go. A hold that ends before the write is done proves nothing, and is made
// longer.
TEST_F(Trocaletra, LookAlikeChangedWhileComparedIsRefused)
{
    if (crlf)
        GTEST_SKIP() << "Wine reads a file in wineserver's way";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    fs::create_directory(pasta / "outra");
    if (const std::string motivo = monta_para_o_caso("tmpfs", pasta / "outra", "size=1m"); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string texto = texto_de(5000), outro = trocado(texto, texto.size() - 1);
    const fs::path entrada = pasta / "texto.txt", saida = pasta / "outra/saida.txt";
    const timespec ontem = {1700000000, 5};
    for (long espera_us = 1000000;; espera_us *= 2) {
        ASSERT_LE(espera_us, 64000000) << "the write never came while the comparison was held";
        if (!faz_par(entrada, texto, ontem, saida, outro, ontem, false))
            GTEST_SKIP() << falta(relogio_fino);
        const pid_t pid = inicia({"CIFRA", "texto.txt", "outra/saida.txt"},
                                 sob_strace({"-o", "/dev/null", "-P", saida.string(), "-e", "trace=pread64", "-e",
                                             "inject=pread64:delay_enter=" + std::to_string(espera_us) + ":when=1"}));
        ASSERT_GT(pid, 0);
        pid_t programa_pid = -1;
        const auto retido = [&] {
            programa_pid = filho_de(pid);
            return programa_pid > 0 && na_chamada_sobre(programa_pid, SYS_pread64, saida);
        };
        const bool visto = espera(retido, pid);
        if (visto) {
            const int fd = open(entrada.c_str(), O_WRONLY | O_CLOEXEC);
            EXPECT_EQ(pwrite(fd, "T", 1, 0), 1) << std::strerror(errno);
            close(fd);
        }
        const bool ainda = visto && retido();
        const Execucao r = termina(pid);
        ASSERT_TRUE(visto) << "the comparison was never seen held: status " << r.status << ", " << r.saida;
        if (!ainda)
            continue;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, abrir_cifrado);
        EXPECT_TRUE(mesmos_bytes(conteudo(saida), outro));
        EXPECT_TRUE(mesmos_bytes(le("texto.txt"), "T" + texto.substr(1)));
        break;
    }
}

// A file system mounted from an image (a loop device over a file) lives in that file:
// the image, or the device, written as the output of a file in that file system would
// overwrite both. Refused as the same file: the image keeps its size, its file its text.
TEST_F(Trocaletra, ImageIsNeverTheOutputOfAFileInsideIt)
{
    if (crlf)
        GTEST_SKIP() << "a disk as a file of the command line is POSIX: Wine gives it none";
    constexpr std::size_t tamanho = std::size_t{4} << 20;
    cria("fs.img", std::string(tamanho, '\0'));
    const Execucao mkfs = roda({}, por_comando({"sh", "-c", "mke2fs -q -F -t ext4 -O ^has_journal \"$1\"", "sh",
                                                (pasta / "fs.img").string()}));
    ASSERT_EQ(mkfs.status, 0) << "mke2fs (Debian package e2fsprogs): " << mkfs.erros;
    int disco;
    std::string nome;
    if (const std::string motivo = dispositivo_de_loop(pasta / "fs.img", disco, nome); !motivo.empty())
        GTEST_SKIP() << motivo;
    ASSERT_GE(disco, 0);
    fs::create_directory(pasta / "mnt");
    if (const std::string motivo = monta_para_o_caso("ext4", pasta / "mnt", "", nome.c_str()); !motivo.empty()) {
        close(disco);
        GTEST_SKIP() << motivo;
    }
    const std::string texto = texto_de(5000);
    cria("mnt/carta.txt", texto);
    const Recusa casos[] = {
        {{"CIFRA", "mnt/carta.txt", "fs.img"}, mesmo},
        {{"DECIFRA", "mnt/carta.txt", "fs.img"}, mesmo},
        {{"CIFRA", "mnt/carta.txt", nome}, mesmo},
    };
    for (const Recusa& c : casos) {
        SCOPED_TRACE(descreve(c.palavras));
        confere_recusa(c);
        EXPECT_EQ(fs::file_size(pasta / "fs.img"), tamanho);
        EXPECT_TRUE(mesmos_bytes(le("mnt/carta.txt"), texto));
    }
    close(disco);
}

// A loop device is known by the file under it, which the device itself names: once that
// file has lost the name it had (a hard link keeps it), the path the kernel keeps for it
// leads nowhere, and the device is still that file and no other. Where the device's own
// node cannot be opened, that path tells which file it is; where neither can, the run
// cannot tell, and refuses. Another file may be written to the device.
TEST_F(Trocaletra, LoopDeviceIsKnownByItsImageWhateverPathLeadsToIt)
{
    if (crlf)
        GTEST_SKIP() << "a disk as a file of the command line is POSIX: Wine gives it none";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string bytes(4096, 'x'), carta = "Carta.\n";
    cria("imagem", bytes);
    cria("carta.txt", carta);
    int disco;
    std::string nome;
    // The command line names the device by a node of the case, so that strace can refuse
    // the program's own open of the node in /dev alone.
    if (const std::string motivo = no_de_loop(pasta / "imagem", "disco", disco, nome); !motivo.empty())
        GTEST_SKIP() << motivo;
    ASSERT_GE(disco, 0);
    struct Disco {
        bool sem_nome;    // the image known by a hard link only
        bool no_recusado; // the device's node in /dev does not open
        const char* entrada;
        const std::string* mensagem; // null for a run that writes the device
    };
    // clang-format off
    const Disco casos[] = {
        {false, false, "carta.txt", nullptr},
        {false, true, "imagem", &mesmo},
        {false, true, "carta.txt", nullptr},
        {true, false, "outra", &mesmo},
        {true, false, "carta.txt", nullptr},
        {true, true, "carta.txt", &mesmo},
    };
    // clang-format on
    for (const Disco& c : casos) {
        if (c.sem_nome && fs::exists(pasta / "imagem")) {
            fs::create_hard_link(pasta / "imagem", pasta / "outra");
            fs::remove(pasta / "imagem");
        }
        SCOPED_TRACE(std::string("CIFRA ") + c.entrada + " disco" + (c.sem_nome ? ", the image's name removed" : "") +
                     (c.no_recusado ? ", " + nome + " refused" : ""));
        ASSERT_EQ(pwrite(disco, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        Partida partida =
            c.no_recusado
                ? sob_strace({"-o", "/dev/null", "-P", nome, "-e", "trace=openat", "-e", "inject=openat:error=ENOENT"})
                : Partida{};
        // A pipe, which no name reaches: a file there could be the image, which the last
        // run cannot tell, and would take no message.
        partida.saida.tipo = cano;
        const Execucao r = roda({"CIFRA", c.entrada, "disco"}, partida);
        char recebido[4096];
        ASSERT_EQ(pread(disco, recebido, sizeof recebido, 0), static_cast<ssize_t>(sizeof recebido));
        if (c.mensagem) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.saida, *c.mensagem);
            EXPECT_TRUE(mesmos_bytes(std::string(recebido, sizeof recebido), bytes));
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.saida, "");
            EXPECT_EQ(std::string(recebido, carta.size()), cifra_modelo(carta));
        }
    }
    close(disco);
}

// A FUSE view that keeps a file's size and times in a cache (bindfs and sshfs do, for a
// second; here for a minute) shows a file just written through its real name as it was.
// The run asks the file system afresh, so the view is still that file: as the output of
// the file it views, or as the input of it, it is refused as the same file, and a
// refusal's message never lands in it as standard output.
TEST_F(Trocaletra, ViewWhoseCacheIsBehindIsStillTheFile)
{
    for (const char* d : {"A", "vA"})
        fs::create_directory(pasta / d);
    if (const std::string motivo = monta_fuse(
            {"bindfs", "-f", "-o", "attr_timeout=60,entry_timeout=60", (pasta / "A").string(), (pasta / "vA").string()},
            pasta / "vA");
        !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string texto = texto_de(5000), mais = "Uma linha a mais.\n";
    // Each its own file: the view keeps what it saw of the last one.
    struct Vista {
        std::vector<std::string> palavras;
        const char* arquivo;
        bool saida_na_vista; // standard output appended to the view
    };
    const Vista casos[] = {
        {{"CIFRA", "A/a.txt", "vA/a.txt"}, "a.txt", false},
        {{"DECIFRA", "vA/b.txt", "A/b.txt"}, "b.txt", false},
        {{"CIFRA", "A/c.txt", "A/c.txt"}, "c.txt", true},
    };
    for (const Vista& c : casos) {
        SCOPED_TRACE(descreve(c.palavras) + (c.saida_na_vista ? " >>vA/" + std::string(c.arquivo) : ""));
        const fs::path real = pasta / "A" / c.arquivo, vista = pasta / "vA" / c.arquivo;
        escreve(real, texto);
        struct stat visto;
        ASSERT_EQ(stat(vista.c_str(), &visto), 0);
        ASSERT_EQ(visto.st_size, static_cast<off_t>(texto.size()));
        acrescenta(real, mais);
        Partida partida;
        if (c.saida_na_vista)
            partida.saida = {vista, O_WRONLY | O_APPEND};
        const Execucao r = roda(c.palavras, partida);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(c.saida_na_vista ? r.erros : r.saida, mesmo);
        EXPECT_TRUE(mesmos_bytes(conteudo(real), texto + mais));
    }
}

// A pair on two file systems is judged by the states read of both, and read again before
// the output is cut: a writer that appends to the file between the two readings makes one
// file look like two, which must never let it be emptied. The run is stopped (strace
// sends it SIGSTOP as the call returns) once it has read the output's state, and goes on
// only when the writer has written. It refuses, with the output's open message, and the
// file keeps its text and what the writer added.
TEST_F(Trocaletra, FileWrittenWhileThePairIsJudgedIsNeverEmptied)
{
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    for (const char* d : {"A", "vA"})
        fs::create_directory(pasta / d);
    if (const std::string motivo = monta_bindfs("A", "vA"); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string texto = texto_de(5000), mais = "Uma linha a mais.\n";
    const fs::path saida = pasta / "vA/f.txt";
    struct Comando {
        const char* comando;
        const std::string& mensagem;
    };
    for (const Comando& c : {Comando{"CIFRA", abrir_cifrado}, Comando{"DECIFRA", abrir_claro}}) {
        SCOPED_TRACE(std::string(c.comando) + " A/f.txt vA/f.txt");
        cria("A/f.txt", texto);
        bool parado;
        const Execucao r = roda_parando(
            {c.comando, "A/f.txt", "vA/f.txt"},
            {"-P", saida.string(), "-e", "trace=%%stat", "-e", "inject=%%stat:signal=SIGSTOP:when=1"},
            [&] { acrescenta(pasta / "A/f.txt", mais); }, parado);
        ASSERT_TRUE(parado) << "the run was never seen stopped after reading the output's state";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, c.mensagem);
        EXPECT_TRUE(mesmos_bytes(le("A/f.txt"), texto + mais));
    }
}

// Windows applies the same rule to two volumes. Under Wine the drive letters v: and w:,
// which the tests' Wine setup points at two folders of TMPDIR before Wine starts, are two
// volumes; x: is v:'s folder again. The size is compared in full, its high word too: an
// output of 4 GiB and one byte is no look-alike of a one-byte input. An output that
// another process holds open without sharing its reading cannot be read, and so cannot be
// told apart.
TEST_F(Trocaletra, LookAlikeFilesOnTwoVolumesAreToldApartByTheirBytes)
{
    if (!crlf)
        GTEST_SKIP() << "drive letters are Windows' own";
    ASSERT_FALSE(prefixo_wine.empty()) << "this case needs --wineprefix";
    std::error_code erro;
    const fs::path a = fs::read_symlink(prefixo_wine / "dosdevices" / "v:", erro);
    const fs::path b = fs::read_symlink(prefixo_wine / "dosdevices" / "w:", erro);
    ASSERT_FALSE(erro) << "the tests' Wine setup makes the drive letters v: and w:";
    struct Par {
        const char* comando;
        std::string entrada; // v:\carta.txt
        std::string saida;   // w:\carta.txt before the run
        long segundos = 0;   // the output's last write after the input's
        bool mudada_depois = false;
        std::uintmax_t tamanho = 0;            // the output made this long, sparse, past its bytes
        bool segura = false;                   // held open by another process, its reading not shared
        const std::string* mensagem = nullptr; // the refusal; none: written
    };
    const std::string bloco = texto_de(4096), bloco_e_um = texto_de(4097), tres = texto_de(3 * 4096 + 10);
    const std::string um = "Texto um.\n", outro = "Texto do.\n";
    const std::uintmax_t quatro_gib_e_um = (std::uintmax_t{4} << 30) + 1;
    const Par casos[] = {
        {"CIFRA", "x", "y"},
        {"CIFRA", "x", "x", 0, false, 0, false, &mesmo},
        {"CIFRA", bloco, trocado(bloco, 4095)},
        {"CIFRA", bloco_e_um, trocado(bloco_e_um, 4096)},
        {"DECIFRA", bloco_e_um, bloco_e_um, 0, false, 0, false, &mesmo},
        {"CIFRA", tres, trocado(tres, 10)},
        {"CIFRA", "", ""},
        {"CIFRA", um, um + "E mais.\n"},
        {"DECIFRA", um, um + "E mais.\n"},
        {"CIFRA", um, um, 1},
        {"DECIFRA", um, um, 0, true},
        {"CIFRA", "a", "a", 0, false, quatro_gib_e_um},
        {"CIFRA", um, outro, 0, false, 0, true, &abrir_cifrado},
    };
    const timespec ontem = {1700000000, 123456700};
    for (const Par& c : casos) {
        SCOPED_TRACE(std::string(c.comando) + " v:\\carta.txt (" + std::to_string(c.entrada.size()) +
                     " bytes) w:\\carta.txt (" + std::to_string(c.tamanho ? c.tamanho : c.saida.size()) + " bytes)" +
                     (c.segundos ? ", written later" : "") + (c.mudada_depois ? ", changed later" : "") +
                     (c.segura ? ", held open" : ""));
        const timespec ms = {ontem.tv_sec + c.segundos, ontem.tv_nsec};
        if (!faz_par(a / "carta.txt", c.entrada, ontem, b / "carta.txt", c.saida, ms, c.mudada_depois, c.tamanho))
            GTEST_SKIP() << falta(relogio_fino);
        Partida partida;
        if (c.segura) {
            partida.pelo_lancador = true;
            partida.segura = "w:\\carta.txt";
        }
        const std::vector<std::string> palavras = {c.comando, "v:\\carta.txt", "w:\\carta.txt"};
        if (c.mensagem) {
            confere_recusa({palavras, *c.mensagem}, partida);
            EXPECT_TRUE(mesmos_bytes(conteudo(b / "carta.txt"), c.saida));
        } else {
            const Execucao r = roda(palavras, partida);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.saida, "");
            EXPECT_TRUE(mesmos_bytes(conteudo(b / "carta.txt"), saida_esperada(c.comando, c.entrada)));
        }
        EXPECT_TRUE(mesmos_bytes(conteudo(a / "carta.txt"), c.entrada));
    }
    ASSERT_TRUE(faz_par(a / "carta.txt", um, ontem, b / "carta.txt", um, ontem, false));
    confere_recusa({{"DECIFRA", "v:\\carta.txt", "x:\\carta.txt"}, mesmo});
    EXPECT_EQ(conteudo(a / "carta.txt"), um);
    // On one volume the file's number tells two files apart, whatever they hold.
    if (!faz_par(a / "carta.txt", um, ontem, a / "copia.txt", um, ontem, false))
        GTEST_SKIP() << falta(relogio_fino);
    roda_bem({"CIFRA", "v:\\carta.txt", "v:\\copia.txt"});
    EXPECT_TRUE(mesmos_bytes(conteudo(a / "copia.txt"), saida_esperada("CIFRA", um)));
    // Nor is such a file of one volume taken for the file of standard output: the message
    // goes there (a handle the launcher opened, whose volume is known).
    fs::create_directory(a / "pasta");
    if (!faz_par(a / "carta.txt", um, ontem, a / "copia.txt", um, ontem, false))
        GTEST_SKIP() << falta(relogio_fino);
    Partida partida;
    partida.pelo_lancador = true;
    partida.anexa = "v:\\copia.txt";
    const Execucao r = roda({"CIFRA", "v:\\carta.txt", "v:\\pasta"}, partida);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.erros, "");
    EXPECT_TRUE(mesmos_bytes(conteudo(a / "copia.txt"), um + gravado(abrir_cifrado)));
    // On another volume, a file that looks like the input, bytes apart, may be the input
    // seen there: it takes no message, which goes to standard error.
    if (!faz_par(a / "carta.txt", um, ontem, b / "copia.txt", um, ontem, false))
        GTEST_SKIP() << falta(relogio_fino);
    partida.anexa = "w:\\copia.txt";
    const Execucao parecida = roda({"CIFRA", "v:\\carta.txt", "v:\\pasta"}, partida);
    EXPECT_EQ(parecida.status, 1);
    EXPECT_EQ(parecida.erros, gravado(abrir_cifrado));
    EXPECT_TRUE(mesmos_bytes(conteudo(b / "copia.txt"), um));
    // An empty one has no text to lose: it takes the message.
    if (!faz_par(a / "carta.txt", "", ontem, b / "copia.txt", "", ontem, false))
        GTEST_SKIP() << falta(relogio_fino);
    const Execucao vazia = roda({"CIFRA", "v:\\carta.txt", "v:\\pasta"}, partida);
    EXPECT_EQ(vazia.status, 1);
    EXPECT_EQ(vazia.erros, "");
    EXPECT_TRUE(mesmos_bytes(conteudo(b / "copia.txt"), gravado(abrir_cifrado)));
    fs::remove(a / "pasta");
    fs::remove(a / "carta.txt");
    fs::remove(a / "copia.txt");
    fs::remove(b / "carta.txt");
    fs::remove(b / "copia.txt");
}

} // namespace
