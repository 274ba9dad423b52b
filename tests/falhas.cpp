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
    if (!monta("tmpfs", pasta / "cheio", "size=64k")) {
        const int erro = errno;
        if (montagem_recusada(erro))
            GTEST_SKIP() << "a small file system cannot be mounted here: " << std::strerror(erro);
        FAIL() << "mount tmpfs: " << std::strerror(erro);
    }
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

// The program's file-status calls on its files (stat and its kin, as strace's class %%stat
// names them: fstat, newfstatat, statx, ...): those after the input is opened. Each is
// counted among all the calls of its name that the process makes, the dynamic loader's
// included, as strace counts them to inject a fault. Under qemu-user each of the
// program's calls is one of the host's, made by the emulator on the same descriptor.
std::vector<Chamada> chamadas_de_estado(const fs::path& registro, const std::string& entrada)
{
    std::ifstream f(registro);
    std::vector<Chamada> proprias;
    std::map<std::string, int> vezes;
    bool aberta = false;
    for (std::string linha; std::getline(f, linha);) {
        const std::string nome = linha.substr(0, linha.find('('));
        if (nome == "openat")
            aberta = aberta || linha.find("\"" + entrada + "\"") != std::string::npos;
        else if (nome.find("stat") != std::string::npos && nome.find(' ') == std::string::npos &&
                 ++vezes[nome] && aberta)
            proprias.push_back({nome, vezes[nome]});
    }
    return proprias;
}

// Each of those calls made to fail in turn: the run must refuse, with status 1 and an open
// message (or the same-file one for a file given twice), and leave every file as it was.
// An output is only emptied once it is known to be another file than the input.
TEST_F(Trocaletra, FileIdentityThatCannotBeReadRefuses)
{
    const std::string strace = "strace";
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
    // In a sanitizer build: LeakSanitizer cannot run under ptrace, and fails the exit.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    for (const Injecao& c : casos) {
        SCOPED_TRACE(descreve(c.palavras));
        // Written through, so the hard link stays one file with texto.txt.
        const auto repoe = [&] {
            cria("texto.txt", texto);
            cria("guardado.txt", guardado);
            fs::remove(pasta / "novo.txt");
        };
        const Execucao traco =
            roda(c.palavras, {false, "", {strace, "-o", registro.string(), "-e", "trace=openat,%%stat"}});
        ASSERT_NE(traco.status, 127) << "strace (Debian package strace) is needed for this case";
        repoe();
        const std::vector<Chamada> chamadas = chamadas_de_estado(registro, c.palavras[1]);
        if (crlf && chamadas.empty())
            GTEST_SKIP() << "Wine opens files in wineserver, a process of its own that strace does not "
                            "trace: the program's own process made no open of the input by its name";
        EXPECT_GE(chamadas.size(), 3u) << "the input's type and the two identities";
        for (const Chamada& ch : chamadas) {
            const std::string injecao = ch.nome + ":error=EIO:when=" + std::to_string(ch.vez);
            SCOPED_TRACE(injecao);
            const Execucao r =
                roda(c.palavras, {false, "", {strace, "-o", "/dev/null", "-e", "trace=%%stat", "-e", "inject=" + injecao}});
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
// "0 0x3 ..." for read(3, ...) on x86-64. Under an emulator the process is the emulator,
// which makes the host's calls, so the number is this build's own.
bool bloqueado_em_read(pid_t pid, int fd)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    std::string numero, primeiro;
    f >> numero >> primeiro;
    char esperado[16];
    std::snprintf(esperado, sizeof esperado, "%#x", static_cast<unsigned>(fd));
    return numero == std::to_string(SYS_read) && primeiro == esperado;
}

// The descriptor by which a process holds the file `alvo` open, or -1.
int descritor_de(pid_t pid, const fs::path& alvo)
{
    std::error_code erro;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", erro))
        if (fs::read_symlink(e.path(), erro) == alvo)
            return std::stoi(e.path().filename().string());
    return -1;
}

void envia(int fd, std::string_view bytes)
{
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// The input is the program's own terminal. It reads the first line in the foreground; its
// job is then moved to the background, where, with SIGTTIN ignored, reading fails.
TEST_F(Trocaletra, ReadFailingPartWayKeepsWhatWasWritten)
{
    if (crlf)
        GTEST_SKIP() << "terminal job control is POSIX";
    int mestre = -1, escravo = -1, ao_lider[2], do_lider[2];
    ASSERT_EQ(openpty(&mestre, &escravo, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(pipe(ao_lider), 0);
    ASSERT_EQ(pipe(do_lider), 0);
    termios t;
    tcgetattr(escravo, &t);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(escravo, TCSANOW, &t);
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
    envia(mestre, "Linha um\n");
    pid_t job = 0;
    ASSERT_EQ(read(do_lider[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
    // Its input is /dev/tty, by whatever number an emulator leaves it. Not finding it
    // blocked in time would let the case pass by luck, so that fails.
    int i = 0;
    for (; i < 3000 && !bloqueado_em_read(job, descritor_de(job, "/dev/tty")); ++i)
        usleep(10000);
    EXPECT_LT(i, 3000) << "the program was never seen blocked reading its input";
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
