// End to end: the files a run reads and writes, the refusals that keep them, and the
// permissions of a new output.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "modelo.h"
#include "ponta_a_ponta.h"

namespace {

// Each case starts from the same folder, and no failure may change or add a file in it.
// The system's limits hold as for any program: a name of more than 255 bytes, or a path
// of more than 4096, does not open.
TEST_F(Trocaletra, FileThatCannotBeUsedIsReportedAndNothingChanges)
{
    const std::string nome_longo(256, 'n');
    std::string caminho_longo;
    while (caminho_longo.size() <= 4096)
        caminho_longo += "x/";
    const Recusa casos[] = {
        {{"CIFRA", "falta.txt", "novo.txt"}, abrir_claro},
        {{"CIFRA", "falta.txt", "guardado.txt"}, abrir_claro},
        {{"CIFRA", "dir", "guardado.txt"}, abrir_claro},
        {{"CIFRA", "dir", "novo.txt"}, abrir_claro},
        {{"CIFRA", "texto.txt", "dir"}, abrir_cifrado},
        {{"CIFRA", "texto.txt", "falta/novo.txt"}, abrir_cifrado},
        {{"CIFRA", "", "novo.txt"}, abrir_claro},
        {{"CIFRA", "texto.txt", ""}, abrir_cifrado},
        {{"DECIFRA", "falta.txt", "novo.txt"}, abrir_cifrado},
        {{"DECIFRA", "falta.txt", "guardado.txt"}, abrir_cifrado},
        {{"DECIFRA", "dir", "guardado.txt"}, abrir_cifrado},
        {{"DECIFRA", "texto.txt", "dir"}, abrir_claro},
        {{"DECIFRA", "texto.txt", "falta/novo.txt"}, abrir_claro},
        {{"CIFRA", nome_longo, "novo.txt"}, abrir_claro},
        {{"CIFRA", "texto.txt", nome_longo}, abrir_cifrado},
        {{"DECIFRA", caminho_longo + "t", "novo.txt"}, abrir_cifrado},
        {{"DECIFRA", "texto.txt", caminho_longo + "t"}, abrir_claro},
        {{"CIFRA", "texto.txt", "texto.txt"}, mesmo},
        {{"CIFRA", "texto.txt", "./texto.txt"}, mesmo},
        {{"CIFRA", "dir/../texto.txt", "texto.txt"}, mesmo},
        {{"CIFRA", "texto.txt", "simbolica.txt"}, mesmo},
        {{"CIFRA", "dura.txt", "texto.txt"}, mesmo},
        {{"DECIFRA", "texto.txt", "texto.txt"}, mesmo},
        {{"DECIFRA", "simbolica.txt", "texto.txt"}, mesmo},
        {{"DECIFRA", "texto.txt", "dura.txt"}, mesmo},
    };
    const std::string texto = "Texto de uma carta.\n", guardado = "Guardado.\n";
    cria("texto.txt", texto);
    cria("guardado.txt", guardado);
    fs::create_directory(pasta / "dir");
    fs::create_symlink("texto.txt", pasta / "simbolica.txt");
    fs::create_hard_link(pasta / "texto.txt", pasta / "dura.txt");
    const std::set<std::string> antes = nomes();
    for (const Recusa& c : casos) {
        SCOPED_TRACE(descreve(c.palavras).substr(0, 200));
        confere_recusa(c);
        EXPECT_EQ(nomes(), antes);
        EXPECT_EQ(le("texto.txt"), texto);
        EXPECT_EQ(le("guardado.txt"), guardado);
        EXPECT_TRUE(fs::is_empty(pasta / "dir"));
    }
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
    const Recusa casos[] = {
        {{"CIFRA", "m/u.txt", "u/u.txt"}, mesmo},
        {{"CIFRA", "u/u.txt", "m/u.txt"}, mesmo},
        {{"DECIFRA", "m/u.txt", "u/u.txt"}, mesmo},
        {{"DECIFRA", "u/u.txt", "m/u.txt"}, mesmo},
        {{"CIFRA", "m/b.txt", "l/b.txt"}, mesmo},
    };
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

// A copy on another file system made as cp -p makes it (the same size and modification
// time, a later change time) is another file, and is written.
TEST_F(Trocaletra, CopyOnAnotherFileSystemIsWritten)
{
    fs::create_directory(pasta / "outra");
    if (const std::string motivo = monta_para_o_caso("tmpfs", pasta / "outra", "size=1m"); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string copia = "outra/copia.txt", texto = "Texto de uma carta.\n";
    cria("texto.txt", texto);
    const timespec ontem[2] = {{1700000000, 5}, {1700000000, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, (pasta / "texto.txt").c_str(), ontem, 0), 0);
    // File times come from a coarse clock: the copy must change in a later tick.
    usleep(50000);
    for (const char* comando : {"CIFRA", "DECIFRA"}) {
        SCOPED_TRACE(comando);
        cria(copia, texto);
        ASSERT_EQ(utimensat(AT_FDCWD, (pasta / copia).c_str(), ontem, 0), 0);
        roda_bem({comando, "texto.txt", copia});
        const bool cifra = comando == std::string("CIFRA");
        EXPECT_EQ(le(copia), gravado(cifra ? cifra_modelo(texto) : decifra_modelo(texto)));
    }
}

// Files on two file systems with the same size and times cannot be told apart by them.
// FUSE views that report the change time as the modification time (bindfs
// --ctime-from-mtime; exFAT through FUSE does the same) make such files at will. Their
// bytes tell them apart: other bytes are written; the same bytes, one file seen through
// two views or a copy, stay refused as one file, and keep them. The views keep no
// attributes in a cache: each case makes its files anew and must see them as they are.
TEST_F(Trocaletra, LookAlikeFilesOnTwoFileSystemsAreToldApartByTheirBytes)
{
    struct Vista {
        const char* origem;
        const char* vista;
    };
    for (const Vista& v : {Vista{"A", "vA"}, Vista{"B", "vB"}, Vista{"A", "vA2"}}) {
        fs::create_directories(pasta / v.origem);
        fs::create_directories(pasta / v.vista);
        const std::string motivo = monta_fuse(
            {"bindfs", "-f", "--ctime-from-mtime", "-o", "attr_timeout=0,entry_timeout=0", (pasta / v.origem).string(),
             (pasta / v.vista).string()},
            pasta / v.vista);
        if (!motivo.empty())
            GTEST_SKIP() << motivo;
    }
    struct Parecidos {
        const char* comando;
        const char* entrada; // in A, read through vA
        const char* saida;   // in A or B, written through vA2 or vB
        std::string texto_entrada;
        std::string texto_saida; // what the output holds before the run
        bool gravado;
    };
    const std::string um = "Texto um.\n", outro = "Texto do.\n";
    const Parecidos casos[] = {
        {"CIFRA", "carta.txt", "vB/carta.cif", um, outro, true},
        {"DECIFRA", "carta.cif", "vB/carta.txt", cifra_modelo(um), um, true},
        {"CIFRA", "carta.txt", "vA2/carta.txt", um, um, false},
        {"CIFRA", "carta.txt", "vB/carta.txt", um, um, false},
        {"DECIFRA", "carta.txt", "vB/carta.txt", um, um, false},
    };
    const timespec instante[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
    for (const Parecidos& c : casos) {
        const std::string entrada = std::string("vA/") + c.entrada;
        SCOPED_TRACE(descreve({c.comando, entrada, c.saida}));
        const std::string saida_no_disco = std::string(c.saida[1] == 'A' ? "A" : "B") + std::strchr(c.saida, '/');
        esvazia(pasta / "A");
        esvazia(pasta / "B");
        cria(saida_no_disco, c.texto_saida);
        cria(std::string("A/") + c.entrada, c.texto_entrada);
        for (const std::string& nome : {saida_no_disco, std::string("A/") + c.entrada})
            ASSERT_EQ(utimensat(AT_FDCWD, (pasta / nome).c_str(), instante, 0), 0);
        struct stat se, ss;
        ASSERT_EQ(stat((pasta / entrada).c_str(), &se), 0);
        ASSERT_EQ(stat((pasta / c.saida).c_str(), &ss), 0);
        ASSERT_TRUE(se.st_dev != ss.st_dev && se.st_size == ss.st_size && se.st_ctim.tv_sec == ss.st_ctim.tv_sec &&
                    se.st_ctim.tv_nsec == ss.st_ctim.tv_nsec)
            << "the views should show two look-alike files";
        if (c.gravado) {
            roda_bem({c.comando, entrada, c.saida});
            const bool cifra = c.comando == std::string("CIFRA");
            EXPECT_EQ(le(saida_no_disco), cifra ? cifra_modelo(c.texto_entrada) : decifra_modelo(c.texto_entrada));
        } else {
            confere_recusa({{c.comando, entrada, c.saida}, mesmo});
            EXPECT_EQ(le(saida_no_disco), c.texto_saida);
        }
        EXPECT_EQ(le(std::string("A/") + c.entrada), c.texto_entrada);
    }
}

// Windows applies the same rule to two volumes. Under Wine the drive letters v: and w:,
// which the tests' Wine setup points at two folders of TMPDIR before Wine starts, are two
// volumes; x: is v:'s folder again. Files made at once have the same times.
TEST_F(Trocaletra, LookAlikeFilesOnTwoVolumesAreToldApartByTheirBytes)
{
    if (!crlf)
        GTEST_SKIP() << "drive letters are Windows' own";
    ASSERT_FALSE(prefixo_wine.empty()) << "this case needs --wineprefix";
    std::error_code erro;
    const fs::path a = fs::read_symlink(prefixo_wine / "dosdevices" / "v:", erro);
    const fs::path b = fs::read_symlink(prefixo_wine / "dosdevices" / "w:", erro);
    ASSERT_FALSE(erro) << "the tests' Wine setup makes the drive letters v: and w:";
    // Made anew each time, so that no status call since their last change makes the file
    // system take a finer clock for the next one.
    const std::string um = "Texto um.\n", outro = "Texto do.\n";
    const auto parecidos = [&](const std::string& texto_a, const std::string& texto_b) {
        const timespec instante[2] = {{1700000000, 123456700}, {1700000000, 123456700}};
        for (int vez = 0; vez < 100; ++vez) {
            fs::remove(a / "carta.txt");
            fs::remove(b / "carta.txt");
            escreve(a / "carta.txt", texto_a);
            escreve(b / "carta.txt", texto_b);
            utimensat(AT_FDCWD, (a / "carta.txt").c_str(), instante, 0);
            utimensat(AT_FDCWD, (b / "carta.txt").c_str(), instante, 0);
            struct stat sa, sb;
            if (stat((a / "carta.txt").c_str(), &sa) == 0 && stat((b / "carta.txt").c_str(), &sb) == 0 &&
                sa.st_ctim.tv_sec == sb.st_ctim.tv_sec && sa.st_ctim.tv_nsec / 100 == sb.st_ctim.tv_nsec / 100)
                return true;
        }
        return false;
    };
    if (!parecidos(um, outro))
        GTEST_SKIP() << "two files made at once never got the same change time: this file system's clock is too fine";
    roda_bem({"CIFRA", "v:\\carta.txt", "w:\\carta.txt"});
    EXPECT_EQ(conteudo(b / "carta.txt"), gravado(cifra_modelo(um)));
    ASSERT_TRUE(parecidos(um, um));
    confere_recusa({{"CIFRA", "v:\\carta.txt", "w:\\carta.txt"}, mesmo});
    EXPECT_EQ(conteudo(b / "carta.txt"), um);
    confere_recusa({{"DECIFRA", "v:\\carta.txt", "x:\\carta.txt"}, mesmo});
    EXPECT_EQ(conteudo(a / "carta.txt"), um);
    fs::remove(a / "carta.txt");
    fs::remove(b / "carta.txt");
}

// Linux refuses to open for writing, with O_CREAT, a file or FIFO that another user has
// planted in a shared folder with the sticky bit, such as /tmp (fs.protected_regular and
// fs.protected_fifos, which Debian sets): `cat >` is refused there. So is the program,
// with the output's message, and the planted file or FIFO gets nothing. The case raises
// both settings for its run where it may, and puts them back.
TEST_F(Trocaletra, FilePlantedInASharedFolderGetsNothing)
{
    if (crlf)
        GTEST_SKIP() << "Windows folders have no sticky bit";
    // The settings are the machine's: cases that run at once (one per architecture under
    // qemu) take turns, by a lock on TMPDIR itself, so that none puts a setting back while
    // another relies on it. Declared first, it is let go after the settings are back.
    struct Vez {
        int fd;
        ~Vez()
        {
            if (fd >= 0)
                close(fd);
        }
    } vez{open(raiz.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    ASSERT_GE(vez.fd, 0) << raiz.parent_path() << ": " << std::strerror(errno);
    ASSERT_EQ(flock(vez.fd, LOCK_EX), 0) << std::strerror(errno);
    struct Ajuste {
        fs::path caminho;
        std::string antes;
        ~Ajuste()
        {
            if (!antes.empty())
                escreve(caminho, antes);
        }
    };
    Ajuste ajustes[2] = {{"/proc/sys/fs/protected_regular", ""}, {"/proc/sys/fs/protected_fifos", ""}};
    for (Ajuste& a : ajustes) {
        const std::string antes = conteudo(a.caminho);
        if (antes.empty())
            GTEST_SKIP() << a.caminho << " cannot be read: this kernel has no such protection";
        if (antes[0] != '0')
            continue;
        const int fd = open(a.caminho.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || write(fd, "1\n", 2) != 2) {
            const int erro = errno;
            if (fd >= 0)
                close(fd);
            GTEST_SKIP() << a.caminho << " cannot be set here: " << std::strerror(erro);
        }
        close(fd);
        a.antes = antes;
    }
    const uid_t outro = getuid() == 65534 ? 65533 : 65534;
    fs::create_directory(pasta / "comum");
    ASSERT_EQ(chmod((pasta / "comum").c_str(), 01777), 0);
    const std::string plantado = "Plantado.\n", texto = "Texto de uma carta.\n";
    cria("texto.txt", texto);
    cria("comum/saida.txt", plantado);
    ASSERT_EQ(chmod((pasta / "comum/saida.txt").c_str(), 0666), 0);
    ASSERT_EQ(mkfifo((pasta / "comum/fila").c_str(), 0666), 0);
    for (const char* nome : {"comum/saida.txt", "comum/fila"})
        if (lchown((pasta / nome).c_str(), outro, outro) != 0)
            GTEST_SKIP() << "a file cannot be given to another user here: " << std::strerror(errno);
    // A reader waits on the FIFO, so that a run let through writes to it rather than hangs.
    const int leitor = open((pasta / "comum/fila").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(leitor, 0);
    const Execucao cat = roda({}, por_comando({"sh", "-c", "cat texto.txt > comum/saida.txt", "sh"}));
    if (cat.status == 0)
        GTEST_SKIP() << "the kernel let `cat >` write the planted file: it does not protect shared folders";
    const Recusa casos[] = {
        {{"CIFRA", "texto.txt", "comum/saida.txt"}, abrir_cifrado},
        {{"DECIFRA", "texto.txt", "comum/saida.txt"}, abrir_claro},
        {{"CIFRA", "texto.txt", "comum/fila"}, abrir_cifrado},
    };
    for (const Recusa& c : casos) {
        SCOPED_TRACE(descreve(c.palavras));
        confere_recusa(c);
        EXPECT_EQ(le("comum/saida.txt"), plantado);
        char b;
        EXPECT_LE(read(leitor, &b, 1), 0) << "the FIFO was written";
    }
    close(leitor);
}

// Only an output that would be emptied, a regular file with text, can lose it by being
// the input. A device given as both files is written as cat writes it.
TEST_F(Trocaletra, DeviceGivenAsBothFilesIsWrittenAsCatWritesIt)
{
    const std::string nulo = crlf ? "NUL" : "/dev/null";
    for (const char* comando : {"CIFRA", "DECIFRA"}) {
        SCOPED_TRACE(comando);
        roda_bem({comando, nulo, nulo});
    }
}

// A new output takes none of the group's or the others' permissions that its input
// lacks, and the umask still applies; it is never executable, whatever the input is. An
// existing output keeps its own.
TEST_F(Trocaletra, NewOutputIsNoMoreVisibleThanItsInput)
{
    if (crlf)
        GTEST_SKIP() << "Windows files have no POSIX permissions; Wine makes up its own";
    for (const mode_t mascara : {mode_t{022}, mode_t{077}, mode_t{002}})
        for (const mode_t modo : {mode_t{0600}, mode_t{0640}, mode_t{0644}, mode_t{0664}, mode_t{0750}, mode_t{0777}})
            for (const char* comando : {"CIFRA", "DECIFRA"}) {
                SCOPED_TRACE(std::string(comando) + " input " + std::to_string(modo) + " umask " +
                             std::to_string(mascara));
                cria("entrada", "abc");
                ASSERT_EQ(chmod((pasta / "entrada").c_str(), modo), 0);
                cria("existente", "x");
                ASSERT_EQ(chmod((pasta / "existente").c_str(), 0666), 0);
                fs::remove(pasta / "nova");
                const mode_t antes = umask(mascara);
                roda_bem({comando, "entrada", "nova"});
                roda_bem({comando, "entrada", "existente"});
                umask(antes);
                EXPECT_EQ(permissoes(pasta / "nova"), (0600 | (modo & 066)) & ~mascara);
                EXPECT_EQ(permissoes(pasta / "existente"), 0666u);
            }
}

// On 32-bit systems too: a file past 2 GiB opens, as input and as output, and a file
// dated after January 2038 is an ordinary file. An output of exactly 4 GiB is no empty
// file: its size needs more than 32 bits. The large files are sparse and cost no disk; the
// large input is cut short by an output that fails at its first write.
TEST_F(Trocaletra, LargeFilesAndLateDatesAreOrdinary)
{
    const auto grande = [&] {
        cria("grande", "");
        fs::resize_file(pasta / "grande", std::uintmax_t{4} << 30);
    };
    const timespec em_2040[2] = {{2208988800, 0}, {2208988800, 0}}; // access and change, 2040-01-01
    grande();
    cria("claro", "abc");
    for (const char* nome : {"claro", "grande"})
        ASSERT_EQ(utimensat(AT_FDCWD, (pasta / nome).c_str(), em_2040, 0), 0);
    roda_bem({"CIFRA", "claro", "grande"});
    EXPECT_EQ(le("grande"), "qwe");

    grande();
    const Execucao r = roda({"DECIFRA", "grande", "/dev/full"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.saida, gravado(gravar_claro));
}

} // namespace
