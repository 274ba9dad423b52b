// End to end: the harness the cases share, and the suite's entry point.
//
// Arguments: --programa PATH (the program, default the one built beside this suite),
// --emulador PATH (run the program through it; may be given more than once),
// --crlf (the program follows the text-file convention of lines ending in CR LF),
// --lancador PATH (a Windows program that starts it with words and standard handles that
// a Unix command line cannot give: lanca.exe, run through the emulator too),
// --wineprefix PATH (the Wine prefix that the emulator runs the program in).
#include "ponta_a_ponta.h"

#include <linux/loop.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

// main fills these settings from the command line before the cases run. The paths of the program
// and of the launcher are made absolute there, because inicia changes to the case's folder before
// it starts them, and a relative path would then name nothing.
std::string programa = TROCALETRA;
// Kept in the order given, one word for each --emulador. They are not made absolute, so execvp can
// still look up a bare name in PATH.
std::vector<std::string> emulador;
// Beyond line endings, the harness also takes this as the sign that the program runs under Wine:
// mounts are then refused with a reason, and closed streams are left to the launcher.
bool crlf = false;
std::string lancador;
fs::path prefixo_wine;

namespace {

// Where every case makes its folder: TMPDIR, as the other tools of a build read it.
std::string pasta_temporaria()
{
    // A TMPDIR that is set but empty counts as not set.
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

} // namespace

// What a program that follows the CR LF convention takes in when it reads these bytes. Every CR is
// dropped, not just one before LF, and reading stops at the first 0x1A: "a\r\nb\x1Ac" gives
// "a\nb". Without --crlf the bytes come back as they are.
std::string lido(std::string_view bytes)
{
    if (!crlf)
        return std::string(bytes);
    std::string s;
    for (char c : bytes) {
        if (c == '\x1A')
            break;
        if (c != '\r')
            s += c;
    }
    return s;
}

// What such a program leaves in a file or stream when it writes this text: each LF gains a CR
// before it, so the two bytes "a\n" become three. A CR already in the text is not looked at, so
// "\r\n" becomes "\r\r\n".
std::string gravado(std::string_view texto)
{
    if (!crlf)
        return std::string(texto);
    std::string s;
    for (char c : texto) {
        if (c == '\n')
            s += '\r';
        s += c;
    }
    return s;
}

// 512 bytes: 0 to 255 rising, then 255 to 0 falling, so every value occurs twice and has
// neighbours in both orders. The counter is an int because an unsigned char could never pass 255
// to end the first loop.
std::string todos_os_bytes()
{
    std::string s;
    for (int c = 0; c < 256; ++c)
        s += static_cast<char>(c);
    for (int c = 255; c >= 0; --c)
        s += static_cast<char>(c);
    return s;
}

// A file that is missing or cannot be opened gives an empty string. An error from file_size is
// ignored on purpose, since what has no size to ask for may still be readable.
std::string conteudo(const fs::path& p)
{
    std::error_code erro;
    const std::uintmax_t tamanho = fs::file_size(p, erro);
    if (!erro && tamanho > maior_leitura) {
        ADD_FAILURE() << p << " holds " << tamanho << " bytes, more than any case reads";
        return "(" + std::to_string(tamanho) + " bytes, not read)";
    }
    std::ifstream f(p, std::ios::binary);
    std::string s;
    char bloco[1 << 16];
    // The last block is usually short and sets the stream's fail state, so the count is tested and
    // not the stream; the next read then yields 0 and ends the loop. The limit is tested again
    // here for a file whose size was not known or has grown. The result can pass it by one block
    // at most.
    while (s.size() <= maior_leitura && f.read(bloco, sizeof bloco).gcount() > 0)
        s.append(bloco, static_cast<size_t>(f.gcount()));
    return s;
}

::testing::AssertionResult mesmos_bytes(const std::string& obtido, const std::string& esperado)
{
    if (obtido == esperado)
        return ::testing::AssertionSuccess();
    // When one string is a prefix of the other, i stops at the shorter length: "abc" against
    // "abcd" gives 3, and the message shows "" where "d" was expected. i never passes either size,
    // so both substr calls in perto are valid.
    std::size_t i = 0;
    while (i < obtido.size() && i < esperado.size() && obtido[i] == esperado[i])
        ++i;
    const auto perto = [&](const std::string& s) { return ::testing::PrintToString(s.substr(i, 24)); };
    return ::testing::AssertionFailure() << obtido.size() << " bytes where " << esperado.size()
                                         << " were expected, the first difference at byte " << i << ": "
                                         << perto(obtido) << " where " << perto(esperado) << " was expected";
}

// Any former content is replaced. The length comes from the view, so zero bytes are written too,
// and the temporary stream is closed at the end of the statement: the bytes are in the file before
// the caller goes on.
void escreve(const fs::path& p, std::string_view bytes)
{
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Follows symbolic links. The mask keeps the set-user-ID, set-group-ID and sticky bits along with
// the nine permission bits. A result of 0 means either mode 0000 or a path that stat could not
// reach.
mode_t permissoes(const fs::path& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Printable ASCII stays and the rest becomes \xNN, so a newline shows as \x0A. The backslash is
// escaped as well, as \x5C, so that a backslash in the result can only begin an escape.
std::string legivel(std::string_view bytes)
{
    std::string s;
    for (const char c : bytes) {
        // Where char is signed, a byte such as 0xE9 would be negative, pass for less than 0x20 and
        // print as FFFFFFE9.
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            s += c;
        } else {
            char escapado[8];
            static_cast<void>(std::snprintf(escapado, sizeof escapado, "\\x%02X", b));
            s += escapado;
        }
    }
    return s;
}

// The brackets make empty words and spaces visible: the words "a" and "" give "trocaletra [a] []".
std::string descreve(const std::vector<std::string>& palavras)
{
    std::string s = "trocaletra";
    for (const std::string& p : palavras)
        s += " [" + legivel(p) + "]";
    return s;
}

// Wine maps drive Z: to the Unix root folder, so /tmp/a becomes Z:\tmp\a. The path must be
// absolute: a relative one would be read against the current folder of that drive.
std::string no_windows(const fs::path& p)
{
    std::string s = "Z:" + p.string();
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s;
}

// The order is what makes it work, as each program starts the one after it: the prefix (strace,
// setpriv), the emulator's words, the launcher with its options, the program, and last the
// program's own words.
std::vector<std::string> linha_de_comando(const std::vector<std::string>& palavras, const Partida& partida)
{
    std::vector<std::string> v = partida.prefixo;
    v.insert(v.end(), emulador.begin(), emulador.end());
    if (partida.pelo_lancador) {
        v.push_back(lancador);
        if (!partida.fechados.empty()) {
            std::string sem;
            // The numbers are joined with nothing between them: 0 and 2 give "02".
            for (int fd : partida.fechados)
                sem += std::to_string(fd);
            v.insert(v.end(), {"--sem", sem});
        }
        if (!partida.segura.empty())
            v.insert(v.end(), {"--segura", partida.segura});
        if (!partida.anexa.empty())
            v.insert(v.end(), {"--anexa", partida.anexa});
        if (partida.cano.size() == 2)
            v.insert(v.end(), {"--cano", partida.cano[0], partida.cano[1]});
        if (partida.console)
            v.push_back("--console");
    }
    v.push_back(partida.programa.empty() ? programa : partida.programa);
    v.insert(v.end(), palavras.begin(), palavras.end());
    return v;
}

namespace {

// Replaces this process with the command `v`; status 127 when it cannot be run.
[[noreturn]] void executa_comando(const std::vector<std::string>& v)
{
    // argv points into the strings of v, which must therefore live until the exec. The null
    // pointer after the last word is how execvp finds the end, hence the one extra place reserved.
    std::vector<char*> argv;
    argv.reserve(v.size() + 1);
    for (const std::string& s : v)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Not exit: in a forked child that would run the test process's exit handlers and write out
    // its buffered output a second time.
    _exit(127);
}

} // namespace

// Does not return, so it belongs in a child process: inicia calls it after the fork.
void executa(const std::vector<std::string>& palavras, const Partida& partida)
{
    executa_comando(linha_de_comando(palavras, partida));
}

bool redireciona(int fd, const char* caminho, int modo)
{
    const int aberto = open(caminho, modo, 0600);
    // If fd was closed, open may hand out that very number. The work is then already done, and
    // going on to close(aberto) would undo it.
    if (aberto < 0 || aberto == fd)
        return aberto == fd;
    const bool feito = dup2(aberto, fd) >= 0;
    close(aberto);
    return feito;
}

// Follows the shell's convention for a process ended by a signal: SIGALRM, 14, gives 142. st must
// come from a process that has ended, not from one that was stopped.
int status_de(int st)
{
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Tries it by opening a pair and closing it at once. An empty string means that terminals can be
// used; otherwise the result is the reason, as in the other functions that return one.
std::string sem_terminal()
{
    int mestre, escravo;
    if (openpty(&mestre, &escravo, nullptr, nullptr, nullptr) != 0)
        return falta(std::string("no pseudo-terminal can be opened here (no devpts in this chroot or container?): "
                                 "openpty: ") +
                     std::strerror(errno));
    close(mestre);
    close(escravo);
    return "";
}

// Lines are never cut, so the result may pass tamanho by part of a line: 10 with "\n" gives "Linha
// 0\nLinha 1\n", 16 bytes. A size of 0 gives an empty string.
std::string linhas_numeradas(std::size_t tamanho, const std::string& fim)
{
    std::string texto;
    for (int i = 0; texto.size() < tamanho; ++i)
        texto += "Linha " + std::to_string(i) + fim;
    return texto;
}

std::string sem_strace()
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (!redireciona(1, "/dev/null", O_WRONLY) || !redireciona(2, "/dev/null", O_WRONLY))
            _exit(126);
        // Traces a real command rather than just looking for strace, since an installed strace may
        // still be refused ptrace. Status 127 is kept for a failed exec and 126 for a failed
        // redirection, so the two can be told apart below.
        execlp("strace", "strace", "-o", "/dev/null", "true", static_cast<char*>(nullptr));
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (status_de(st) == 127) {
        ADD_FAILURE() << "strace (Debian package strace) is needed for this case";
        return falta("strace is not installed");
    }
    if (status_de(st) != 0)
        return falta("strace cannot trace a process here (ptrace refused?): status " + std::to_string(status_de(st)));
    return "";
}

// Depth first, starting with pid itself. The kernel lists a child under the thread that forked it,
// so every thread of the process is looked at. A process that has gone by then gives nothing to
// walk and counts as no match.
bool na_arvore(pid_t pid, const std::function<bool(pid_t)>& teste)
{
    if (teste(pid))
        return true;
    std::error_code erro;
    for (const fs::directory_entry& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", erro)) {
        std::ifstream f(t.path() / "children");
        for (pid_t filho; f >> filho;)
            if (na_arvore(filho, teste))
                return true;
    }
    return false;
}

bool tem_aberto(pid_t pid, const fs::path& alvo)
{
    // Compares the text of each descriptor's link, so alvo must be spelled as the kernel does:
    // absolute and with symbolic links resolved. A file deleted while open has " (deleted)" after
    // its name there and does not match.
    return na_arvore(pid, [&](pid_t p) {
        std::error_code erro;
        for (const fs::directory_entry& e : fs::directory_iterator("/proc/" + std::to_string(p) + "/fd", erro))
            if (fs::read_symlink(e.path(), erro) == alvo)
                return true;
        return false;
    });
}

void envia(int fd, std::string_view bytes)
{
    // One write must take all the bytes; a short one fails the case. ASSERT only leaves this
    // function, so the caller goes on after a failure.
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// With ECHO on, the terminal would send back what the case types, mixed with the program's own
// output. The flags in modos are added to the input flags, and the rest of the settings stay as
// they were.
void sem_eco(int escravo, unsigned modos)
{
    termios t;
    ASSERT_EQ(tcgetattr(escravo, &t), 0);
    t.c_iflag |= static_cast<tcflag_t>(modos);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ASSERT_EQ(tcsetattr(escravo, TCSANOW, &t), 0);
}

// Leaves out white space and the sequences that begin with ESC [ and run to a letter: "\033[2Ka b"
// gives "ab". The inner loop stops on the letter K and the outer ++i steps over it. A sequence cut
// off at the end takes the rest with it.
std::string visivel(const std::string& terminal)
{
    std::string s;
    for (size_t i = 0; i < terminal.size(); ++i) {
        if (terminal[i] == '\033' && i + 1 < terminal.size() && terminal[i + 1] == '[') {
            i += 2;
            while (i < terminal.size() && !std::isalpha(static_cast<unsigned char>(terminal[i])))
                ++i;
        } else if (!std::isspace(static_cast<unsigned char>(terminal[i]))) {
            s += terminal[i];
        }
    }
    return s;
}

Partida sem_fluxos(std::vector<int> fechados)
{
    Partida p;
    p.fechados = std::move(fechados);
    return p;
}

Partida por_comando(std::vector<std::string> comando)
{
    Partida p;
    p.prefixo = std::move(comando);
    return p;
}

Partida por_outro_usuario()
{
    // setpriv comes first in the command line, so what follows it already runs as user 65534. The
    // flag makes inicia use a copy of the program that this user can reach.
    Partida p = por_comando({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    p.outro_usuario = true;
    return p;
}

Partida sob_strace(std::vector<std::string> opcoes)
{
    // LeakSanitizer uses ptrace itself and fails in a process that is already traced. This
    // replaces any ASAN_OPTIONS of the test process and stays set for the runs that follow.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    opcoes.insert(opcoes.begin(), "strace");
    return por_comando(std::move(opcoes));
}

// Adds up what the reads in strace's log returned: a line ending in "4096) = 3" adds 3. rfind is
// used because the data shown in the line may hold ") = " too. Results that begin with a minus
// sign are failed calls and are passed over.
long long lidos_no_registro(const fs::path& registro)
{
    std::ifstream f(registro);
    long long total = 0;
    for (std::string linha; std::getline(f, linha);) {
        const std::size_t igual = linha.rfind(") = ");
        if (linha.find("read(") != std::string::npos && igual != std::string::npos && linha[igual + 4] != '-')
            total += std::stoll(linha.substr(igual + 4));
    }
    return total;
}

// WNOWAIT leaves the ended child to be waited for, so termina can still collect its status. With
// WNOHANG waitid also returns 0 when nothing has ended; the zeroed info and the test of si_pid
// tell the two apart.
bool terminou(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Linux shows the system call that a process is blocked or stopped in, as its number and
// arguments ("0 0x3 ..." for read(3, ...) on x86-64); a process that runs shows "running".
bool na_chamada(pid_t pid, long numero, int fd)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    std::string chamada, primeiro;
    // For a process that runs, the file holds a single word, so the second extraction fails and
    // the answer is false.
    if (!(f >> chamada >> primeiro) || chamada != std::to_string(numero))
        return false;
    char esperado[16];
    static_cast<void>(std::snprintf(esperado, sizeof esperado, "%#x", static_cast<unsigned>(fd)));
    return fd == -1 || primeiro == esperado;
}

// For calls whose first argument is a descriptor: the number is read as hexadecimal, "0x3" giving
// 3, and looked up among the process's open files. If the descriptor is closed in between, the
// link cannot be read and the answer is false.
bool na_chamada_sobre(pid_t pid, long numero, const fs::path& alvo)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/syscall");
    std::string chamada, primeiro;
    if (!(f >> chamada >> primeiro) || chamada != std::to_string(numero))
        return false;
    std::error_code erro;
    const fs::path aberto = fs::read_symlink(
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(std::stoul(primeiro, nullptr, 16)), erro);
    return !erro && aberto == alvo;
}

// The first child that the process's main thread started, or -1 when there is none. Callers must
// test for that before they pass it to kill.
pid_t filho_de(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    pid_t filho = -1;
    f >> filho;
    return f ? filho : -1;
}

void Trocaletra::SetUp()
{
    // mkdtemp writes the final name over the six X, so it needs a string that can be changed. The
    // harness keeps its own files (stdout, stderr, logs) in raiz and the program works in pasta,
    // which is why nomes sees only the case's files.
    std::string modelo = pasta_temporaria() + "/trocaletra-XXXXXX";
    ASSERT_NE(mkdtemp(modelo.data()), nullptr) << modelo << ": " << std::strerror(errno);
    raiz = fs::absolute(modelo);
    pasta = raiz / "pasta";
    fs::create_directory(pasta);
}

// Leaving the case's own mount namespace, which nothing else holds, unmounts all it mounted.
void Trocaletra::TearDown()
{
    // Done while still in the case's namespace, where these mounts exist. MNT_DETACH takes a mount
    // away even when something still uses it, and only then is its server stopped and collected.
    for (const auto& [pid, alvo] : fuse) {
        umount2(alvo.c_str(), MNT_DETACH);
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    fuse.clear();
    if (mnt_original >= 0) {
        EXPECT_EQ(setns(mnt_original, CLONE_NEWNS), 0) << std::strerror(errno);
        // setns moves the process to the root of the namespace it joins, so the working folder has
        // to be put back by hand.
        EXPECT_EQ(fchdir(cwd_original), 0);
        close(mnt_original);
        close(cwd_original);
        mnt_original = cwd_original = -1;
    }
    // Must come after the return to the first namespace: before it, the removal would walk into
    // whatever the case had mounted below raiz.
    fs::remove_all(raiz);
}

namespace {

// Mounting needs root and a kernel that allows it here: a container may refuse.
std::string recusa_de_montagem(const char* tipo, const char* passo)
{
    // Saved at once, since building the message may change errno. Errors that mean the system
    // refuses go through falta; others fail the case. Both paths return a text that is not empty,
    // because callers take an empty one for success.
    const int erro = errno;
    if (erro == EPERM || erro == EACCES || erro == ENODEV || erro == ENOENT)
        return falta(std::string(tipo) + " cannot be mounted here: " + passo + ": " + std::strerror(erro));
    ADD_FAILURE() << passo << " for " << tipo << ": " << std::strerror(erro);
    return "failed";
}

const char* const sob_wine = "under Wine the files are opened by wineserver, which was started outside this case's "
                             "mount namespace and cannot see what it mounts";

} // namespace

// A process that changes its mount namespace starts again at that namespace's root: the
// working folder is taken along by hand.
std::string Trocaletra::entra_no_proprio_namespace()
{
    // Several mounts in one case share one namespace. Entering again would overwrite the
    // descriptors that lead back to the first.
    if (mnt_original >= 0)
        return "";
    // Opened before unshare: afterwards this path would name the new namespace, and there would be
    // no way back.
    const int mnt = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    const int cwd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (mnt < 0 || cwd < 0 || unshare(CLONE_NEWNS) != 0) {
        std::string motivo = recusa_de_montagem("a mount namespace", "unshare");
        close(mnt);
        close(cwd);
        return motivo;
    }
    // Stored before the mount below is tried, so that TearDown leaves the namespace even when that
    // step fails.
    mnt_original = mnt;
    cwd_original = cwd;
    // Private, so that nothing mounted here propagates to the namespace it came from. In a
    // chroot (pbuilder's, or any made by hand) the root folder is no mount of its own, and
    // the mounts above it cannot be reached from here to make them private.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        struct statx raiz_do_sistema;
        // The mask says whether this kernel reports the attribute at all. Only if it does can the
        // missing bit be read as "the root is not a mount point".
        if (errno == EINVAL && statx(AT_FDCWD, "/", 0, 0, &raiz_do_sistema) == 0 &&
            (raiz_do_sistema.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
            !(raiz_do_sistema.stx_attributes & STATX_ATTR_MOUNT_ROOT))
            return falta("the root folder is not a mount point (a chroot): what a case mounts could not be kept "
                         "from the system's mount namespace");
        return recusa_de_montagem("a mount namespace", "mount --make-rprivate /");
    }
    return "";
}

std::string Trocaletra::monta_para_o_caso(const char* tipo, const fs::path& alvo, const std::string& opcoes,
                                          const char* origem)
{
    if (crlf)
        return sob_wine;
    if (std::string motivo = entra_no_proprio_namespace(); !motivo.empty())
        return motivo;
    // mount takes a source name even for file systems that have no device, such as tmpfs; the type
    // then stands in for it.
    if (mount(origem ? origem : tipo, alvo.c_str(), tipo, 0, opcoes.c_str()) != 0)
        return recusa_de_montagem(tipo, "mount");
    return "";
}

// The kernel's automatic clean-up removes the device when its last user closes it, even
// when the case is killed.
std::string Trocaletra::dispositivo_de_loop(const fs::path& imagem, int& disco, std::string& nome)
{
    // On success the caller owns disco and must keep it open until the device is mounted or no
    // longer needed, as the last close frees it. On failure disco stays -1, and the returned text
    // may be empty if the failure was already recorded, so callers must look at disco too.
    disco = -1;
    const int controle = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (controle < 0)
        return falta(std::string("no loop device can be made here: /dev/loop-control: ") + std::strerror(errno));
    const int arquivo = open(imagem.c_str(), O_RDWR | O_CLOEXEC);
    std::string motivo;
    // Another program may take the free device first: then the next.
    for (int vez = 0; arquivo >= 0 && vez < 10 && disco < 0 && motivo.empty(); ++vez) {
        const int n = ioctl(controle, LOOP_CTL_GET_FREE);
        if (n < 0) {
            ADD_FAILURE() << "LOOP_CTL_GET_FREE: " << std::strerror(errno);
            break;
        }
        nome = "/dev/loop" + std::to_string(n);
        disco = open(nome.c_str(), O_RDWR | O_CLOEXEC);
        // LOOP_CONFIGURE attaches the file and sets the flags in a single call, so the device
        // never exists without the automatic clean-up. The kernel keeps its own reference to the
        // file, which is why arquivo can be closed at the end.
        loop_config config{};
        config.fd = static_cast<__u32>(arquivo);
        config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
        if (disco >= 0 && ioctl(disco, LOOP_CONFIGURE, &config) != 0) {
            const int erro = errno;
            close(disco);
            disco = -1;
            // EBUSY means that another program took the device after it was reported free, so the
            // loop asks for the next, ten times at most. Any other error sets motivo, which ends
            // the loop.
            if (erro != EBUSY)
                motivo = falta(std::string("no loop device can be set up here: ") + std::strerror(erro));
        }
    }
    if (arquivo < 0)
        ADD_FAILURE() << imagem << ": " << std::strerror(errno);
    else if (disco < 0 && motivo.empty())
        ADD_FAILURE() << "every free loop device was taken by another program";
    if (arquivo >= 0)
        close(arquivo);
    close(controle);
    return motivo;
}

std::string Trocaletra::no_de_loop(const fs::path& imagem, const char* no, int& disco, std::string& nome)
{
    std::string motivo = dispositivo_de_loop(imagem, disco, nome);
    struct stat st;
    // The node gets the same device number as the loop device, so the case can name it inside its
    // own folder. If it cannot be made, closing disco also frees the device.
    if (disco >= 0 && (fstat(disco, &st) != 0 || mknod((pasta / no).c_str(), S_IFBLK | 0600, st.st_rdev) != 0)) {
        ADD_FAILURE() << "a node of " << nome << " in the case's folder: " << std::strerror(errno);
        close(disco);
        disco = -1;
    }
    return motivo;
}

// The command ends with the case, even a case that is killed: it is sent SIGTERM when the
// case's process dies.
std::string Trocaletra::monta_fuse(const std::vector<std::string>& comando, const fs::path& alvo)
{
    if (crlf)
        return sob_wine;
    if (std::string motivo = entra_no_proprio_namespace(); !motivo.empty())
        return motivo;
    const fs::path registro = raiz / "fuse.log";
    const pid_t pai = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // The death signal is set only after the fork. If the parent had died before that, it
        // would never come, so the parent's number is compared with the one noted earlier. Both
        // output streams go to the log, which is quoted when the mount is refused.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != pai || !redireciona(0, "/dev/null", O_RDONLY) ||
            !redireciona(1, registro.c_str(), escrita) || dup2(1, 2) < 0)
            _exit(126);
        executa_comando(comando);
    }
    // A mounted folder has another device number than the folder that holds it; before the mount
    // the two are equal.
    const auto montado = [&] {
        struct stat aqui, acima;
        return stat(alvo.c_str(), &aqui) == 0 && stat(alvo.parent_path().c_str(), &acima) == 0 &&
               aqui.st_dev != acima.st_dev;
    };
    int st = 0;
    // Ends when the mount appears or when the command exits without making it. In the second case
    // waitpid has already collected the process and filled st, so it must not be waited for again.
    const bool pronto = espera([&] { return montado() || waitpid(pid, &st, WNOHANG) == pid; });
    if (pronto && montado()) {
        fuse.emplace_back(pid, alvo);
        return "";
    }
    // Neither happened in time: the command still runs and has to be killed and collected here,
    // since TearDown only knows the servers listed in fuse.
    if (!pronto) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
        ADD_FAILURE() << comando[0] << " never mounted " << alvo;
        return "failed";
    }
    if (status_de(st) == 127)
        return falta(comando[0] + " is not installed");
    return falta(comando[0] + " cannot mount here (FUSE refused?): " + conteudo(registro));
}

const char* nome_do_tipo(Tipo t)
{
    return t == cano ? "a pipe" : t == terminal ? "a terminal" : t == soquete ? "a socket" : "a file";
}

namespace {

// The case's end and the program's of a pipe, a socket or a terminal; false when it cannot
// be made. The terminal changes no byte: what the program writes is what the case reads.
bool abre_par(Tipo tipo, int& do_caso, int& do_programa)
{
    if (tipo == cano || tipo == soquete) {
        int p[2];
        // The order matters for the pipe: p[0] is its reading end and goes to the case.
        // Close-on-exec keeps both originals out of the program; the copy that dup2 makes on
        // descriptor 1 or 2 does not inherit the flag.
        if ((tipo == cano ? pipe2(p, O_CLOEXEC) : socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, p)) != 0)
            return false;
        do_caso = p[0];
        do_programa = p[1];
        return true;
    }
    if (openpty(&do_caso, &do_programa, nullptr, nullptr, nullptr) != 0)
        return false;
    fcntl(do_caso, F_SETFD, FD_CLOEXEC);
    fcntl(do_programa, F_SETFD, FD_CLOEXEC);
    termios t;
    tcgetattr(do_programa, &t);
    // With OPOST set the terminal could turn each LF that the program writes into CR LF.
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(do_programa, TCSANOW, &t);
    return true;
}

// Everything that reaches `fd` while the run goes on, and what is left there once it has
// ended: a process it started may hold the other end open after it.
std::string le_ate_o_fim(int fd, pid_t pid)
{
    std::string s;
    char bloco[4096];
    // A blocking read could wait for ever on an end held by some other process. Without blocking,
    // the loop can look between reads whether pid has ended.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    for (bool fim = false;;) {
        const ssize_t n = read(fd, bloco, sizeof bloco);
        if (n > 0) {
            // Past the limit the bytes are still read and thrown away: if reading stopped, a
            // program that writes without end would block on a full pipe.
            if (s.size() < maior_leitura)
                s.append(bloco, static_cast<std::size_t>(n));
            continue;
        }
        // 0 once every writer has gone; EIO from a terminal once its other end has.
        if (n == 0 || (errno != EAGAIN && errno != EINTR) || fim)
            return s;
        // Asked only after a read found nothing. If the process has ended, the loop goes round
        // once more to take what it wrote between that read and its end, and returns when nothing
        // is left.
        fim = terminou(pid);
        if (!fim)
            usleep(1000);
    }
}

} // namespace

// With -f bindfs stays in the foreground, so the process that monta_fuse watches is the server
// itself. The zero timeouts make the kernel ask it again each time, so a change made directly in
// origem shows in vista at once.
std::string Trocaletra::monta_bindfs(const char* origem, const char* vista, const std::vector<std::string>& opcoes)
{
    std::vector<std::string> comando = {"bindfs", "-f"};
    comando.insert(comando.end(), opcoes.begin(), opcoes.end());
    comando.insert(comando.end(),
                   {"-o", "attr_timeout=0,entry_timeout=0", (pasta / origem).string(), (pasta / vista).string()});
    return monta_fuse(comando, pasta / vista);
}

// Under Wine the standard streams are left out by the launcher: Wine itself needs its
// descriptors 0 to 2 (with them closed it fails with "Protocol error" and status 0).
pid_t Trocaletra::inicia(const std::vector<std::string>& palavras, Partida partida)
{
    // programa_do_outro_usuario tests its copy through roda, which comes back here; that inner run
    // has partida.programa set, so it does not recurse further.
    if (partida.outro_usuario && partida.programa.empty() && (partida.programa = programa_do_outro_usuario()).empty())
        return -1;
    const fs::path saida = raiz / "stdout", erros = raiz / "stderr";
    // Otherwise termina could read the output of an earlier run in the same case, above all when
    // this one sends a stream to a pipe and makes no file.
    fs::remove(saida);
    fs::remove(erros);
    // What the case leaves unset gets a default: empty input, and output files in raiz, outside
    // the folder the program works in.
    const Fluxo padrao[3] = {
        partida.entrada.caminho.empty() ? Fluxo{"/dev/null", O_RDONLY} : partida.entrada,
        partida.saida.caminho.empty() ? Fluxo{saida, escrita, partida.saida.tipo} : partida.saida,
        partida.erros.caminho.empty() ? Fluxo{erros, escrita, partida.erros.tipo} : partida.erros,
    };
    int do_programa[3] = {-1, -1, -1};
    for (int fd = 1; fd < 3; ++fd)
        if (padrao[fd].tipo != arquivo && !abre_par(padrao[fd].tipo, leitores[fd], do_programa[fd])) {
            ADD_FAILURE() << nome_do_tipo(padrao[fd].tipo) << " cannot be made: " << std::strerror(errno);
            return -1;
        }
    const std::vector<int> fecha = crlf ? std::vector<int>{} : partida.fechados;
    if (crlf && !partida.fechados.empty())
        partida.pelo_lancador = true;
    if (partida.pelo_lancador && lancador.empty()) {
        ADD_FAILURE() << "this case needs --lancador";
        return -1;
    }
    // A program built for coverage writes its counters under GCOV_PREFIX when it ends. mkdtemp
    // makes raiz for its owner alone, so the other user needs a folder here that it may write to.
    const fs::path contadores = raiz / "contadores";
    if (partida.outro_usuario && !fs::exists(contadores)) {
        // The other user passes through the case's folder to reach it.
        fs::permissions(raiz, fs::perms::others_exec, fs::perm_options::add);
        fs::create_directory(contadores);
        fs::permissions(contadores, fs::perms::all);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        // A new session has no controlling terminal, so the program cannot reach the one the suite
        // was started from through /dev/tty.
        setsid();
        if (chdir(pasta.c_str()) != 0 || (partida.outro_usuario && setenv("GCOV_PREFIX", contadores.c_str(), 1) != 0))
            _exit(126);
        for (int fd = 0; fd < 3; ++fd)
            if (do_programa[fd] >= 0 ? dup2(do_programa[fd], fd) != fd
                                     : !redireciona(fd, padrao[fd].caminho.c_str(), padrao[fd].modo))
                _exit(126);
        // Closed last: a number freed earlier could be taken by the next open in redireciona.
        for (int fd : fecha)
            close(fd);
        // The alarm outlives the exec, so a command that hangs is ended by SIGALRM and termina
        // reports 142.
        alarm(limite_segundos);
        executa(palavras, partida);
    }
    // While this process held the program's end of a pipe open, reading the other end would never
    // report the end of the data.
    for (int fd : do_programa)
        if (fd >= 0)
            close(fd);
    return pid;
}

std::string Trocaletra::programa_do_outro_usuario()
{
    // The program may lie below folders that user 65534 cannot enter, so it is copied into raiz. A
    // copy that exists has already passed the trial run below, so each case makes it once.
    const fs::path pasta_do_outro = raiz / "programa", copia = pasta_do_outro / fs::path(programa).filename();
    if (fs::exists(copia))
        return copia.string();
    // Only the right to pass through: others still cannot list raiz.
    fs::permissions(raiz, fs::perms::others_exec, fs::perm_options::add);
    fs::create_directory(pasta_do_outro);
    fs::copy_file(programa, copia);
    // 0755, for the folder and the copy.
    const fs::perms legiveis = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(pasta_do_outro, legiveis);
    fs::permissions(copia, legiveis);
    Partida prova = por_outro_usuario();
    prova.programa = copia.string();
    // Run without words the program must print its usage text and end with status 1. This shows
    // that the user can start it, so a later refusal comes from what the case tests.
    const Execucao r = roda({}, prova);
    if (r.status == 1 && r.saida == gravado(uso) && r.erros.empty())
        return copia.string();
    ADD_FAILURE() << "as user 65534, " << descreve({}) << " did not start and give its usage text, so no run as "
                  << "that user can be judged: status " << r.status << ", output " << ::testing::PrintToString(r.saida)
                  << ", errors " << ::testing::PrintToString(r.erros);
    // Without the copy the next call makes and tries it again instead of taking it for proven.
    fs::remove(copia);
    return "";
}

Execucao Trocaletra::termina(pid_t pid)
{
    std::string recebido[3];
    for (int fd = 1; fd < 3; ++fd)
        if (leitores[fd] >= 0) {
            // Read before the wait: a program with more output than the pipe holds blocks until
            // someone reads it, and would not end.
            recebido[fd] = le_ate_o_fim(leitores[fd], pid);
            close(leitores[fd]);
            leitores[fd] = -1;
        }
    int st = 0;
    // The sign is tested first because waitpid(-1) would collect any child, such as a FUSE server
    // of this case.
    if (pid < 0 || waitpid(pid, &st, 0) != pid)
        return {-1, "", ""};
    // A stream sent to a pipe or a terminal left no file of the case's behind.
    return {status_de(st), recebido[1] + conteudo(raiz / "stdout"), recebido[2] + conteudo(raiz / "stderr")};
}

Execucao Trocaletra::roda(const std::vector<std::string>& palavras, Partida partida)
{
    return termina(inicia(palavras, std::move(partida)));
}

// Waited for by strace's own line for the stop, never by a sign that usually follows.
Execucao Trocaletra::roda_parando(const std::vector<std::string>& palavras, std::vector<std::string> opcoes,
                                  const std::function<void()>& enquanto, bool& parado)
{
    const fs::path registro = raiz / "strace.log";
    fs::remove(registro);
    opcoes.insert(opcoes.begin(), {"-o", registro.string()});
    parado = false;
    // strace takes the place of the forked child, so pid is strace's and the program is its child.
    // That is why filho_de is needed below.
    const pid_t pid = inicia(palavras, sob_strace(opcoes));
    if (pid <= 0)
        return {-1, "", ""};
    parado = espera([&] { return conteudo(registro).find("--- stopped by SIGSTOP ---") != std::string::npos; }, pid);
    if (parado)
        enquanto();
    // Sent even when the stop was not seen in time, so that a program that stopped late does not
    // hang until its alarm. The test for a positive number matters: kill with -1 would signal
    // every process it may reach.
    if (const pid_t programa_pid = filho_de(pid); programa_pid > 0)
        kill(programa_pid, SIGCONT);
    return termina(pid);
}

void Trocaletra::roda_bem(const std::vector<std::string>& palavras)
{
    const Execucao r = roda(palavras);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.saida, "");
    EXPECT_EQ(r.erros, "");
}

void Trocaletra::confere(const Caso& c, const std::string& esperado, std::size_t linha)
{
    // Names the row of the table in each failure message below, including those that come from
    // roda_bem.
    SCOPED_TRACE("row " + std::to_string(linha) + ": " + c.comando + " [" + legivel(c.entrada) + "]");
    cria("entrada", c.entrada);
    roda_bem({c.comando, "entrada", "saida"});
    EXPECT_EQ(le("saida"), esperado);
}

// A refusal means status 1, the message on standard output with the line endings the program
// writes, and nothing on standard error.
void Trocaletra::confere_recusa(const Recusa& c, Partida partida)
{
    const Execucao r = roda(c.palavras, std::move(partida));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.saida, gravado(c.mensagem));
    EXPECT_EQ(r.erros, "");
}

// Only the top level of the folder, files and folders alike. The set puts the names in order, so a
// comparison does not depend on the order the directory gives.
std::set<std::string> Trocaletra::nomes()
{
    std::set<std::string> s;
    for (const fs::directory_entry& e : fs::directory_iterator(pasta))
        s.insert(e.path().filename().string());
    return s;
}

// The folder itself stays, so a mount on it or a process working in it is not disturbed.
void Trocaletra::esvazia(const fs::path& p)
{
    for (const fs::directory_entry& e : fs::directory_iterator(p))
        fs::remove_all(e.path());
}

int main(int argc, char** argv)
{
    // Comes first because it takes GoogleTest's own flags out of argv; the loop below would refuse
    // them as unknown. The list of listeners owns the object appended to it and deletes it.
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FaltaFalhaSobCi);
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--crlf")
            crlf = true;
        else if (a == "--emulador" && i + 1 < argc)
            emulador.push_back(argv[++i]);
        else if (a == "--programa" && i + 1 < argc)
            programa = fs::absolute(argv[++i]).string();
        else if (a == "--lancador" && i + 1 < argc)
            lancador = fs::absolute(argv[++i]).string();
        else if (a == "--wineprefix" && i + 1 < argc)
            prefixo_wine = fs::absolute(argv[++i]);
        else {
            // An option given last without its value ends up here too, since the tests above ask
            // for a word after it.
            static_cast<void>(std::fprintf(stderr, "unknown argument: %s\n", argv[i]));
            return 2;
        }
    }
    // Every case makes its folder there: one message for a TMPDIR it cannot use, not a
    // failure of each case.
    if (!GTEST_FLAG_GET(list_tests)) {
        // Tried by making a folder and removing it again, which is what SetUp will need. Listing
        // the cases makes no folder, so it skips this.
        std::string modelo = pasta_temporaria() + "/trocaletra-XXXXXX";
        if (!mkdtemp(modelo.data())) {
            static_cast<void>(
                std::fprintf(stderr, "ponta_a_ponta: the folder for temporary files, %s (TMPDIR), cannot be used: %s\n",
                             pasta_temporaria().c_str(), std::strerror(errno)));
            return 1;
        }
        rmdir(modelo.c_str());
    }
    return RUN_ALL_TESTS();
}
