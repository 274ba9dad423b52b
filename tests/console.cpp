// End to end: the standard streams the program is given, and the console it clears.
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>

#include "modelo.h"
#include "ponta_a_ponta.h"

namespace {

// A standard stream the caller left closed must not lend its number to a file the run
// opens: a message would then be written into that file.
TEST_F(Trocaletra, ClosedStandardStreamsNeverLetAMessageIntoAFile)
{
    struct Fechado {
        const char* sem;
        std::vector<std::string> palavras;
        int status;
        const char* arquivo;
        std::string esperado;
    };
    const std::string texto = "Texto de uma carta.\n";
    const Fechado casos[] = {
        {"01", {"CIFRA", "texto.txt", "texto.txt"}, 1, "texto.txt", texto},
        {"012", {"CIFRA", "texto.txt", "texto.txt"}, 1, "texto.txt", texto},
        {"01", {"DECIFRA", "texto.txt", "dura.txt"}, 1, "texto.txt", texto},
        {"012", {"CIFRA", "dura.txt", "texto.txt"}, 1, "texto.txt", texto},
        {"01", {"CIFRA", "/proc/self/mem", "saida.txt"}, 1, "saida.txt", ""},
        {"012", {"CIFRA", "texto.txt", "saida.txt"}, 0, "saida.txt", gravado(cifra_modelo(texto))},
    };
    for (const Fechado& c : casos) {
        SCOPED_TRACE(std::string("sem ") + c.sem + " " + descreve(c.palavras));
        fs::remove_all(pasta);
        fs::create_directory(pasta);
        cria("texto.txt", texto);
        fs::create_hard_link(pasta / "texto.txt", pasta / "dura.txt");
        const Execucao r = roda(c.palavras, {false, c.sem, {}});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(le(c.arquivo), c.esperado);
        EXPECT_EQ(le("texto.txt"), texto);
    }
}

// A closed standard stream is held on something that no name opens again: naming it, as
// input or as output, finds nothing to open, as while it was closed. A message written
// while standard output is closed reaches no file.
TEST_F(Trocaletra, ClosedStandardStreamCannotBeOpenedByName)
{
    if (crlf)
        GTEST_SKIP() << "Windows has no names for a process's standard streams";
    struct Nome {
        const char* sem;
        const char* nome;
    };
    const Nome casos[] = {
        {"0", "/dev/stdin"},  {"0", "/dev/fd/0"},  {"0", "/proc/self/fd/0"}, {"012", "/dev/stdin"},
        {"1", "/dev/stdout"}, {"1", "/dev/fd/1"},  {"1", "/proc/self/fd/1"}, {"01", "/dev/stdout"},
        {"2", "/dev/stderr"}, {"2", "/dev/fd/2"},  {"2", "/proc/self/fd/2"}, {"012", "/dev/stderr"},
    };
    const std::string texto = "Texto de uma carta.\n", guardado = "Guardado.\n";
    cria("texto.txt", texto);
    cria("guardado.txt", guardado);
    const std::set<std::string> antes = nomes();
    for (const Nome& c : casos) {
        const bool sem_saida = std::string(c.sem).find('1') != std::string::npos;
        const Recusa recusas[] = {
            {{"CIFRA", c.nome, "guardado.txt"}, abrir_claro},
            {{"CIFRA", c.nome, "novo.txt"}, abrir_claro},
            {{"CIFRA", "texto.txt", c.nome}, abrir_cifrado},
            {{"DECIFRA", c.nome, "guardado.txt"}, abrir_cifrado},
            {{"DECIFRA", "texto.txt", c.nome}, abrir_claro},
        };
        for (const Recusa& r : recusas) {
            SCOPED_TRACE(std::string("sem ") + c.sem + " " + descreve(r.palavras));
            const Execucao e = roda(r.palavras, {false, c.sem, {}});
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

// Runs the program with the terminal as its controlling terminal, in the foreground job,
// or in a background job under `stty tostop`, where writing to the terminal would stop it.
NoTerminal roda_no_terminal(const fs::path& pasta, const fs::path& saida,
                            const std::vector<std::string>& palavras, bool ao_fundo)
{
    int mestre = -1;
    const pid_t pid = forkpty(&mestre, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (!redireciona(1, saida.c_str(), escrita) || chdir(pasta.c_str()) != 0)
            _exit(126);
        if (!ao_fundo)
            executa(palavras);
        termios t;
        tcgetattr(0, &t);
        t.c_lflag |= TOSTOP;
        tcsetattr(0, TCSANOW, &t);
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            executa(palavras);
        }
        setpgid(job, job);
        int st = 0;
        waitpid(job, &st, WUNTRACED);
        if (WIFSTOPPED(st)) {
            kill(job, SIGKILL);
            _exit(125);
        }
        _exit(status_de(st));
    }
    std::string terminal = esgota(mestre);
    close(mestre);
    int st = 0;
    waitpid(pid, &st, 0);
    return {status_de(st), terminal};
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
    std::string visivel;
    for (size_t i = 0; i < terminal.size(); ++i) {
        if (terminal[i] == '\033' && i + 1 < terminal.size() && terminal[i + 1] == '[') {
            i += 2;
            while (i < terminal.size() && !std::isalpha(static_cast<unsigned char>(terminal[i])))
                ++i;
        } else if (!std::isspace(static_cast<unsigned char>(terminal[i]))) {
            visivel += terminal[i];
        }
    }
    EXPECT_EQ(visivel, "") << terminal;
    EXPECT_NE(terminal.rfind("\033[H"), std::string::npos) << terminal;
}

TEST_F(Trocaletra, ConsoleIsClearedOnTheTerminalNeverThroughRedirectedOutput)
{
    cria("claro", "abc");
    const NoTerminal uso_ = roda_no_terminal(pasta, raiz / "stdout", {}, false);
    EXPECT_EQ(uso_.status, 1);
    confere_limpeza(uso_.terminal);
    EXPECT_EQ(conteudo(raiz / "stdout"), gravado(uso));

    const NoTerminal cifra = roda_no_terminal(pasta, raiz / "stdout", {"CIFRA", "claro", "cifrado"}, false);
    EXPECT_EQ(cifra.status, 0);
    confere_limpeza(cifra.terminal);
    EXPECT_EQ(conteudo(raiz / "stdout"), "");
    EXPECT_EQ(le("cifrado"), "qwe");
}

TEST_F(Trocaletra, BackgroundJobUnderTostopRunsToTheEndAndLeavesTheTerminal)
{
    if (crlf)
        GTEST_SKIP() << "job control and tostop are POSIX";
    cria("claro", "abc");
    const NoTerminal r = roda_no_terminal(pasta, raiz / "stdout", {"CIFRA", "claro", "cifrado"}, true);
    EXPECT_EQ(r.status, 0) << "125 means the program was stopped";
    EXPECT_EQ(r.terminal, "");
    EXPECT_EQ(conteudo(raiz / "stdout"), "");
    EXPECT_EQ(le("cifrado"), "qwe");
}

} // namespace
