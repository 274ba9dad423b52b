// End to end: faults of the files and the disk, provoked, and how each is reported.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "modelo.h"
#include "ponta_a_ponta.h"

namespace {

// On a full disk a new output is still created, and an empty text needs no room; a
// longer one fails at its first write.
TEST_F(Trocaletra, FullDiskTakesAnEmptyTextAndReportsALongerOne)
{
    fs::create_directory(pasta / "cheio");
    if (const std::string motivo = monta_para_o_caso("tmpfs", pasta / "cheio", "size=64k"); !motivo.empty())
        GTEST_SKIP() << motivo;
    {
        std::ofstream enche(pasta / "cheio" / "enche", std::ios::binary);
        const std::string bloco(4096, 'x');
        while (enche.write(bloco.data(), static_cast<std::streamsize>(bloco.size())))
            ;
    }
    cria("vazio", "");
    cria("texto", "Texto.\n");
    roda_bem({"CIFRA", "vazio", "cheio/novo"});
    EXPECT_EQ(le("cheio/novo"), "");
    const Execucao r = roda({"DECIFRA", "texto", "cheio/outro"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.saida, gravado(gravar_claro));
}

// The status calls (stat and its kin, strace's class %%stat: fstat, newfstatat, statx,
// ...) that strace's -P shows made on the input or the output, by name or by descriptor,
// in the trace `registro`: each name with the number of its calls, as strace counts them
// to inject a fault. Under qemu-user each of the program's calls is one of the host's,
// made by the emulator on the same descriptor.
std::map<std::string, int> chamadas_de_estado(const fs::path& registro)
{
    std::ifstream f(registro);
    std::map<std::string, int> vezes;
    for (std::string linha; std::getline(f, linha);) {
        const std::string nome = linha.substr(0, linha.find('('));
        if (nome.find("stat") != std::string::npos && nome.find(' ') == std::string::npos)
            ++vezes[nome];
    }
    return vezes;
}

// Each of those calls made to fail in turn, and all of them at once. The run that cannot
// read an identity refuses, with status 1 and an open message (or the same-file one for a
// file given twice), and leaves every file as it was; with every status call failing it
// can read none, and always refuses. A call made after the run has decided (where a
// message may go, say), or one that the C library makes on its own, may fail without
// harm: the run then ends as if nothing had failed, with the whole text written. Either
// way, a file given twice is never written, and an output is only emptied once it is
// known to be another file than the input.
TEST_F(Trocaletra, FileIdentityThatCannotBeReadRefuses)
{
    if (crlf)
        GTEST_SKIP() << "Wine answers the program's questions about a file in wineserver, a process of its own "
                        "that strace does not trace; the status calls strace sees on the files are Wine's own";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    struct Injecao {
        std::vector<std::string> palavras;
        const std::string& abrir_entrada;
        const std::string& abrir_saida;
        bool mesmo_arquivo;
    };
    const Injecao casos[] = {
        {{"CIFRA", "texto.txt", "texto.txt"}, abrir_claro, abrir_cifrado, true},
        {{"CIFRA", "texto.txt", "dura.txt"}, abrir_claro, abrir_cifrado, true},
        {{"CIFRA", "texto.txt", "guardado.txt"}, abrir_claro, abrir_cifrado, false},
        {{"DECIFRA", "texto.txt", "texto.txt"}, abrir_cifrado, abrir_claro, true},
        {{"DECIFRA", "texto.txt", "guardado.txt"}, abrir_cifrado, abrir_claro, false},
        {{"CIFRA", "texto.txt", "novo.txt"}, abrir_claro, abrir_cifrado, false},
        {{"DECIFRA", "texto.txt", "novo.txt"}, abrir_cifrado, abrir_claro, false},
    };
    const std::string texto = "Texto de uma carta.\n", guardado = "Guardado.\n";
    cria("texto.txt", texto);
    cria("guardado.txt", guardado);
    fs::create_hard_link(pasta / "texto.txt", pasta / "dura.txt");
    const std::set<std::string> antes = nomes();
    const fs::path registro = raiz / "strace.log";
    for (const Injecao& c : casos) {
        SCOPED_TRACE(descreve(c.palavras));
        // Written through, so the hard link stays one file with texto.txt.
        const auto repoe = [&] {
            cria("texto.txt", texto);
            cria("guardado.txt", guardado);
            fs::remove(pasta / "novo.txt");
        };
        const bool cifra = c.palavras[0] == "CIFRA";
        const std::string escrito = cifra ? cifra_modelo(texto) : decifra_modelo(texto);
        // -P follows the files by their names and by their descriptors; a name that does
        // not exist yet is matched as spelt, so the new output is given as strace sees it.
        const std::vector<std::string> arquivos = {"-P", (pasta / c.palavras[1]).string(), "-P",
                                                   (pasta / c.palavras[2]).string()};
        std::vector<std::string> opcoes = {"-o", registro.string(), "-e", "trace=%%stat"};
        opcoes.insert(opcoes.end(), arquivos.begin(), arquivos.end());
        roda(c.palavras, sob_strace(opcoes));
        repoe();
        const std::map<std::string, int> chamadas = chamadas_de_estado(registro);
        EXPECT_FALSE(chamadas.empty()) << "the program asked its files nothing";
        std::vector<std::string> injecoes;
        std::string todas;
        for (const auto& [nome, vezes] : chamadas) {
            for (int vez = 1; vez <= vezes; ++vez)
                injecoes.push_back(nome + ":error=EIO:when=" + std::to_string(vez));
            todas += (todas.empty() ? "" : ",") + nome;
        }
        injecoes.push_back(todas + ":error=EIO");
        for (const std::string& injecao : injecoes) {
            SCOPED_TRACE(injecao);
            std::vector<std::string> falha = {"-o", "/dev/null", "-e", "trace=%%stat", "-e", "inject=" + injecao};
            falha.insert(falha.end(), arquivos.begin(), arquivos.end());
            const Execucao r = roda(c.palavras, sob_strace(falha));
            const std::string mensagem = r.saida + r.erros;
            if (r.status == 0 && injecao != injecoes.back() && !c.mesmo_arquivo) {
                EXPECT_EQ(mensagem, "");
                EXPECT_EQ(le(c.palavras[2]), escrito);
            } else {
                EXPECT_EQ(r.status, 1);
                EXPECT_TRUE(r.saida.empty() || r.erros.empty()) << "one message, in one place";
                EXPECT_TRUE(mensagem == c.abrir_entrada || mensagem == c.abrir_saida ||
                            (c.mesmo_arquivo && mensagem == mesmo))
                    << mensagem;
                EXPECT_EQ(le("guardado.txt"), guardado);
                EXPECT_EQ(nomes(), antes);
            }
            EXPECT_EQ(le("texto.txt"), texto);
            repoe();
        }
    }
}

// Where the kernel has no statx, or a container's filter refuses it (ENOSYS, EPERM), each
// file's state is asked the older way, and the run tells its files apart as well.
TEST_F(Trocaletra, StatusAskedTheOlderWayWhereStatxIsRefused)
{
    if (crlf)
        GTEST_SKIP() << "statx is Linux's";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    // A 32-bit program's C library asks statx for fstatat too, and takes its place only
    // where the kernel has none: a filter's EPERM leaves it no way to ask, and the run
    // refuses, as it must when it cannot tell.
    char elf[5] = {};
    std::ifstream(programa, std::ios::binary).read(elf, sizeof elf);
    const bool de_32_bits = elf[4] == 1;
    const std::string texto = "Texto de uma carta.\n", guardado = "Guardado.\n";
    for (const char* erro : {"ENOSYS", "EPERM"}) {
        SCOPED_TRACE(std::string("statx refused with ") + erro);
        if (de_32_bits && erro == std::string("EPERM"))
            continue;
        esvazia_pasta();
        cria("texto.txt", texto);
        cria("guardado.txt", guardado);
        fs::create_hard_link(pasta / "texto.txt", pasta / "dura.txt");
        // Only the calls on the case's files, an emulator makes its own; named by their whole
        // paths, which is how strace finds the calls that ask a name.
        const auto sem_statx = [&](const char* saida) {
            std::vector<std::string> opcoes = {"-o",          "/dev/null", "-e",
                                               "trace=statx", "-e",        std::string("inject=statx:error=") + erro};
            for (const char* nome : {"texto.txt", saida})
                opcoes.insert(opcoes.end(), {"-P", (pasta / nome).string()});
            return roda({"CIFRA", (pasta / "texto.txt").string(), (pasta / saida).string()}, sob_strace(opcoes));
        };
        Execucao r = sem_statx("guardado.txt");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(le("guardado.txt"), cifra_modelo(texto));
        r = sem_statx("dura.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, mesmo);
        EXPECT_EQ(le("texto.txt"), texto);
    }
    if (de_32_bits)
        GTEST_SKIP() << "the row of statx refused with EPERM: a 32-bit C library's fstatat is statx too";
}

// Emptying an output that fails leaves it as it was; a new output is empty already and
// needs no emptying, so the same fault cannot stop it.
TEST_F(Trocaletra, EmptyingThatFailsRefusesAndNewOutputNeedsNone)
{
    const std::string texto = "Texto de uma carta.\n", guardado = "Guardado.\n";
    cria("texto.txt", texto);
    cria("guardado.txt", guardado);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    const fs::path registro = raiz / "strace.log";
    // clang-format off
    const std::vector<std::string> falha = {"strace", "-o", registro.string(), "-e", "trace=ftruncate", "-e",
                                            "inject=ftruncate:error=EIO"};
    // clang-format on
    struct Corte {
        const char* comando;
        const std::string& mensagem;
    };
    for (const Corte& c : {Corte{"CIFRA", abrir_cifrado}, Corte{"DECIFRA", abrir_claro}}) {
        SCOPED_TRACE(c.comando);
        const Execucao r = roda({c.comando, "texto.txt", "guardado.txt"}, por_comando(falha));
        ASSERT_NE(r.status, 127) << "strace (Debian package strace) is needed for this case";
        if (crlf && conteudo(registro).find("ftruncate(") == std::string::npos)
            GTEST_SKIP() << "Wine cuts a file's length in wineserver, a process of its own that strace "
                            "does not trace: the program's own process made no ftruncate";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(c.mensagem));
        EXPECT_EQ(le("guardado.txt"), guardado);
        fs::remove(pasta / "novo.txt");
        const Execucao novo = roda({c.comando, "texto.txt", "novo.txt"}, por_comando(falha));
        EXPECT_EQ(novo.status, 0);
        EXPECT_EQ(novo.saida, "");
        EXPECT_EQ(le("novo.txt"),
                  gravado(c.comando == std::string("CIFRA") ? cifra_modelo(texto) : decifra_modelo(texto)));
    }
    EXPECT_EQ(nomes(), (std::set<std::string>{"texto.txt", "guardado.txt", "novo.txt"}));
}

// A new output's permissions follow the input's ACL and the one the file inherited: where
// either cannot be read, the run cannot tell what the file may show, refuses as for an
// output it could not open, and removes the file it made. A file system with no ACLs
// at all (EOPNOTSUPP, which is ENOTSUP) is a file with none, and the run goes on.
TEST_F(Trocaletra, AclThatCannotBeReadRefusesAndLeavesNoFile)
{
    if (crlf)
        GTEST_SKIP() << "ACLs read as extended attributes are Linux's";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string texto = "Texto de uma carta.\n";
    cria("texto.txt", texto);
    struct Injecao {
        const char* injecao;
        bool grupo; // its group may read it, whatever the umask: the run then asks for both ACLs
        bool recusa;
    };
    // With nothing for its group, no ACL needs to be read.
    for (const Injecao& c :
         {Injecao{"fgetxattr:error=EIO:when=1", true, true}, Injecao{"fgetxattr:error=EIO:when=2", true, true},
          Injecao{"fgetxattr:error=EIO", true, true}, Injecao{"fgetxattr:error=EOPNOTSUPP", true, false},
          Injecao{"fgetxattr:error=EIO", false, false}}) {
        SCOPED_TRACE(std::string(c.injecao) + (c.grupo ? ", its group may read it" : ", its group may not read it"));
        fs::permissions(pasta / "texto.txt", fs::perms::owner_read | fs::perms::owner_write |
                                                 (c.grupo ? fs::perms::group_read : fs::perms::none));
        const Execucao r =
            roda({"CIFRA", "texto.txt", "novo.txt"},
                 sob_strace({"-o", "/dev/null", "-e", "trace=fgetxattr", "-e", std::string("inject=") + c.injecao}));
        if (c.recusa) {
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.saida + r.erros, abrir_cifrado);
            EXPECT_EQ(nomes(), std::set<std::string>{"texto.txt"});
        } else {
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(le("novo.txt"), cifra_modelo(texto));
        }
        fs::remove(pasta / "novo.txt");
    }
}

// A new output whose state cannot be read, or that no stream can be made of, is refused
// as an output that could not open, and the file the run made goes.
TEST_F(Trocaletra, NewOutputThatCannotBeReadOrStreamedIsRefusedAndRemoved)
{
    if (crlf)
        GTEST_SKIP() << "Wine answers the program's questions about a file in wineserver, which strace does not trace";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string texto = "Texto de uma carta.\n";
    cria("texto.txt", texto);
    // Its group may read it, whatever the umask: the run then asks the new file's state.
    fs::permissions(pasta / "texto.txt", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The first status call on the new file is the one that reads its group, by whichever
    // call the C library makes of fstat here, which a first run shows; the first fcntl,
    // fdopen's own, which asks how it was opened.
    const fs::path registro = raiz / "strace.log";
    roda({"CIFRA", "texto.txt", "novo.txt"},
         sob_strace({"-o", registro.string(), "-P", (pasta / "novo.txt").string(), "-e", "trace=%fstat"}));
    fs::remove(pasta / "novo.txt");
    std::string primeira;
    std::getline(std::ifstream(registro), primeira);
    const std::string estado = primeira.substr(0, primeira.find('('));
    ASSERT_FALSE(estado.empty()) << "the run asked the new file nothing";
    for (const std::string& injecao : {estado + ":error=EIO:when=1", std::string("fcntl:error=EBADF:when=1")}) {
        SCOPED_TRACE(injecao);
        const Execucao r =
            roda({"CIFRA", "texto.txt", "novo.txt"},
                 sob_strace({"-o", "/dev/null", "-P", (pasta / "novo.txt").string(), "-e", "inject=" + injecao}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida + r.erros, abrir_cifrado);
        EXPECT_EQ(nomes(), std::set<std::string>{"texto.txt"});
        fs::remove(pasta / "novo.txt");
    }
}

// A refused output that the run made is removed only while its name still leads to it:
// a file that another program put in its place meanwhile stays. The run is stopped once
// it has made the file and fails to read its state, the other file renamed onto the name.
TEST_F(Trocaletra, RefusedNewOutputLeavesTheFileThatTookItsName)
{
    if (crlf)
        GTEST_SKIP() << "Windows removes the file by the handle the run holds (RefusedNewOutputIsRemovedOnWindowsToo)";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string texto = "Texto de uma carta.\n", outro = "Outro programa.\n";
    cria("texto.txt", texto);
    // No group permission to give, so that the first state asked of the new file is the
    // judgement's.
    fs::permissions(pasta / "texto.txt", fs::perms::owner_read | fs::perms::owner_write);
    cria("outro.txt", outro);
    bool parado;
    const Execucao r = roda_parando(
        {"CIFRA", "texto.txt", (pasta / "novo.txt").string()},
        {"-P", (pasta / "novo.txt").string(), "-e", "trace=statx", "-e",
         "inject=statx:error=EIO:signal=SIGSTOP:when=1"},
        [&] { fs::rename(pasta / "outro.txt", pasta / "novo.txt"); }, parado);
    ASSERT_TRUE(parado) << "the run was never seen stopped at the new file's state";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.saida, abrir_cifrado);
    EXPECT_EQ(le("novo.txt"), outro);
    EXPECT_EQ(le("texto.txt"), texto);
}

// A standard output whose state cannot be read may be a file the run names, and so may
// one when the state of a file the run names cannot be read: the message goes to
// standard error.
TEST_F(Trocaletra, StandardOutputWhoseStateCannotBeReadTakesNoMessage)
{
    if (crlf)
        GTEST_SKIP() << "Wine answers the program's questions about a file in wineserver, which strace does not trace";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    // The output named by its whole path, which is how strace finds the call that asks it.
    cria("saida.txt", "Guardado.\n");
    for (const fs::path& ilegivel : {raiz / "stdout", pasta / "saida.txt"}) {
        SCOPED_TRACE("the state of " + ilegivel.string() + " cannot be read");
        Partida partida = sob_strace(
            {"-o", "/dev/null", "-P", ilegivel.string(), "-e", "trace=statx", "-e", "inject=statx:error=EIO"});
        // A pipe, which no name reaches: a file there would be as doubtful.
        partida.erros.tipo = cano;
        const Execucao r = roda({"CIFRA", "falta.txt", (pasta / "saida.txt").string()}, partida);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, "");
        EXPECT_EQ(r.erros, abrir_claro);
        EXPECT_EQ(le("saida.txt"), "Guardado.\n");
    }
}

TEST_F(Trocaletra, ReadFailureIsReportedNotTakenForTheEnd)
{
    // Linux's /proc/self/mem (the emulator's own, under one): its first bytes lie outside
    // the mapped memory, so every read of them fails.
    struct Leitura {
        const char* comando;
        const std::string& mensagem;
    };
    for (const Leitura& c : {Leitura{"CIFRA", ler_claro}, Leitura{"DECIFRA", ler_cifrado}}) {
        SCOPED_TRACE(c.comando);
        const Execucao r = roda({c.comando, "/proc/self/mem", "saida"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(c.mensagem));
        EXPECT_EQ(nomes(), std::set<std::string>{"saida"});
        fs::remove(pasta / "saida");
    }
}

// A read that fails part-way through the input is reported, and what was written before
// it stays: the text of every byte read until then, no more and no less. The input is
// longer than one read takes, and its second read fails (strace -P: on its descriptor).
TEST_F(Trocaletra, ReadFailingPartWayKeepsWhatWasWritten)
{
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string texto = linhas_numeradas(std::size_t{1} << 20, " da carta, com Acentua\xE7\xE3o.\n");
    cria("entrada", texto);
    struct Leitura {
        const char* comando;
        const std::string& mensagem;
    };
    const fs::path registro = raiz / "strace.log";
    for (const Leitura& c : {Leitura{"CIFRA", ler_claro}, Leitura{"DECIFRA", ler_cifrado}}) {
        SCOPED_TRACE(c.comando);
        cria("saida", "Guardado.\n");
        const Execucao r = roda({c.comando, "entrada", "saida"},
                                sob_strace({"-f", "-o", registro.string(), "-P", (pasta / "entrada").string(), "-e",
                                            "trace=read", "-e", "inject=read:error=EIO:when=2"}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(c.mensagem));
        EXPECT_EQ(r.erros, "");
        const long long lidos = lidos_no_registro(registro);
        ASSERT_GT(lidos, 0) << "nothing was read before the failure";
        ASSERT_LT(lidos, static_cast<long long>(texto.size())) << "the input was read in one go";
        const std::string parte = lido(texto.substr(0, static_cast<std::size_t>(lidos)));
        const bool cifra = c.comando == std::string("CIFRA");
        EXPECT_EQ(le("saida"), gravado(cifra ? cifra_modelo(parte) : decifra_modelo(parte)));
    }
}

// A close that fails is never success. The input's is the filter's result, -1, which the
// process ends with as status 255, with no message, once the whole text is written; the
// output's, after a flush that went well, is a failed write, whose message goes to
// standard errors when standard output is the output's own file.
TEST_F(Trocaletra, CloseThatFailsIsNeverSuccess)
{
    if (crlf)
        GTEST_SKIP() << "Wine closes a file in wineserver, a process of its own that strace does not trace";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    struct Fecho {
        const char* comando;
        const char* arquivo; // the file whose close fails
        int status;
        const std::string& mensagem;
        bool na_saida = false; // standard output appended to the output's file
    };
    const std::string nada;
    const Fecho casos[] = {
        {"CIFRA", "texto.txt", 255, nada},
        {"DECIFRA", "texto.txt", 255, nada},
        {"CIFRA", "saida.txt", 1, gravar_cifrado},
        {"DECIFRA", "saida.txt", 1, gravar_claro},
        {"CIFRA", "saida.txt", 1, gravar_cifrado, true},
    };
    const std::string texto = "Texto de uma carta.\n";
    cria("texto.txt", texto);
    for (const Fecho& c : casos) {
        SCOPED_TRACE(std::string(c.comando) + ", the close of " + c.arquivo + " fails" +
                     (c.na_saida ? ", standard output >>saida.txt" : ""));
        cria("saida.txt", "Guardado.\n");
        Partida partida = sob_strace({"-o", "/dev/null", "-P", (pasta / c.arquivo).string(), "-e", "trace=close", "-e",
                                      "inject=close:error=EIO:when=1"});
        if (c.na_saida)
            partida.saida = {"saida.txt", O_WRONLY | O_APPEND};
        const Execucao r = roda({c.comando, "texto.txt", "saida.txt"}, partida);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(c.na_saida ? r.erros : r.saida, c.mensagem);
        const bool cifra = c.comando == std::string("CIFRA");
        EXPECT_EQ(le("saida.txt"), cifra ? cifra_modelo(texto) : decifra_modelo(texto));
        EXPECT_EQ(le("texto.txt"), texto);
    }
}

// A file whose type cannot be told is refused: as the input once the output has been
// created (the new output goes again), and as the output before anything is written.
// Under Wine the first disk opens as a file, and what makes it one cannot be asked (it
// writes nowhere: Wine gives it no disk of this machine). Nor can it be told from the
// files of standard output and errors, so the message goes to neither.
TEST_F(Trocaletra, RefusedNewOutputIsRemovedOnWindowsToo)
{
    if (!crlf)
        GTEST_SKIP() << "\\\\.\\PhysicalDrive0 is a Windows name";
    const std::string disco = "\\\\.\\PhysicalDrive0", texto = "Texto de uma carta.\n";
    const Recusa casos[] = {
        {{"CIFRA", disco, "novo.txt"}, abrir_cifrado},
        {{"DECIFRA", disco, "novo.txt"}, abrir_claro},
        {{"CIFRA", "texto.txt", disco}, abrir_cifrado},
        {{"DECIFRA", "texto.txt", disco}, abrir_claro},
    };
    cria("texto.txt", texto);
    for (const Recusa& c : casos) {
        SCOPED_TRACE(descreve(c.palavras));
        const Execucao r = roda(c.palavras);
        if (c.palavras[1] == disco && r.saida == gravado(c.palavras[0] == "CIFRA" ? abrir_claro : abrir_cifrado))
            GTEST_SKIP() << disco << " does not open here, so nothing is refused after the output is created";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, "");
        EXPECT_EQ(r.erros, "");
        EXPECT_EQ(nomes(), std::set<std::string>{"texto.txt"});
        EXPECT_EQ(le("texto.txt"), texto);
    }
}

// A device or a pipe has no identity to ask, and no text that emptying could lose: as
// the input it is read as it comes, whatever the output (NUL, and a named pipe that the
// launcher serves).
TEST_F(Trocaletra, DeviceOrPipeInputIsNeverAskedItsIdentity)
{
    if (!crlf)
        GTEST_SKIP() << "NUL and \\\\.\\pipe\\ are Windows names";
    struct Entrada {
        const char* comando;
        std::string nome;
        std::vector<std::string> cano;
        std::string esperado;
    };
    const Entrada casos[] = {
        {"CIFRA", "NUL", {}, ""},
        {"DECIFRA", "NUL", {}, ""},
        {"CIFRA", "\\\\.\\pipe\\trocaletra-teste", {"trocaletra-teste", "Carta\n"}, "eqkzq\r\n"},
        {"DECIFRA", "\\\\.\\pipe\\trocaletra-teste", {"trocaletra-teste", "eqkzq\n"}, "carta\r\n"},
    };
    for (const Entrada& c : casos) {
        SCOPED_TRACE(std::string(c.comando) + " " + c.nome);
        cria("saida.txt", "Guardado.\n");
        Partida partida;
        partida.pelo_lancador = true;
        partida.cano = c.cano;
        const Execucao r = roda({c.comando, c.nome, "saida.txt"}, partida);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.saida, "");
        EXPECT_EQ(le("saida.txt"), c.esperado);
    }
}

TEST_F(Trocaletra, WriteFailureIsReportedNeverSuccess)
{
    // /dev/full fails every write with "no space left", as a full disk does.
    // A short text fails only when the output is closed, a long one while it is written.
    cria("curto", "Carta.\n");
    cria("longo", std::string(1 << 20, 'a'));
    struct Gravacao {
        const char* comando;
        const std::string& mensagem;
    };
    // An endless input ends too: the first failed write ends the run.
    for (const Gravacao& c : {Gravacao{"CIFRA", gravar_cifrado}, Gravacao{"DECIFRA", gravar_claro}})
        for (const char* entrada : {"curto", "longo", "/dev/zero"}) {
            SCOPED_TRACE(std::string(c.comando) + " " + entrada);
            const Execucao r = roda({c.comando, entrada, "/dev/full"});
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.saida, gravado(c.mensagem));
            EXPECT_EQ(r.erros, "");
        }
}

} // namespace
