// End to end: the standard streams the program is given, and the console it clears.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "modelo.h"
#include "ponta_a_ponta.h"

namespace {

// A standard stream the caller left closed must not lend its number to a file the run
// opens: a message would then be written into that file. With standard output closed,
// standard errors take the message (`trocaletra ... >&- 2>erros`); with both, nothing does.
TEST_F(Trocaletra, ClosedStandardStreamsNeverLetAMessageIntoAFile)
{
    struct Fechado {
        std::vector<int> fechados;
        std::vector<std::string> palavras;
        int status;
        const char* arquivo;
        std::string esperado;
        std::string erros;
    };
    const std::string texto = "Texto de uma carta.\n";
    const Fechado casos[] = {
        {{0, 1}, {"CIFRA", "texto.txt", "texto.txt"}, 1, "texto.txt", texto, gravado(mesmo)},
        {{0, 1, 2}, {"CIFRA", "texto.txt", "texto.txt"}, 1, "texto.txt", texto, ""},
        {{0, 1}, {"DECIFRA", "texto.txt", "dura.txt"}, 1, "texto.txt", texto, gravado(mesmo)},
        {{0, 1, 2}, {"CIFRA", "dura.txt", "texto.txt"}, 1, "texto.txt", texto, ""},
        {{0, 1}, {"CIFRA", "/proc/self/mem", "saida.txt"}, 1, "saida.txt", "", gravado(ler_claro)},
        {{0, 1}, {"CIFRA", "falta.txt", "saida.txt"}, 1, "texto.txt", texto, gravado(abrir_claro)},
        {{0, 1, 2}, {"CIFRA", "texto.txt", "saida.txt"}, 0, "saida.txt", gravado(cifra_modelo(texto)), ""},
    };
    for (const Fechado& c : casos) {
        SCOPED_TRACE(descreve(c.palavras) + " without " + std::to_string(c.fechados.size()) + " standard streams");
        esvazia_pasta();
        cria("texto.txt", texto);
        fs::create_hard_link(pasta / "texto.txt", pasta / "dura.txt");
        const Execucao r = roda(c.palavras, sem_fluxos(c.fechados));
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(le(c.arquivo), c.esperado);
        EXPECT_EQ(le("texto.txt"), texto);
        EXPECT_EQ(r.erros, c.erros);
    }
}

// A start that cannot hold a closed standard stream (the socket pair, or the copy of one
// of its ends, refused) or cannot tell whether a stream is closed ends at once with
// status 1, before any file is opened: the stream's number would go to the first file the
// run opens. strace writes its trace to standard errors, which stay open, so that it opens
// no file of its own in the number.
TEST_F(Trocaletra, StartThatCannotHoldAClosedStreamFails)
{
    if (crlf)
        GTEST_SKIP() << "the held streams are POSIX: Windows has no descriptor numbers to lend";
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    struct Fechado {
        std::vector<int> fechados;
        const char* chamada;
        const char* falha;   // what strace makes of it
        const char* caminho; // only the calls on this file, if any (an emulator makes its own)
    };
    const Fechado casos[] = {
        {{1}, "socketpair", "error=EMFILE", nullptr},
        {{0, 1, 2}, "dup", "error=EMFILE", nullptr},
        // The first look, at standard input, which is open.
        {{}, "fcntl", "error=EIO:when=1", "/dev/null"},
    };
    // The address sanitizer's own start-up, with all three streams closed, moves the file
    // it opens above them by dup, in a loop that a refused dup never leaves.
#if defined(__SANITIZE_ADDRESS__)
    constexpr bool sanitizado = true;
#else
    constexpr bool sanitizado = false;
#endif
    cria("texto.txt", "Texto de uma carta.\n");
    for (const Fechado& c : casos) {
        if (sanitizado && c.fechados.size() == 3)
            continue;
        SCOPED_TRACE(std::string("without ") + std::to_string(c.fechados.size()) + " standard streams, " + c.chamada +
                     " failing (" + c.falha + ")");
        std::vector<std::string> opcoes = {"-qq", "-e", std::string("trace=") + c.chamada, "-e",
                                           std::string("inject=") + c.chamada + ":" + c.falha};
        if (c.caminho)
            opcoes.insert(opcoes.end(), {"-P", c.caminho});
        Partida partida = sob_strace(opcoes);
        partida.fechados = c.fechados;
        const Execucao r = roda({"CIFRA", "texto.txt", "novo.txt"}, partida);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(nomes(), std::set<std::string>{"texto.txt"});
        EXPECT_EQ(le("texto.txt"), "Texto de uma carta.\n");
    }
    if (sanitizado)
        GTEST_SKIP() << "the row with all three streams closed: the address sanitizer's start-up loops on the "
                        "refused dup before the program runs";
}

// A closed standard stream is held on something that no name opens again: naming it, as
// input or as output, finds nothing to open, as while it was closed. A message written
// while standard output is closed reaches no file.
TEST_F(Trocaletra, ClosedStandardStreamCannotBeOpenedByName)
{
    if (crlf)
        GTEST_SKIP() << "Windows has no names for a process's standard streams";
    struct Nome {
        std::vector<int> fechados;
        const char* nome;
    };
    // clang-format off
    const Nome casos[] = {
        {{0}, "/dev/stdin"},  {{0}, "/dev/fd/0"},  {{0}, "/proc/self/fd/0"}, {{0, 1, 2}, "/dev/stdin"},
        {{1}, "/dev/stdout"}, {{1}, "/dev/fd/1"},  {{1}, "/proc/self/fd/1"}, {{0, 1}, "/dev/stdout"},
        {{2}, "/dev/stderr"}, {{2}, "/dev/fd/2"},  {{2}, "/proc/self/fd/2"}, {{0, 1, 2}, "/dev/stderr"},
    };
    // clang-format on
    const std::string texto = "Texto de uma carta.\n", guardado = "Guardado.\n";
    cria("texto.txt", texto);
    cria("guardado.txt", guardado);
    const std::set<std::string> antes = nomes();
    for (const Nome& c : casos) {
        const bool sem_saida = std::find(c.fechados.begin(), c.fechados.end(), 1) != c.fechados.end();
        // clang-format off
        const Recusa recusas[] = {
            {{"CIFRA", c.nome, "guardado.txt"}, abrir_claro},
            {{"CIFRA", c.nome, "novo.txt"}, abrir_claro},
            {{"CIFRA", "texto.txt", c.nome}, abrir_cifrado},
            {{"DECIFRA", c.nome, "guardado.txt"}, abrir_cifrado},
            {{"DECIFRA", "texto.txt", c.nome}, abrir_claro},
        };
        // clang-format on
        for (const Recusa& r : recusas) {
            SCOPED_TRACE(descreve(r.palavras) + " without " + std::to_string(c.fechados.size()) +
                         " standard streams, " + c.nome + " among them");
            const Execucao e = roda(r.palavras, sem_fluxos(c.fechados));
            EXPECT_EQ(e.status, 1);
            EXPECT_EQ(e.saida, sem_saida ? "" : r.mensagem);
            EXPECT_EQ(nomes(), antes);
            EXPECT_EQ(le("texto.txt"), texto);
            EXPECT_EQ(le("guardado.txt"), guardado);
        }
    }
}

// The console tests run the program on a pseudo-terminal of its own, with standard output
// sent to a file, and read back everything that reached the terminal.
struct NoTerminal {
    int status;
    std::string terminal;
};

std::string esgota(int mestre)
{
    std::string s;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(mestre, buf, sizeof buf);
        if (n > 0) {
            if (s.size() < maior_leitura)
                s.append(buf, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR)
            return s; // EIO once every end of the terminal's other side is closed
    }
}

// The bytes of complete lines waiting in a terminal's input, or -1.
int linhas_esperando(int escravo)
{
    int n = -1;
    return ioctl(escravo, TIOCINQ, &n) == 0 ? n : -1;
}

// The run in the foreground job, as its leader or as another of its processes (as the
// second command of a pipeline is, whose group is the first one's), or in the background.
enum Job { na_frente, na_frente_sem_liderar, ao_fundo };

// Whether the child `pid` of this process has replaced itself by another program.
bool executou(pid_t pid)
{
    std::error_code erro;
    const fs::path programa_do_filho = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", erro);
    return !erro && programa_do_filho != fs::read_symlink("/proc/self/exe", erro);
}

// Runs the program with a new terminal as its controlling terminal, its standard input
// and errors, in the foreground job, or in a background job under `stty tostop`, where
// writing to the terminal would stop it. `prepara` acts on the terminal first.
template <class Preparo>
NoTerminal roda_no_terminal(const fs::path& pasta, const fs::path& saida, const std::vector<std::string>& palavras,
                            Job job, Preparo prepara, const Partida& partida = {})
{
    int mestre = -1, escravo = -1;
    if (openpty(&mestre, &escravo, nullptr, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty: " << std::strerror(errno);
        return {-1, ""};
    }
    prepara(mestre, escravo);
    const pid_t pid = fork();
    if (pid == 0) {
        close(mestre);
        if (setsid() < 0 || ioctl(escravo, TIOCSCTTY, 0) != 0 || dup2(escravo, 0) < 0 || dup2(escravo, 2) < 0 ||
            !redireciona(1, saida.c_str(), escrita) || chdir(pasta.c_str()) != 0)
            _exit(126);
        close(escravo);
        alarm(limite_segundos);
        if (job == na_frente)
            executa(palavras, partida);
        if (job == na_frente_sem_liderar) {
            const pid_t filho = fork();
            if (filho == 0)
                executa(palavras, partida);
            int st = 0;
            waitpid(filho, &st, 0);
            _exit(status_de(st));
        }
        termios t;
        tcgetattr(0, &t);
        t.c_lflag |= TOSTOP;
        tcsetattr(0, TCSANOW, &t);
        const pid_t filho = fork();
        if (filho == 0) {
            setpgid(0, 0);
            executa(palavras);
        }
        setpgid(filho, filho);
        int st = 0;
        waitpid(filho, &st, WUNTRACED);
        if (WIFSTOPPED(st)) {
            kill(filho, SIGKILL);
            _exit(125);
        }
        _exit(status_de(st));
    }
    close(escravo);
    std::string terminal = esgota(mestre);
    close(mestre);
    int st = 0;
    waitpid(pid, &st, 0);
    return {status_de(st), terminal};
}

NoTerminal roda_no_terminal(const fs::path& pasta, const fs::path& saida, const std::vector<std::string>& palavras,
                            Job job)
{
    return roda_no_terminal(pasta, saida, palavras, job, [](int, int) {});
}

// What reaches the terminal when the program clears it. On POSIX, the clear itself. The
// Windows console is drawn on the terminal by the emulator: blanks and control sequences
// only, ending with the cursor sent home.
void confere_limpeza(const std::string& terminal)
{
    if (!crlf) {
        EXPECT_EQ(terminal, "\033[H\033[2J");
        return;
    }
    EXPECT_EQ(visivel(terminal), "") << terminal;
    EXPECT_NE(terminal.rfind("\033[H"), std::string::npos) << terminal;
}

TEST_F(Trocaletra, ConsoleIsClearedOnTheTerminalNeverThroughRedirectedOutput)
{
    if (const std::string motivo = sem_terminal(); !motivo.empty())
        GTEST_SKIP() << motivo;
    cria("claro", "abc");
    const NoTerminal uso_ = roda_no_terminal(pasta, raiz / "stdout", {}, na_frente);
    EXPECT_EQ(uso_.status, 1);
    confere_limpeza(uso_.terminal);
    EXPECT_EQ(conteudo(raiz / "stdout"), gravado(uso));

    for (const Job job : {na_frente, na_frente_sem_liderar}) {
        SCOPED_TRACE(job == na_frente ? "the leader of the foreground job" : "in the foreground job, not its leader");
        const NoTerminal cifra = roda_no_terminal(pasta, raiz / "stdout", {"CIFRA", "claro", "cifrado"}, job);
        EXPECT_EQ(cifra.status, 0);
        confere_limpeza(cifra.terminal);
        EXPECT_EQ(conteudo(raiz / "stdout"), "");
        EXPECT_EQ(le("cifrado"), gravado("qwe"));
    }
}

// The Windows console is a screen buffer of cells, each a character and its colours. The
// launcher writes text over it in other colours and moves the cursor before the run, and
// reads every cell back after it.
TEST_F(Trocaletra, WindowsConsoleIsLeftBlankInItsColoursWithTheCursorHome)
{
    if (!crlf)
        GTEST_SKIP() << "a console's screen buffer is Windows' own";
    if (const std::string motivo = sem_terminal(); !motivo.empty())
        GTEST_SKIP() << motivo;
    cria("claro", "abc");
    Partida partida;
    partida.pelo_lancador = true;
    partida.console = true;
    const std::vector<std::string> usos[] = {{}, {"CIFRA", "claro", "cifrado"}, {"DECIFRA", "falta", "claro"}};
    for (const std::vector<std::string>& palavras : usos) {
        SCOPED_TRACE(descreve(palavras));
        const NoTerminal r = roda_no_terminal(
            pasta, raiz / "stdout", palavras, na_frente, [](int, int) {}, partida);
        EXPECT_EQ(r.status, palavras.size() == 3 && palavras[1] == "claro" ? 0 : 1)
            << "121 means the console was not left clear: " << visivel(r.terminal);
    }
    EXPECT_EQ(le("cifrado"), "qwe");
}

TEST_F(Trocaletra, BackgroundJobUnderTostopRunsToTheEndAndLeavesTheTerminal)
{
    if (crlf)
        GTEST_SKIP() << "job control and tostop are POSIX";
    if (const std::string motivo = sem_terminal(); !motivo.empty())
        GTEST_SKIP() << motivo;
    cria("claro", "abc");
    const NoTerminal r = roda_no_terminal(pasta, raiz / "stdout", {"CIFRA", "claro", "cifrado"}, ao_fundo);
    EXPECT_EQ(r.status, 0) << "125 means the program was stopped";
    EXPECT_EQ(r.terminal, "");
    EXPECT_EQ(conteudo(raiz / "stdout"), "");
    EXPECT_EQ(le("cifrado"), "qwe");
}

// A terminal given as both files is read and written as cat reads and writes it: it has
// no text that emptying could lose.
TEST_F(Trocaletra, TerminalGivenAsBothFilesIsReadAndWritten)
{
    if (crlf)
        GTEST_SKIP() << "Windows has no names for a process's standard streams";
    if (const std::string motivo = sem_terminal(); !motivo.empty())
        GTEST_SKIP() << motivo;
    const auto digita = [](int mestre, int escravo) {
        sem_eco(escravo);
        envia(mestre, "abc\n\x04");
    };
    const NoTerminal r =
        roda_no_terminal(pasta, raiz / "stdout", {"CIFRA", "/dev/stdin", "/dev/stderr"}, na_frente, digita);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(conteudo(raiz / "stdout"), "");
    EXPECT_EQ(r.terminal, "\033[H\033[2Jqwe\r\n");
}

// A terminal whose output is held by flow control (^S typed with ixon on) takes no more
// writes until ^Q: the clear, which it cannot take, is given up and the run goes on.
TEST_F(Trocaletra, TerminalStoppedByFlowControlNeverHoldsTheRun)
{
    if (crlf)
        GTEST_SKIP() << "flow control of a terminal the program writes to is POSIX";
    if (const std::string motivo = sem_terminal(); !motivo.empty())
        GTEST_SKIP() << motivo;
    cria("claro", "abc");
    // The ^S is taken in when the terminal processes its input, on its own time; the line
    // typed after it shows, in the input queue, that it has been.
    const auto para = [](int mestre, int escravo) {
        sem_eco(escravo, IXON);
        envia(mestre, "\x13x\n");
        EXPECT_TRUE(espera([&] { return linhas_esperando(escravo) == 2; })) << "the ^S was never taken in";
    };
    const NoTerminal r = roda_no_terminal(pasta, raiz / "stdout", {"CIFRA", "claro", "cifrado"}, na_frente, para);
    EXPECT_EQ(r.status, 0) << "142 means the run hung until its alarm";
    EXPECT_EQ(conteudo(raiz / "stdout"), "");
    EXPECT_EQ(le("cifrado"), "qwe");
}

// A run with no controlling terminal that opens a terminal as its input or its output
// must not make it its controlling terminal: a ^C typed there would then end it. The
// program, a session leader with no terminal, reads the one from the terminal; the other
// it reads from a FIFO that the case holds open until the ^C has been taken in. (Linux
// never gives a session a terminal that it opened for writing only; other kernels may.)
TEST_F(Trocaletra, TerminalNamedAsAFileIsNeverTakenAsTheControllingOne)
{
    if (crlf)
        GTEST_SKIP() << "controlling terminals are POSIX";
    if (const std::string motivo = sem_terminal(); !motivo.empty())
        GTEST_SKIP() << motivo;
    for (const bool terminal_lido : {true, false}) {
        SCOPED_TRACE(terminal_lido ? "the terminal is the input" : "the terminal is the output");
        int mestre = -1, escravo = -1;
        ASSERT_EQ(openpty(&mestre, &escravo, nullptr, nullptr, nullptr), 0);
        fcntl(mestre, F_SETFD, FD_CLOEXEC);
        fcntl(escravo, F_SETFD, FD_CLOEXEC);
        termios t;
        tcgetattr(escravo, &t);
        t.c_lflag = (t.c_lflag | ISIG | ICANON) & ~static_cast<tcflag_t>(ECHO);
        t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        tcsetattr(escravo, TCSANOW, &t);
        const std::string nome = ttyname(escravo);
        fs::remove(pasta / "fifo");
        ASSERT_EQ(mkfifo((pasta / "fifo").c_str(), 0600), 0);
        const int fifo = open((pasta / "fifo").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fifo, 0);
        const std::vector<std::string> palavras = terminal_lido ? std::vector<std::string>{"CIFRA", nome, "saida"}
                                                                : std::vector<std::string>{"CIFRA", "fifo", nome};
        const pid_t pid = inicia(palavras);
        ASSERT_GT(pid, 0);
        // Once the program runs, the case's own descriptors of the terminal are gone from it.
        EXPECT_TRUE(espera([&] { return executou(pid) && tem_aberto(pid, nome); }, pid))
            << "the program never opened " << nome;
        if (terminal_lido) {
            // The ^C, then a line, then the end of the text: a program that the ^C reached
            // never reads them.
            // clang-format off
            envia(mestre, "\x03" "abc\n\x04");
            // clang-format on
            close(escravo);
        } else {
            envia(mestre, "\x03x\n");
            EXPECT_TRUE(espera([&] { return linhas_esperando(escravo) == 2; })) << "the ^C was never taken in";
            close(escravo);
            envia(fifo, "abc\n");
        }
        close(fifo);
        const Execucao r = termina(pid);
        EXPECT_EQ(r.status, 0) << "130 means the ^C reached the program";
        EXPECT_EQ(r.saida, "");
        if (terminal_lido) {
            EXPECT_EQ(le("saida"), "qwe\n");
        } else {
            EXPECT_EQ(esgota(mestre), "qwe\n");
        }
        close(mestre);
    }
}

// Whether the process `pid` is stopped by a signal (state T in /proc).
bool parado(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string linha;
    std::getline(f, linha);
    const std::size_t fim = linha.rfind(')');
    return fim != std::string::npos && fim + 2 < linha.size() && linha[fim + 2] == 'T';
}

// The bytes waiting in the pipe whose end is `fd`, or -1.
int no_cano(int fd)
{
    int n = -1;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// A run of `CIFRA /dev/stdin /dev/tty` in a job of its own, in the foreground of a new
// terminal whose session leader is the case's child. The case writes the run's input to
// `cano` and reads its terminal from `mestre`, which does not block; told to (`ao_lider`),
// the leader takes the terminal's foreground back, with tostop set, and says so
// (`do_lider`). The leader ends when the run does, with its status.
struct Sessao {
    pid_t lider = -1, job = -1;
    int mestre = -1, cano = -1, ao_lider = -1, do_lider = -1;

    ~Sessao()
    {
        if (job > 0)
            kill(job, SIGKILL);
        for (int fd : {mestre, cano, ao_lider, do_lider})
            if (fd >= 0)
                close(fd);
        if (lider > 0)
            waitpid(lider, nullptr, 0);
    }

    // The run's status, once its input has ended.
    int termina()
    {
        close(cano);
        close(ao_lider);
        cano = ao_lider = -1;
        int st = 0;
        waitpid(lider, &st, 0);
        lider = job = -1;
        return status_de(st);
    }

    // All that the terminal has shown so far.
    std::string le_terminal() const
    {
        std::string s;
        char b[4096];
        for (ssize_t n; (n = read(mestre, b, sizeof b)) > 0;)
            s.append(b, static_cast<std::size_t>(n));
        return s;
    }

    // The bytes the run has written so far (wchar in /proc/PID/io), or -1.
    long long escritos() const
    {
        std::ifstream f("/proc/" + std::to_string(job) + "/io");
        std::string chave;
        long long n = -1;
        while (f >> chave >> n)
            if (chave == "wchar:")
                return n;
        return -1;
    }

    // The run has ended: it is a zombie, which its session leader has yet to wait for, or gone.
    bool acabou() const
    {
        std::ifstream f("/proc/" + std::to_string(job) + "/stat");
        std::string linha;
        std::getline(f, linha);
        const std::size_t fim = linha.rfind(')');
        return fim == std::string::npos || fim + 2 >= linha.size() || linha[fim + 2] == 'Z';
    }

    // The run has taken all of its input so far and waits for more, in a read of the pipe.
    // The pipe is seen empty first: a reader just woken may still show the read it slept
    // in, but once it has taken the bytes, a read it is seen in is the next one.
    bool esperando() const
    {
        std::error_code erro;
        const fs::path o_cano = fs::read_symlink("/proc/self/fd/" + std::to_string(cano), erro);
        return !erro && no_cano(cano) == 0 &&
               na_arvore(job, [&](pid_t p) { return na_chamada_sobre(p, SYS_read, o_cano); });
    }
};

void inicia_sessao(Sessao& j, const fs::path& pasta, const fs::path& saida)
{
    // A run that ends early leaves the pipe with no reader: a write to it then fails,
    // rather than ending the case.
    static_cast<void>(signal(SIGPIPE, SIG_IGN));
    int escravo = -1, cano[2], ao_lider[2], do_lider[2], pronto[2];
    ASSERT_EQ(openpty(&j.mestre, &escravo, nullptr, nullptr, nullptr), 0) << std::strerror(errno);
    ASSERT_EQ(pipe(pronto), 0);
    ASSERT_EQ(pipe(cano), 0);
    ASSERT_EQ(pipe(ao_lider), 0);
    ASSERT_EQ(pipe(do_lider), 0);
    sem_eco(escravo);
    j.lider = fork();
    if (j.lider == 0) {
        setsid();
        ioctl(escravo, TIOCSCTTY, 0);
        const pid_t job = fork();
        if (job == 0) {
            // It starts once it is the terminal's foreground job, which it clears.
            setpgid(0, 0);
            char b;
            if (read(pronto[0], &b, 1) != 1 || dup2(cano[0], 0) < 0 || !redireciona(1, saida.c_str(), escrita) ||
                dup2(escravo, 2) < 0 || chdir(pasta.c_str()) != 0)
                _exit(126);
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            alarm(limite_segundos);
            executa({"CIFRA", "/dev/stdin", "/dev/tty"});
        }
        for (int fd : {cano[0], cano[1], ao_lider[1], do_lider[0], j.mestre, pronto[0]})
            close(fd);
        setpgid(job, job);
        tcsetpgrp(escravo, job);
        char b = 0;
        if (write(pronto[1], &b, 1) != 1 || write(do_lider[1], &job, sizeof job) != sizeof job)
            _exit(126);
        if (read(ao_lider[0], &b, 1) == 1) {
            static_cast<void>(signal(SIGTTOU, SIG_IGN));
            tcsetpgrp(escravo, getpgrp());
            termios t;
            tcgetattr(escravo, &t);
            t.c_lflag |= TOSTOP;
            tcsetattr(escravo, TCSANOW, &t);
            if (write(do_lider[1], &b, 1) != 1)
                _exit(126);
        }
        int st = 0;
        waitpid(job, &st, 0);
        _exit(status_de(st));
    }
    for (int fd : {escravo, cano[0], ao_lider[0], do_lider[1], pronto[0], pronto[1]})
        close(fd);
    j.cano = cano[1];
    j.ao_lider = ao_lider[1];
    j.do_lider = do_lider[0];
    fcntl(j.mestre, F_SETFL, O_NONBLOCK);
    ASSERT_EQ(read(j.do_lider, &j.job, sizeof j.job), static_cast<ssize_t>(sizeof j.job))
        << "the session leader never started the run";
}

// A terminal shows each line as the run writes it, as it shows a program's standard
// output: a line typed into the pipe is written to the terminal before the run waits for
// the next, long before the input ends. What the run writes reaches the terminal's other
// side a moment later: the case waits for a whole line there, unless the run waits for
// more input having written nothing.
TEST_F(Trocaletra, TerminalOutputShowsEachLineAsItIsWritten)
{
    if (crlf)
        GTEST_SKIP() << "/dev/tty and a job's terminal are POSIX";
    if (const std::string motivo = sem_terminal(); !motivo.empty())
        GTEST_SKIP() << motivo;
    Sessao j;
    inicia_sessao(j, pasta, raiz / "stdout");
    ASSERT_GT(j.job, 0);
    ASSERT_TRUE(espera([&] { return j.esperando() || j.acabou(); }, j.lider) && !j.acabou())
        << "the run was never seen waiting for its input";
    std::string terminal = j.le_terminal();
    const long long antes = j.escritos();
    envia(j.cano, "Linha um\n");
    EXPECT_TRUE(espera(
        [&] {
            terminal += j.le_terminal();
            return terminal.find('\n') != std::string::npos || (j.esperando() && j.escritos() == antes) || j.acabou();
        },
        j.lider));
    EXPECT_EQ(terminal, "\033[H\033[2Jsofiq xd\r\n") << "the line did not show before the input ended";
    EXPECT_EQ(j.termina(), 0);
    EXPECT_EQ(conteudo(raiz / "stdout"), "");
}

// A whole file written to a terminal goes in full buffers, as cat writes it, not a write
// a line; and when a read fails part-way, the text read so far reaches the terminal
// before the message, which then stays in view. The terminal is standard output, and the
// output is named /dev/stdout.
TEST_F(Trocaletra, FileToATerminalGoesInFullBuffersAndItsMessageLast)
{
    if (crlf)
        GTEST_SKIP() << "Windows has no names for a process's standard streams";
    if (const std::string motivo = sem_terminal(); !motivo.empty())
        GTEST_SKIP() << motivo;
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string texto = linhas_numeradas(std::size_t{1} << 20, ".\n");
    cria("entrada", texto);
    const fs::path registro = raiz / "strace.log";
    Partida inteiro = sob_strace({"-f", "-o", registro.string(), "-e", "trace=write"});
    inteiro.saida.tipo = terminal;
    const Execucao r = roda({"CIFRA", "entrada", "/dev/stdout"}, inteiro);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(mesmos_bytes(r.saida, cifra_modelo(texto)));
    std::ifstream f(registro);
    int escritas = 0;
    for (std::string linha; std::getline(f, linha);)
        escritas += linha.find("write(") != std::string::npos;
    EXPECT_LT(escritas, 64) << "a write a line: " << texto.size() / 10 << " lines";

    Partida falha = sob_strace({"-f", "-o", registro.string(), "-P", (pasta / "entrada").string(), "-e", "trace=read",
                                "-e", "inject=read:error=EIO:when=2"});
    falha.saida.tipo = terminal;
    const Execucao q = roda({"CIFRA", "entrada", "/dev/stdout"}, falha);
    EXPECT_EQ(q.status, 1);
    const long long lidos = lidos_no_registro(registro);
    ASSERT_GT(lidos, 0) << "nothing was read before the failure";
    EXPECT_TRUE(mesmos_bytes(q.saida, cifra_modelo(texto.substr(0, static_cast<std::size_t>(lidos))) + ler_claro));
}

// After the clear the run takes signals as any program does: a run writing to its
// terminal, put in the background under `stty tostop`, is stopped at its next write
// (SIGTTOU, which the clear blocks only while it writes).
TEST_F(Trocaletra, RunMovedToTheBackgroundUnderTostopStopsAtItsNextWrite)
{
    if (crlf)
        GTEST_SKIP() << "job control and tostop are POSIX";
    if (const std::string motivo = sem_terminal(); !motivo.empty())
        GTEST_SKIP() << motivo;
    Sessao j;
    inicia_sessao(j, pasta, raiz / "stdout");
    ASSERT_GT(j.job, 0);
    ASSERT_TRUE(espera([&] { return j.esperando() || j.acabou(); }, j.lider) && !j.acabou())
        << "the run was never seen waiting for its input";
    envia(j.ao_lider, "x");
    char b;
    ASSERT_EQ(read(j.do_lider, &b, 1), 1) << "the session leader never took the terminal back";
    envia(j.cano, "Linha um\n");
    const auto parou = [&] { return na_arvore(j.job, parado); };
    EXPECT_TRUE(espera([&] { return parou() || j.esperando() || j.acabou(); }, j.lider));
    EXPECT_TRUE(parou()) << "the run wrote to its terminal from the background";
}

} // namespace
