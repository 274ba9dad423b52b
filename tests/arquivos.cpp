// End to end: the files a run reads and writes, the refusals that keep them, and the
// permissions of a new output.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "modelo.h"
#include "ponta_a_ponta.h"

namespace {

// A Unix socket named `nome` in `pasta`: something a path names that does not open as a
// file. Bound through the folder's descriptor, since a socket's name is short (108 bytes)
// and TMPDIR may be long; the socket is closed, its name stays.
void cria_soquete(const fs::path& pasta, const char* nome)
{
    const int d = open(pasta.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(d, 0) << pasta << ": " << std::strerror(errno);
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0) << std::strerror(errno);
    sockaddr_un endereco{};
    endereco.sun_family = AF_UNIX;
    static_cast<void>(std::snprintf(endereco.sun_path, sizeof endereco.sun_path, "/proc/self/fd/%d/%s", d, nome));
    const int r = bind(s, reinterpret_cast<const sockaddr*>(&endereco), sizeof endereco);
    const int erro = errno;
    close(s);
    close(d);
    ASSERT_EQ(r, 0) << std::strerror(erro);
}

// Each case starts from the same folder, and no failure may change or add a file in it.
// The system's limits hold as for any program: a name of more than 255 bytes, or a path
// of more than 4096, does not open, nor does a socket.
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
        {{"CIFRA", "soquete", "novo.txt"}, abrir_claro},
        {{"CIFRA", "texto.txt", "soquete"}, abrir_cifrado},
        {{"DECIFRA", "soquete", "guardado.txt"}, abrir_cifrado},
        {{"DECIFRA", "texto.txt", "soquete"}, abrir_claro},
    };
    const std::string texto = "Texto de uma carta.\n", guardado = "Guardado.\n";
    cria("texto.txt", texto);
    cria("guardado.txt", guardado);
    fs::create_directory(pasta / "dir");
    fs::create_symlink("texto.txt", pasta / "simbolica.txt");
    fs::create_hard_link(pasta / "texto.txt", pasta / "dura.txt");
    cria_soquete(pasta, "soquete");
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

// Linux refuses to open for writing, with O_CREAT, a file or FIFO that another user has
// planted in a shared folder with the sticky bit, such as /tmp (fs.protected_regular and
// fs.protected_fifos, which Debian sets): `cat >` is refused there. So is the program,
// with the output's message, and the planted file or FIFO gets nothing, nor the message
// when standard output is that file. Each protection is the machine's: where it is off
// the rows that need it skip, and the case changes no setting.
TEST_F(Trocaletra, FilePlantedInASharedFolderGetsNothing)
{
    if (crlf)
        GTEST_SKIP() << "Windows folders have no sticky bit";
    const auto ligada = [](const char* ajuste) {
        const std::string valor = conteudo(fs::path("/proc/sys/fs") / ajuste);
        return !valor.empty() && valor[0] != '0';
    };
    const bool arquivos = ligada("protected_regular"), filas = ligada("protected_fifos");
    if (!arquivos && !filas)
        GTEST_SKIP() << "fs.protected_regular and fs.protected_fifos are 0 (or absent) here: this kernel lets "
                        "anyone write a file planted in a shared folder, and the case changes no machine setting";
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
            GTEST_SKIP() << falta("a file cannot be given to another user here: ") << std::strerror(errno);
    // A reader waits on the FIFO, so that a run let through writes to it rather than hangs.
    const int leitor = open((pasta / "comum/fila").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(leitor, 0);
    if (arquivos) {
        const Execucao cat = roda({}, por_comando({"sh", "-c", "cat texto.txt > comum/saida.txt", "sh"}));
        ASSERT_NE(cat.status, 0) << "fs.protected_regular is on, but `cat >` wrote the planted file";
    }
    struct Plantado {
        Recusa recusa;
        bool fila;
        bool na_saida; // standard output appended to the planted file
    };
    const Plantado casos[] = {
        {{{"CIFRA", "texto.txt", "comum/saida.txt"}, abrir_cifrado}, false, false},
        {{{"DECIFRA", "texto.txt", "comum/saida.txt"}, abrir_claro}, false, false},
        {{{"CIFRA", "texto.txt", "comum/saida.txt"}, abrir_cifrado}, false, true},
        {{{"CIFRA", "texto.txt", "comum/fila"}, abrir_cifrado}, true, false},
    };
    for (const Plantado& c : casos) {
        if (!(c.fila ? filas : arquivos))
            continue;
        SCOPED_TRACE(descreve(c.recusa.palavras) + (c.na_saida ? " >>comum/saida.txt" : ""));
        if (c.na_saida) {
            Partida partida;
            partida.saida = {"comum/saida.txt", O_WRONLY | O_APPEND};
            const Execucao r = roda(c.recusa.palavras, partida);
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.erros, c.recusa.mensagem);
        } else {
            confere_recusa(c.recusa);
        }
        EXPECT_EQ(le("comum/saida.txt"), plantado);
        char b;
        EXPECT_LE(read(leitor, &b, 1), 0) << "the FIFO was written";
    }
    close(leitor);
}

// What the kernel protects in a shared folder it protects from an open that may create
// the file: every open of an existing output for writing is one (O_CREAT), as `cat >`'s
// is, so that the protection holds wherever the machine turns it on. Seen by strace,
// whatever the machine's settings.
TEST_F(Trocaletra, OutputIsOpenedAsCatOpensIt)
{
    if (crlf)
        GTEST_SKIP() << "Wine opens files in wineserver, which strace does not trace";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    cria("texto.txt", "Texto de uma carta.\n");
    const fs::path registro = raiz / "strace.log";
    for (const char* saida : {"existente.txt", "novo.txt"}) {
        SCOPED_TRACE(saida);
        cria("existente.txt", "Guardado.\n");
        fs::remove(pasta / "novo.txt");
        const Execucao r = roda({"CIFRA", "texto.txt", saida},
                                sob_strace({"-f", "-o", registro.string(), "-e", "trace=open,openat,openat2"}));
        EXPECT_EQ(r.status, 0);
        std::ifstream f(registro);
        int escritas = 0;
        for (std::string linha; std::getline(f, linha);)
            if (linha.find(std::string("\"") + saida + "\"") != std::string::npos &&
                linha.find("O_WRONLY") != std::string::npos) {
                ++escritas;
                EXPECT_NE(linha.find("O_CREAT"), std::string::npos) << linha;
            }
        EXPECT_GT(escritas, 0) << "the output was never seen opened";
    }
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
// existing output keeps its own. The case's folder is no setgid folder: a new file there
// has the group of the input, which the case made.
TEST_F(Trocaletra, NewOutputIsNoMoreVisibleThanItsInput)
{
    if (crlf)
        GTEST_SKIP() << "Windows files have no POSIX permissions; Wine makes up its own";
    ASSERT_EQ(chmod(pasta.c_str(), 0700), 0);
    struct Modo {
        mode_t mascara, entrada, nova;
    };
    const Modo casos[] = {
        {022, 0600, 0600}, {022, 0640, 0640}, {022, 0644, 0644}, {022, 0664, 0644}, {022, 0750, 0640},
        {022, 0777, 0644}, {077, 0644, 0600}, {077, 0777, 0600}, {002, 0664, 0664}, {002, 0777, 0664},
        {002, 0604, 0604}, {000, 0666, 0666}, {000, 0606, 0606}, {000, 0060, 0660}, {000, 0400, 0600},
    };
    for (const Modo& c : casos)
        for (const char* comando : {"CIFRA", "DECIFRA"}) {
            char descricao[64];
            static_cast<void>(std::snprintf(descricao, sizeof descricao, "%s, input %04o, umask %03o", comando,
                                            c.entrada, c.mascara));
            SCOPED_TRACE(descricao);
            cria("entrada", "abc");
            ASSERT_EQ(chmod((pasta / "entrada").c_str(), c.entrada), 0);
            cria("existente", "x");
            ASSERT_EQ(chmod((pasta / "existente").c_str(), 0666), 0);
            fs::remove(pasta / "nova");
            const mode_t antes = umask(c.mascara);
            roda_bem({comando, "entrada", "nova"});
            roda_bem({comando, "entrada", "existente"});
            umask(antes);
            EXPECT_EQ(permissoes(pasta / "nova"), c.nova);
            EXPECT_EQ(permissoes(pasta / "existente"), 0666u);
        }
}

// The group's permissions of the input go to a new output only if it has the input's
// group: in a setgid folder a new file takes the folder's group, whose members could not
// read the input, and then gets none. So does a file whose group is the run's own, when
// the input's is another.
TEST_F(Trocaletra, NewOutputOfAnotherGroupGetsNoGroupPermission)
{
    if (crlf)
        GTEST_SKIP() << "Windows files have no POSIX groups";
    const gid_t grupo_a = 65534, grupo_b = 65533;
    ASSERT_EQ(chmod(pasta.c_str(), 0700), 0);
    fs::create_directory(pasta / "comum");
    cria("entrada", "abc");
    if (chown((pasta / "comum").c_str(), static_cast<uid_t>(-1), grupo_b) != 0 ||
        chown((pasta / "entrada").c_str(), static_cast<uid_t>(-1), grupo_a) != 0)
        GTEST_SKIP() << falta("files cannot be given another group here: ") << std::strerror(errno);
    ASSERT_EQ(chmod((pasta / "comum").c_str(), 02770), 0);
    struct Grupo {
        gid_t entrada;    // the input's group
        const char* nova; // in the setgid folder, of group b, or in the case's folder
        mode_t modo;
    };
    const Grupo casos[] = {
        {grupo_a, "comum/nova", 0600},
        {grupo_b, "comum/nova", 0640},
        {grupo_a, "nova", getegid() == grupo_a ? mode_t{0640} : mode_t{0600}},
        {getegid(), "nova", 0640},
    };
    const mode_t antes = umask(022);
    for (const Grupo& c : casos)
        for (const char* comando : {"CIFRA", "DECIFRA"}) {
            SCOPED_TRACE(std::string(comando) + " into " + c.nova + ", the input of group " +
                         std::to_string(c.entrada));
            ASSERT_EQ(chown((pasta / "entrada").c_str(), static_cast<uid_t>(-1), c.entrada), 0);
            ASSERT_EQ(chmod((pasta / "entrada").c_str(), 0640), 0);
            fs::remove(pasta / c.nova);
            roda_bem({comando, "entrada", c.nova});
            EXPECT_EQ(permissoes(pasta / c.nova), c.modo);
        }
    umask(antes);
}

// The group's permissions are given to a new output once it is made; when that fails,
// the output does not stay with fewer than promised: the run refuses, with the output's
// message, and removes the file it made (the failure made by strace).
TEST_F(Trocaletra, GroupPermissionThatCannotBeGivenRefuses)
{
    if (crlf)
        GTEST_SKIP() << "Windows files have no POSIX groups";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    cria("entrada", "abc");
    ASSERT_EQ(chmod((pasta / "entrada").c_str(), 0640), 0);
    const mode_t antes = umask(022);
    for (const Recusa& c :
         {Recusa{{"CIFRA", "entrada", "nova"}, abrir_cifrado}, Recusa{{"DECIFRA", "entrada", "nova"}, abrir_claro}}) {
        SCOPED_TRACE(descreve(c.palavras));
        confere_recusa(c, sob_strace({"-f", "-o", "/dev/null", "-e", "trace=fchmod", "-e", "inject=fchmod:error=EIO"}));
        EXPECT_EQ(nomes(), std::set<std::string>{"entrada"});
    }
    umask(antes);
}

// Where the input carries an access ACL, the mode's group bits are the ACL's mask, and
// what the input grants its own group is that group's entry: a new output gets that,
// never the mask. setfacl as a user would run it; an input without an ACL keeps its mode.
// A new output in a folder with a default ACL inherits that ACL's entries, which its mask
// (the mode's group bits) holds off: it gets no group permission, which would raise the
// mask and give a named user what the input does not.
TEST_F(Trocaletra, NewOutputGetsWhatTheInputsAclGrantsItsGroup)
{
    if (crlf)
        GTEST_SKIP() << "Windows files have no POSIX ACLs";
    struct Acl {
        const char* entradas; // for setfacl -m, on an input of mode 0640
        const char* padrao;   // for setfacl -d -m, on the output's folder, if any
        mode_t mascara;       // the run's umask
        mode_t nova;
    };
    // The group's execute bit is no read or write; a named group, with no named user,
    // comes right after the owning group's entry.
    // clang-format off
    const Acl casos[] = {
        {"g::---,u:65534:r--", nullptr, 022, 0600},
        {"g::r--,u:65534:rw-", nullptr, 022, 0640},
        {"g::rw-,u:65534:r--", nullptr, 022, 0640},
        {"g::r--", nullptr, 022, 0640},
        {"g::r--", "u:65534:rw-", 022, 0600},
        {"g::rw-,u:65534:r--", nullptr, 0, 0660},
        {"g::--x,u:65534:rw-", nullptr, 0, 0600},
        {"g::-wx,u:65534:r--", nullptr, 0, 0620},
        {"g::r-x,g:65533:rw-", nullptr, 0, 0640},
    };
    // clang-format on
    ASSERT_EQ(chmod(pasta.c_str(), 0700), 0);
    const mode_t antes = umask(022);
    const auto setfacl = [&](const char* opcao, const char* entradas, const char* arquivo) {
        Execucao r =
            roda({}, por_comando({"sh", "-c", "setfacl \"$1\" \"$2\" \"$3\"", "sh", opcao, entradas, arquivo}));
        EXPECT_NE(r.status, 127) << "setfacl (Debian package acl) is needed for this case";
        return r;
    };
    for (const Acl& c : casos)
        for (const char* comando : {"CIFRA", "DECIFRA"}) {
            SCOPED_TRACE(std::string(comando) + ", setfacl -m " + c.entradas +
                         (c.padrao ? std::string(", the output's folder setfacl -d -m ") + c.padrao : "") + ", umask " +
                         std::to_string(c.mascara));
            umask(c.mascara);
            esvazia_pasta();
            cria("entrada", "abc");
            ASSERT_EQ(chmod((pasta / "entrada").c_str(), 0640), 0);
            const char* nova = c.padrao ? "comum/nova" : "nova";
            fs::create_directory(pasta / "comum");
            for (const Execucao& acl : {setfacl("-m", c.entradas, "entrada"),
                                        c.padrao ? setfacl("-dm", c.padrao, "comum") : Execucao{0, "", ""}})
                if (acl.status != 0)
                    GTEST_SKIP() << falta("this file system takes no ACL: ") << acl.erros;
            roda_bem({comando, "entrada", nova});
            EXPECT_EQ(permissoes(pasta / nova), c.nova);
        }
    umask(antes);
}

// A FIFO with no reader holds the run in its open until a reader comes, as it holds
// `cat >`, and a pipe that takes the text more slowly than it is written gets all of it:
// the run waits while the pipe is full.
TEST_F(Trocaletra, FifoOutputWaitsForItsReaderAndGetsEveryByte)
{
    if (crlf)
        GTEST_SKIP() << "a FIFO is POSIX";
    const std::string texto = linhas_numeradas(std::size_t{1} << 20, " da carta.\n");
    cria("texto", texto);
    ASSERT_EQ(mkfifo((pasta / "fila").c_str(), 0600), 0);
    const pid_t pid = inicia({"CIFRA", "texto", "fila"});
    ASSERT_GT(pid, 0);
    const auto na = [&](long chamada) { return na_arvore(pid, [&](pid_t p) { return na_chamada(p, chamada); }); };
    EXPECT_TRUE(espera([&] { return na(SYS_openat); }, pid)) << "the run was never seen waiting for a reader";
    // Not held by an open that waits for a writer: a run that never opened the FIFO ends the case.
    const int leitor = open((pasta / "fila").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(leitor, 0) << std::strerror(errno);
    fcntl(leitor, F_SETFL, 0);
    EXPECT_TRUE(espera([&] { return na(SYS_write); }, pid)) << "the run was never seen waiting for room";
    std::string recebido;
    char bloco[4096];
    for (ssize_t n; (n = read(leitor, bloco, sizeof bloco)) > 0;)
        recebido.append(bloco, static_cast<std::size_t>(n));
    close(leitor);
    const Execucao r = termina(pid);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.saida, "");
    EXPECT_TRUE(mesmos_bytes(recebido, cifra_modelo(texto)));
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
