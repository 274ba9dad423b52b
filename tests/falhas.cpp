// End to end: faults of the files and the disk, provoked, and how each is reported.
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <pty.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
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

// One system call of a process: its name, and which call of that name it is, from 1.
struct Chamada {
    std::string nome;
    int vez;
};

// The program's own checks of its two files: the file-status calls (stat and its kin, as
// strace's class %%stat names them: fstat, newfstatat, statx, ...) that strace's -P shows
// made on the input or the output, by name or by descriptor, before the input is first
// read. Each is counted among the calls of its name that -P selects, as strace counts
// them to inject a fault. A stream that is not given a buffer has the C library size one
// by a status call on its descriptor just before its first read: that call, directly
// followed by the read on the same descriptor, is the library's, not one of the checks.
// Under qemu-user each of the program's calls is one of the host's, made by the emulator
// on the same descriptor.
std::vector<Chamada> chamadas_de_estado(const fs::path& registro)
{
    std::ifstream f(registro);
    std::vector<Chamada> proprias;
    std::map<std::string, int> vezes;
    std::string descritor; // the first argument of the last call, when it was a status call
    for (std::string linha; std::getline(f, linha);) {
        const std::size_t parentese = linha.find('(');
        const std::string nome = linha.substr(0, parentese);
        const std::string primeiro = linha.substr(parentese + 1, linha.find_first_of(",)") - parentese - 1);
        if (nome == "read") {
            if (!descritor.empty() && descritor == primeiro)
                proprias.pop_back();
            break;
        }
        descritor.clear();
        if (nome.find("stat") != std::string::npos && nome.find(' ') == std::string::npos) {
            proprias.push_back({nome, ++vezes[nome]});
            descritor = primeiro;
        }
    }
    return proprias;
}

// Each of those calls made to fail in turn: the run must refuse, with status 1 and an open
// message (or the same-file one for a file given twice), and leave every file as it was.
// An output is only emptied once it is known to be another file than the input.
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
        // -P follows the files by their names and by their descriptors; a name that does
        // not exist yet is matched as spelt, so the new output is given as strace sees it.
        const std::vector<std::string> arquivos = {"-P", c.palavras[1], "-P", (pasta / c.palavras[2]).string()};
        std::vector<std::string> opcoes = {"-o", registro.string(), "-e", "trace=%%stat,read,ftruncate"};
        opcoes.insert(opcoes.end(), arquivos.begin(), arquivos.end());
        roda(c.palavras, sob_strace(opcoes));
        repoe();
        const std::vector<Chamada> chamadas = chamadas_de_estado(registro);
        EXPECT_GE(chamadas.size(), 3u) << "the input's type and the two identities";
        for (const Chamada& ch : chamadas) {
            const std::string injecao = ch.nome + ":error=EIO:when=" + std::to_string(ch.vez);
            SCOPED_TRACE(injecao);
            std::vector<std::string> falha = {"-o", "/dev/null", "-e", "trace=%%stat", "-e", "inject=" + injecao};
            falha.insert(falha.end(), arquivos.begin(), arquivos.end());
            const Execucao r = roda(c.palavras, sob_strace(falha));
            EXPECT_EQ(r.status, 1);
            EXPECT_TRUE(r.saida == c.abrir_entrada || r.saida == c.abrir_saida ||
                        (c.mesmo_arquivo && r.saida == mesmo))
                << r.saida;
            EXPECT_EQ(nomes(), antes);
            EXPECT_EQ(le("texto.txt"), texto);
            EXPECT_EQ(le("guardado.txt"), guardado);
            repoe();
        }
    }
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
    const std::vector<std::string> falha = {"strace", "-o", registro.string(), "-e", "trace=ftruncate", "-e",
                                            "inject=ftruncate:error=EIO"};
    struct Corte {
        const char* comando;
        const std::string& mensagem;
    };
    for (const Corte& c : {Corte{"CIFRA", abrir_cifrado}, Corte{"DECIFRA", abrir_claro}}) {
        SCOPED_TRACE(c.comando);
        const Execucao r = roda({c.comando, "texto.txt", "guardado.txt"}, {false, "", falha});
        ASSERT_NE(r.status, 127) << "strace (Debian package strace) is needed for this case";
        if (crlf && conteudo(registro).find("ftruncate(") == std::string::npos)
            GTEST_SKIP() << "Wine cuts a file's length in wineserver, a process of its own that strace "
                            "does not trace: the program's own process made no ftruncate";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(c.mensagem));
        EXPECT_EQ(le("guardado.txt"), guardado);
        fs::remove(pasta / "novo.txt");
        const Execucao novo = roda({c.comando, "texto.txt", "novo.txt"}, {false, "", falha});
        EXPECT_EQ(novo.status, 0);
        EXPECT_EQ(novo.saida, "");
        EXPECT_EQ(le("novo.txt"), gravado(c.comando == std::string("CIFRA") ? cifra_modelo(texto)
                                                                          : decifra_modelo(texto)));
    }
    EXPECT_EQ(nomes(), (std::set<std::string>{"texto.txt", "guardado.txt", "novo.txt"}));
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

// Linux shows the system call that a process is blocked in, as its number and arguments:
// "0 0x3 ..." for read(3, ...) on x86-64; a process that runs shows "running". Under an
// emulator the process is the emulator, which makes the host's calls, so the number is
// this build's own.
bool bloqueado_em_read(pid_t pid, int fd)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    std::string numero, primeiro;
    f >> numero >> primeiro;
    char esperado[16];
    std::snprintf(esperado, sizeof esperado, "%#x", static_cast<unsigned>(fd));
    return numero == std::to_string(SYS_read) && primeiro == esperado;
}

// The bytes a process has had from its reads so far (rchar in /proc/PID/io), or -1.
long long bytes_lidos(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/io");
    std::string chave;
    long long n = -1;
    while (f >> chave >> n)
        if (chave == "rchar:")
            return n;
    return -1;
}

// The input is the program's own terminal. It reads the first line in the foreground and
// starts to read again; its job is then moved to the background, where the read under way
// still gets the second line and the next one, with SIGTTIN ignored, fails.
//
// A terminal checks the job only as a read starts, so the case must know that the
// program's second read has begun before it moves the job: the program is seen blocked
// reading its terminal only after the bytes it has read have grown by the first line.
// Before that line is typed the program can only be in its first read of the terminal,
// and its loading (the emulator's too) is over: the count seen then is its baseline.
TEST_F(Trocaletra, ReadFailingPartWayKeepsWhatWasWritten)
{
    if (crlf)
        GTEST_SKIP() << "terminal job control is POSIX";
    if (const std::string motivo = sem_terminal(); !motivo.empty())
        GTEST_SKIP() << motivo;
    int mestre = -1, escravo = -1, ao_lider[2], do_lider[2];
    ASSERT_EQ(openpty(&mestre, &escravo, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(pipe(ao_lider), 0);
    ASSERT_EQ(pipe(do_lider), 0);
    sem_eco(escravo);
    const fs::path saida = raiz / "stdout";

    const pid_t lider = fork();
    if (lider == 0) {
        setsid();
        ioctl(escravo, TIOCSCTTY, 0);
        signal(SIGTTIN, SIG_IGN);
        int pronto[2];
        if (pipe(pronto) != 0)
            _exit(126);
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            char b;
            if (read(pronto[0], &b, 1) != 1)
                _exit(126);
            if (!redireciona(0, "/dev/null", O_RDONLY) || !redireciona(1, saida.c_str(), escrita) ||
                dup2(1, 2) < 0 || chdir(pasta.c_str()) != 0)
                _exit(126);
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            alarm(limite_segundos);
            executa({"CIFRA", "/dev/tty", "saida"});
        }
        setpgid(job, job);
        tcsetpgrp(escravo, job);
        char b = 0;
        if (write(pronto[1], &b, 1) != 1 || write(do_lider[1], &job, sizeof job) != sizeof job ||
            read(ao_lider[0], &b, 1) != 1)
            _exit(126);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(escravo, getpgrp());
        if (write(do_lider[1], &b, 1) != 1)
            _exit(126);
        int st = 0;
        waitpid(job, &st, 0);
        _exit(status_de(st));
    }
    close(escravo);
    pid_t job = 0;
    ASSERT_EQ(read(do_lider[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
    // Its input is /dev/tty, by whatever number an emulator leaves it.
    const auto lendo_o_terminal = [&] { return bloqueado_em_read(job, descritor_de(job, "/dev/tty")); };
    EXPECT_TRUE(espera(lendo_o_terminal)) << "the program was never seen reading its input";
    const long long antes = bytes_lidos(job);
    ASSERT_GE(antes, 0) << "/proc/" << job << "/io cannot be read";
    const std::string primeira = "Linha um\n";
    envia(mestre, primeira);
    EXPECT_TRUE(espera([&] {
        return bytes_lidos(job) >= antes + static_cast<long long>(primeira.size()) && lendo_o_terminal();
    })) << "the program was never seen reading again after the first line";
    envia(ao_lider[1], "x");
    char b;
    ASSERT_EQ(read(do_lider[0], &b, 1), 1);
    envia(mestre, "Linha dois\n");
    int st = 0;
    waitpid(lider, &st, 0);
    close(mestre);
    EXPECT_EQ(status_de(st), 1);
    EXPECT_EQ(conteudo(saida), ler_claro);
    EXPECT_EQ(le("saida"), "sofiq xd\nsofiq rgol\n");
}

// A close that fails is never success. The input's is the filter's result, -1, which the
// process ends with as status 255, with no message, once the whole text is written; the
// output's, after a flush that went well, is a failed write.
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
    };
    const std::string nada;
    const Fecho casos[] = {
        {"CIFRA", "texto.txt", 255, nada},
        {"DECIFRA", "texto.txt", 255, nada},
        {"CIFRA", "saida.txt", 1, gravar_cifrado},
        {"DECIFRA", "saida.txt", 1, gravar_claro},
    };
    const std::string texto = "Texto de uma carta.\n";
    cria("texto.txt", texto);
    for (const Fecho& c : casos) {
        SCOPED_TRACE(std::string(c.comando) + ", the close of " + c.arquivo + " fails");
        cria("saida.txt", "Guardado.\n");
        const Execucao r = roda({c.comando, "texto.txt", "saida.txt"},
                                sob_strace({"-o", "/dev/null", "-P", c.arquivo, "-e", "trace=close", "-e",
                                            "inject=close:error=EIO:when=1"}));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.saida, c.mensagem);
        const bool cifra = c.comando == std::string("CIFRA");
        EXPECT_EQ(le("saida.txt"), cifra ? cifra_modelo(texto) : decifra_modelo(texto));
        EXPECT_EQ(le("texto.txt"), texto);
    }
}

// An input whose identity cannot be read is refused once the output has been created:
// the new output goes again. Under Wine the first disk opens as a file, and what makes
// it one cannot be asked.
TEST_F(Trocaletra, RefusedNewOutputIsRemovedOnWindowsToo)
{
    if (!crlf)
        GTEST_SKIP() << "\\\\.\\PhysicalDrive0 is a Windows name";
    const std::string disco = "\\\\.\\PhysicalDrive0";
    for (const Recusa& c : {Recusa{{"CIFRA", disco, "novo.txt"}, abrir_cifrado},
                            Recusa{{"DECIFRA", disco, "novo.txt"}, abrir_claro}}) {
        SCOPED_TRACE(descreve(c.palavras));
        const Execucao r = roda(c.palavras);
        if (r.saida == gravado(c.palavras[0] == "CIFRA" ? abrir_claro : abrir_cifrado))
            GTEST_SKIP() << disco << " does not open here, so nothing is refused after the output is created";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(c.mensagem));
        EXPECT_EQ(nomes(), std::set<std::string>{});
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
