// The harness of the end-to-end tests: the built program run with words and files, in a
// folder of each case's own, its bytes, messages and status checked. One file of cases
// per concern shares it.
#pragma once

#include <gtest/gtest.h>

#include "pulos.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

/// The program under test, the emulator words that run it (none, qemu-user or Wine), and
/// whether it follows the text-file convention of lines ending in CR LF.
extern std::string programa;
extern std::vector<std::string> emulador;
extern bool crlf;

/// A Windows program that starts the program with words and standard handles that a
/// Unix command line cannot give it (lanca.exe, run through the emulator too); empty on POSIX.
extern std::string lancador;

/// The Wine prefix the program runs in, whose drive letters a case may add; empty on POSIX.
extern fs::path prefixo_wine;

inline const std::string uso = "Utilizacao: \n"
                               "trocaletra CIFRA <arq_claro> <arq_cifrado>\n"
                               "ou\n"
                               "trocaletra DECIFRA <arq_cifrado> <arq_claro>\n";

inline const std::string abrir_claro = "Erro ao abrir o arquivo em texto claro\n";
inline const std::string abrir_cifrado = "Erro ao abrir o arquivo em texto cifrado\n";
inline const std::string ler_claro = "Erro ao ler o arquivo em texto claro\n";
inline const std::string ler_cifrado = "Erro ao ler o arquivo em texto cifrado\n";
inline const std::string gravar_claro = "Erro ao gravar o arquivo em texto claro\n";
inline const std::string gravar_cifrado = "Erro ao gravar o arquivo em texto cifrado\n";
inline const std::string mesmo = "Erro: o arquivo em texto claro e o arquivo em texto cifrado sao o mesmo\n";

/// Text as the program's platform reads it: with CR LF line ends, every carriage return
/// is dropped and a Ctrl-Z ends the text.
std::string lido(std::string_view bytes);

/// Text as the program's platform writes it: with CR LF line ends, each line feed becomes CR LF.
std::string gravado(std::string_view texto);

/// Every byte value up and then down again: 512 bytes.
std::string todos_os_bytes();

/// No case reads more than this of a file: a program gone wrong may leave a file of any
/// size, which is then a failure, never a read that exhausts the memory.
constexpr std::size_t maior_leitura = std::size_t{16} << 20;

/// The bytes of a file; a failure of the case, and a short note, for one larger than maior_leitura.
std::string conteudo(const fs::path& p);

/// Whether `obtido` holds exactly the bytes `esperado`; when not, the sizes and the first
/// byte that differs, rather than both texts in full.
::testing::AssertionResult mesmos_bytes(const std::string& obtido, const std::string& esperado);

/// Writes `bytes` over the file `p`, creating it.
void escreve(const fs::path& p, std::string_view bytes);

/// The mode bits of a file, or 0 when they cannot be read.
mode_t permissoes(const fs::path& p);

/// Bytes as a trace shows them on any terminal: printable ASCII as it is, every other byte as \xNN.
std::string legivel(std::string_view bytes);

/// The words of a command line as a case names it in its trace.
std::string descreve(const std::vector<std::string>& palavras);

/// The Windows spelling of a full POSIX path under Wine, whose drive Z: is the root.
std::string no_windows(const fs::path& p);

/// What a run gave back.
struct Execucao {
    int status; // exit status, or 128 + the signal that ended the program
    std::string saida;
    std::string erros;
};

/// What a standard stream of the program is: a file, or a pipe or a terminal that the
/// case reads to the end as the program writes it.
enum Tipo { arquivo, cano, terminal, soquete };

/// A standard stream of the program: a file and how it is opened, or a pipe or a terminal.
struct Fluxo {
    fs::path caminho; // a file: empty for the stream's usual file
    int modo = 0;
    Tipo tipo = arquivo;
};

/// The name of a stream's kind, for a case's trace.
const char* nome_do_tipo(Tipo t);

/// How the program is started: by the emulator, or by the launcher under it, which can
/// leave out standard handles; and where its standard streams go. Set by name, starting
/// from the defaults: input /dev/null, output and errors into files of the case's own.
struct Partida {
    bool pelo_lancador = false;
    std::vector<int> fechados;        // the standard descriptors the program starts without
    std::vector<std::string> prefixo; // a command that runs the program, such as strace
    bool outro_usuario = false;       // run by setpriv as user 65534, see por_outro_usuario
    std::string programa;             // the program run, when not the suite's own
    bool console = false;             // the launcher checks the console clear
    std::string segura;               // a file the launcher holds open, its reading not shared
    std::string anexa;                // a file the launcher gives as standard output, as cmd's >> does
    std::vector<std::string> cano;    // a named pipe the launcher serves, and the text it gives
    Fluxo entrada, saida, erros;
};

/// A start without the standard descriptors `fechados`.
Partida sem_fluxos(std::vector<int> fechados);

/// A start by `comando`, found on PATH, with the program's words after its own.
Partida por_comando(std::vector<std::string> comando);

/// A start as user 65534, by setpriv. That user may not reach the suite's program (a
/// checkout in /root, which is 0700): it runs a copy in the case's folder. A coverage
/// build's counters are the build's files, which that user may not write: the run keeps
/// its own in a folder of the case's (GCOV_PREFIX), so that libgcov has nothing to say at exit.
Partida por_outro_usuario();

/// The whole command line that runs the program with `palavras`.
std::vector<std::string> linha_de_comando(const std::vector<std::string>& palavras, const Partida& partida = {});

/// In a child: replaces it by the program, or by the prefix command found on PATH; exits
/// 127 when it cannot.
[[noreturn]] void executa(const std::vector<std::string>& palavras, const Partida& partida = {});

/// Open flags of a file a child's standard output is sent to.
constexpr int escrita = O_WRONLY | O_CREAT | O_TRUNC;

/// In a child: points descriptor `fd` at `caminho`, opened with `modo`; false when it cannot.
bool redireciona(int fd, const char* caminho, int modo);

/// Longer than any case takes, even under an emulator that is slow to start: a run that
/// takes longer has hung, and is ended by SIGALRM.
constexpr unsigned limite_segundos = 60;

/// The status that a shell would give for a wait status.
int status_de(int st);

/// Why this machine cannot give a case a pseudo-terminal (a chroot or a container without
/// devpts), from a real attempt; empty when it can.
std::string sem_terminal();

/// Why strace cannot trace a program here, from a real attempt; empty when it can. A
/// missing strace is a failure of the case: the suite's packages include it.
std::string sem_strace();

/// Lines "Linha 0" + fim, "Linha 1" + fim, ..., until the text holds at least `tamanho` bytes.
std::string linhas_numeradas(std::size_t tamanho, const std::string& fim);

/// A start of the program under strace with `opcoes` (its -o, -P and -e words). The
/// sanitizers' leak check cannot run under ptrace and fails the exit: it is turned off.
Partida sob_strace(std::vector<std::string> opcoes);

/// Whether the child `pid` of this process has ended; it is left to be waited for.
bool terminou(pid_t pid);

/// The bytes that the successful reads (read, pread64, ...) in the strace trace `registro` returned.
long long lidos_no_registro(const fs::path& registro);

/// Waits until `pronto()` holds, looking every 10 ms; false when it still does not after
/// limite_segundos, when whatever it waits for has hung, or as soon as the child
/// `enquanto` (when given) has ended, which nothing it did can then make true.
template <class Condicao>
bool espera(Condicao pronto, pid_t enquanto = 0)
{
    for (unsigned i = 0; i < 100 * limite_segundos; ++i) {
        if (pronto())
            return true;
        if (enquanto > 0 && terminou(enquanto))
            return pronto();
        usleep(10000);
    }
    return pronto();
}

/// Whether the process `pid` is in the system call `numero` (a SYS_ constant), blocked
/// or stopped there, with `fd` as its first argument when fd is not -1. Under an emulator
/// the process is the emulator, which makes the host's calls: the numbers are this build's own.
bool na_chamada(pid_t pid, long numero, int fd = -1);

/// Whether the process `pid` is in the system call `numero`, blocked or stopped there, on
/// a descriptor of the file `alvo` (its first argument).
bool na_chamada_sobre(pid_t pid, long numero, const fs::path& alvo);

/// The one child of the process `pid` (the program that strace or the launcher started),
/// or -1 while it has none.
pid_t filho_de(pid_t pid);

/// Whether `teste` holds for the process `pid` or for a process it started, and so on
/// down: a program that runs another, as a script does, is the process tree it makes.
bool na_arvore(pid_t pid, const std::function<bool(pid_t)>& teste);

/// Whether the process `pid`, or a process it started, holds the file `alvo` open.
bool tem_aberto(pid_t pid, const fs::path& alvo);

/// Writes all of `bytes` to the descriptor `fd`, a failure of the case when it cannot.
void envia(int fd, std::string_view bytes);

/// Turns the echo of the terminal `escravo` off, and its input modes `modos` on (IXON,
/// say), so that what a case types there is not read back as output.
void sem_eco(int escravo, unsigned modos = 0);

/// The text that a terminal shows of the bytes `terminal`: what is left once control
/// sequences and blanks are taken out (under Wine, which draws its console there).
std::string visivel(const std::string& terminal);

/// A filter run: the command word, the input bytes, and the output text the case expects.
struct Caso {
    const char* comando;
    std::string entrada;
    std::string esperado;
};

/// A command line that the program must refuse, and the message it must refuse it with.
struct Recusa {
    std::vector<std::string> palavras;
    const std::string& mensagem;
};

/// Each case runs the program in a folder of its own, `pasta`, which it is free to fill,
/// under `raiz`, a folder of TMPDIR that the case removes again.
class Trocaletra : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// Mounts a file system of `tipo` on `alvo` for this case, in a mount namespace of the
    /// case's own, so that nothing it mounts is seen outside it or outlives it. Returns
    /// why the case must skip, when mounting is refused here (no root, a container), or
    /// empty once mounted; any other failure fails the case.
    std::string monta_para_o_caso(const char* tipo, const fs::path& alvo, const std::string& opcoes,
                                  const char* origem = nullptr);

    /// A loop device over the case's file `imagem`, open for reading and writing in `disco`
    /// and named `nome`; it goes away by itself once the case closes it. Returns why the case
    /// must skip (no loop device can be made here), or empty; any other failure fails the case.
    static std::string dispositivo_de_loop(const fs::path& imagem, int& disco, std::string& nome);

    /// dispositivo_de_loop, and a node of the device in the case's folder named `no`, as no
    /// device manager makes one there; `disco` is -1, a failure of the case, when it cannot be made.
    std::string no_de_loop(const fs::path& imagem, const char* no, int& disco, std::string& nome);

    /// Mounts a FUSE file system on `alvo` for this case, in the same namespace, by
    /// `comando` run in the foreground (bindfs -f ...), and waits until it is there; returns
    /// why the case must skip (the command is not installed, or FUSE is refused here), or
    /// empty. The file system goes with the case, and so does its command.
    std::string monta_fuse(const std::vector<std::string>& comando, const fs::path& alvo);

    /// A bindfs view of the case's folder `origem` on its folder `vista`, by monta_fuse,
    /// with `opcoes` of bindfs's own; it keeps no attributes in a cache, so that each
    /// reading shows the file as it is. Why the case must skip, or empty.
    std::string monta_bindfs(const char* origem, const char* vista, const std::vector<std::string>& opcoes = {});

    /// Runs the program with no controlling terminal, so the console clear has nothing to
    /// act on; standard input /dev/null, standard output and errors to files.
    Execucao roda(const std::vector<std::string>& palavras, Partida partida = {});

    /// Starts the program as roda runs it, without waiting for it; -1, a failure of the
    /// case, when it cannot. termina waits for it to end, reading what a pipe or a terminal
    /// of its standard output or errors takes until then.
    pid_t inicia(const std::vector<std::string>& palavras, Partida partida = {});
    Execucao termina(pid_t pid);

    /// Runs the program under strace with `opcoes`, whose injection stops it (SIGSTOP) at a
    /// call; once strace says it has stopped, does `enquanto`, then lets it go on. `parado`
    /// says whether it was seen stopped: a run that ended first did nothing the case meant.
    Execucao roda_parando(const std::vector<std::string>& palavras, std::vector<std::string> opcoes,
                          const std::function<void()>& enquanto, bool& parado);

    /// Expects the program to have succeeded silently.
    void roda_bem(const std::vector<std::string>& palavras);

    /// Runs row `linha` of a table of filter cases and expects `esperado` on disk.
    void confere(const Caso& c, const std::string& esperado, std::size_t linha);

    /// Expects a refusal: status 1, the message, nothing on standard errors.
    void confere_recusa(const Recusa& c, Partida partida = {});

    std::string le(const std::string& nome) { return conteudo(pasta / nome); }
    void cria(const std::string& nome, std::string_view bytes) { escreve(pasta / nome, bytes); }

    /// The names in the case's folder.
    std::set<std::string> nomes();

    /// Empties the case's folder, or the folder `p`.
    void esvazia_pasta() { esvazia(pasta); }
    static void esvazia(const fs::path& p);

    fs::path raiz, pasta;

private:
    /// The copy of the program that another user runs, made once a case, and only once
    /// that user has been seen to start it (so that a launcher's failure is never taken
    /// for the program's refusal); empty, a failure of the case, when it cannot be.
    std::string programa_do_outro_usuario();

    /// Moves the case into a mount namespace of its own, once; why not, or empty.
    std::string entra_no_proprio_namespace();

    int leitores[3] = {-1, -1, -1}; // the case's ends of a started run's pipes and terminals
    int mnt_original = -1;          // the mount namespace the case started in, while it is in its own
    int cwd_original = -1;
    std::vector<std::pair<pid_t, fs::path>> fuse; // each FUSE command and where it mounted
};
