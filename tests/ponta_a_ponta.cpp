// End to end: the built program run with words and files, its bytes, messages and status checked.
//
// Arguments: --programa PATH (the program, default the one built beside this suite),
// --emulador PATH (run the program through it; may be given more than once),
// --crlf (the program follows the text-file convention of lines ending in CR LF),
// --lancador PATH (a Windows program that starts it with words and standard handles that
// a Unix command line cannot give: lanca.exe, run through the emulator too).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "modelo.h"

namespace fs = std::filesystem;

namespace {

std::string programa = TROCALETRA;
std::vector<std::string> emulador;
bool crlf = false;
std::string lancador;

const std::string uso = "Utilizacao: \n"
                        "trocaletra CIFRA <arq_claro> <arq_cifrado>\n"
                        "ou\n"
                        "trocaletra DECIFRA <arq_cifrado> <arq_claro>\n";

const std::string abrir_claro = "Erro ao abrir o arquivo em texto claro\n";
const std::string abrir_cifrado = "Erro ao abrir o arquivo em texto cifrado\n";
const std::string ler_claro = "Erro ao ler o arquivo em texto claro\n";
const std::string ler_cifrado = "Erro ao ler o arquivo em texto cifrado\n";
const std::string gravar_claro = "Erro ao gravar o arquivo em texto claro\n";
const std::string gravar_cifrado = "Erro ao gravar o arquivo em texto cifrado\n";
const std::string mesmo =
    "Erro: o arquivo em texto claro e o arquivo em texto cifrado sao o mesmo\n";

// Text as the program's platform reads it: with CR LF line ends, every carriage return
// is dropped and a Ctrl-Z ends the text.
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

// Text as the program's platform writes it: with CR LF line ends, each line feed becomes CR LF.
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

std::string todos_os_bytes()
{
    std::string s;
    for (int c = 0; c < 256; ++c)
        s += static_cast<char>(c);
    for (int c = 255; c >= 0; --c)
        s += static_cast<char>(c);
    return s;
}

// No case writes or reads more than a few megabytes; a program gone wrong may leave a
// file of any size (a 3 GiB sparse one, say), which is then a failure, never a read that
// exhausts the memory.
constexpr std::size_t maior_leitura = std::size_t{16} << 20;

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
    while (s.size() <= maior_leitura && f.read(bloco, sizeof bloco).gcount() > 0)
        s.append(bloco, static_cast<size_t>(f.gcount()));
    return s;
}

void escreve(const fs::path& p, std::string_view bytes)
{
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct Execucao {
    int status; // exit status, or 128 + the signal that ended the program
    std::string saida;
    std::string erros;
};

// How the program is started: by the emulator, or by the launcher under it, which can
// leave out the standard handles that `sem` names.
struct Partida {
    bool pelo_lancador = false;
    std::string sem;
    std::vector<std::string> prefixo; // a command that runs the program, such as strace
};

std::vector<std::string> linha_de_comando(const std::vector<std::string>& palavras, const Partida& partida = {})
{
    std::vector<std::string> v = partida.prefixo;
    v.insert(v.end(), emulador.begin(), emulador.end());
    if (partida.pelo_lancador) {
        v.push_back(lancador);
        if (!partida.sem.empty())
            v.insert(v.end(), {"--sem", partida.sem});
    }
    v.push_back(programa);
    v.insert(v.end(), palavras.begin(), palavras.end());
    return v;
}

constexpr int escrita = O_WRONLY | O_CREAT | O_TRUNC;

// In a child: points descriptor `fd` at `caminho`, opened with `modo`; false when it cannot.
bool redireciona(int fd, const char* caminho, int modo)
{
    const int aberto = open(caminho, modo, 0600);
    return aberto >= 0 && dup2(aberto, fd) >= 0;
}

// Replaces this process (a child) by the program, or by a prefix command found on PATH;
// exits 127 when it cannot.
[[noreturn]] void executa(const std::vector<std::string>& palavras, const Partida& partida = {})
{
    const std::vector<std::string> v = linha_de_comando(palavras, partida);
    std::vector<char*> argv;
    for (const std::string& s : v)
        argv.push_back(const_cast<char*>(s.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

// Longer than any case takes, even under an emulator that is slow to start.
constexpr unsigned limite_segundos = 60;

int status_de(int st)
{
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

struct Caso {
    const char* comando;
    std::string entrada;
    std::string esperado; // the output text, as the case gives it
};

// A command line that the program must refuse, and the message it must refuse it with.
struct Recusa {
    std::vector<std::string> palavras;
    const std::string& mensagem;
};

// Each case runs the program in a folder of its own, `pasta`, which it is free to fill.
class Trocaletra : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string modelo = std::string(tmp && *tmp ? tmp : "/tmp") + "/trocaletra-XXXXXX";
        ASSERT_NE(mkdtemp(modelo.data()), nullptr);
        raiz = modelo;
        pasta = raiz / "pasta";
        fs::create_directory(pasta);
    }

    // A file system that a case mounted goes before its folder.
    void TearDown() override
    {
        for (const fs::path& m : montagens)
            umount2(m.c_str(), MNT_DETACH);
        fs::remove_all(raiz);
    }

    // Mounts a file system of `tipo` on `alvo` for this case; false, with errno, when refused.
    bool monta(const char* tipo, const fs::path& alvo, const std::string& opcoes)
    {
        if (mount(tipo, alvo.c_str(), tipo, 0, opcoes.c_str()) != 0)
            return false;
        montagens.push_back(alvo);
        return true;
    }

    // Runs with no controlling terminal, so the console clear has nothing to act on.
    // Under Wine the standard streams are left out by the launcher: Wine itself needs its
    // descriptors 0 to 2 (with them closed it fails with "Protocol error" and status 0).
    Execucao roda(const std::vector<std::string>& palavras, Partida partida = {})
    {
        const fs::path saida = raiz / "stdout", erros = raiz / "stderr";
        const std::string fecha = crlf ? "" : partida.sem;
        if (crlf && !partida.sem.empty())
            partida.pelo_lancador = true;
        if (partida.pelo_lancador && lancador.empty()) {
            ADD_FAILURE() << "this case needs --lancador";
            return {-1, "", ""};
        }
        const pid_t pid = fork();
        if (pid == 0) {
            setsid();
            if (!redireciona(0, "/dev/null", O_RDONLY) || !redireciona(1, saida.c_str(), escrita) ||
                !redireciona(2, erros.c_str(), escrita) || chdir(pasta.c_str()) != 0)
                _exit(126);
            for (char fd : fecha)
                close(fd - '0');
            alarm(limite_segundos); // a hung program is ended, as 128 + SIGALRM
            executa(palavras, partida);
        }
        int st = 0;
        waitpid(pid, &st, 0);
        return {status_de(st), conteudo(saida), conteudo(erros)};
    }

    std::string le(const std::string& nome) { return conteudo(pasta / nome); }
    void cria(const std::string& nome, std::string_view bytes) { escreve(pasta / nome, bytes); }

    std::set<std::string> nomes()
    {
        std::set<std::string> s;
        for (const fs::directory_entry& e : fs::directory_iterator(pasta))
            s.insert(e.path().filename().string());
        return s;
    }

    // Expects the program to have succeeded silently.
    void roda_bem(const std::vector<std::string>& palavras)
    {
        const Execucao r = roda(palavras);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.saida, "");
        EXPECT_EQ(r.erros, "");
    }

    // Runs one filter case and expects `esperado` on disk.
    void confere(const Caso& c, const std::string& esperado)
    {
        SCOPED_TRACE(std::string(c.comando) + " [" + c.entrada + "]");
        cria("entrada", c.entrada);
        roda_bem({c.comando, "entrada", "saida"});
        EXPECT_EQ(le("saida"), esperado);
    }

    fs::path raiz, pasta;
    std::vector<fs::path> montagens;
};

// Mounting needs root and a kernel that allows it here: a container may refuse.
bool montagem_recusada(int erro)
{
    return erro == EPERM || erro == EACCES || erro == ENODEV;
}

// The Windows spelling of a full POSIX path under Wine, whose drive Z: is the root.
std::string no_windows(const fs::path& p)
{
    std::string s = "Z:" + p.string();
    for (char& c : s)
        if (c == '/')
            c = '\\';
    return s;
}

mode_t permissoes(const fs::path& p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string descreve(const std::vector<std::string>& palavras)
{
    std::string s = "trocaletra";
    for (const std::string& p : palavras)
        s += " [" + p + "]";
    return s;
}

TEST_F(Trocaletra, AnyOtherCommandLineGetsTheUsageTextAndTouchesNoFile)
{
    const std::vector<std::string> casos[] = {
        {},
        {"CIFRA"},
        {"DECIFRA"},
        {"CIFRA", "claro.txt"},
        {"DECIFRA", "claro.txt"},
        {"claro.txt", "saida.txt"},
        {"CIFRA", "claro.txt", "saida.txt", "outro.txt"},
        {"DECIFRA", "claro.txt", "saida.txt", "outro.txt", "mais.txt"},
        {"cifra", "claro.txt", "saida.txt"},
        {"decifra", "claro.txt", "saida.txt"},
        {"Cifra", "claro.txt", "saida.txt"},
        {"Decifra", "claro.txt", "saida.txt"},
        {"CIFRa", "claro.txt", "saida.txt"},
        {"CIFR", "claro.txt", "saida.txt"},
        {"CIFRAR", "claro.txt", "saida.txt"},
        {"DECIFR", "claro.txt", "saida.txt"},
        {"DECIFRAS", "claro.txt", "saida.txt"},
        {"DEFIFRA", "claro.txt", "saida.txt"},
        {"CIFRA ", "claro.txt", "saida.txt"},
        {" DECIFRA", "claro.txt", "saida.txt"},
        {"", "claro.txt", "saida.txt"},
        {"-h", "claro.txt", "saida.txt"},
        {"--help"},
        {"/?"},
    };
    cria("claro.txt", "Texto claro.\n");
    for (const std::vector<std::string>& palavras : casos) {
        SCOPED_TRACE(descreve(palavras));
        const Execucao r = roda(palavras);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(uso));
        EXPECT_EQ(r.erros, "");
        EXPECT_EQ(nomes(), std::set<std::string>{"claro.txt"});
        EXPECT_EQ(le("claro.txt"), "Texto claro.\n");
    }
}

TEST_F(Trocaletra, FiltersSubstituteLettersAndPassEverythingElse)
{
    const Caso casos[] = {
        {"CIFRA", "abcdefghijklmnopqrstuvwxyz", "qwertyuiopasdfghjklzxcvbnm"},
        {"CIFRA", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "qwertyuiopasdfghjklzxcvbnm"},
        {"CIFRA", "A a \xC0\xC1\xC2\xC3 \xE0\xE1\xE2\xE3", "q q qqqq qqqq"},
        {"CIFRA", "A\xE7\xE3o, cora\xE7\xC3O!\n", "qeqg, egkqeqg!\n"},
        {"CIFRA", "Linha 1,\tlinha 2.\n\nFim", "sofiq 1,\tsofiq 2.\n\nyod"},
        {"CIFRA", "\xFA \xF1 \xFC \xC4 \xAA \xBA \x8A \xFF x", "\xFA \xF1 \xFC \xC4 \xAA \xBA \x8A \xFF b"},
        {"CIFRA", "", ""},
        {"DECIFRA", "qwertyuiopasdfghjklzxcvbnm", "abcdefghijklmnopqrstuvwxyz"},
        {"DECIFRA", "qeqg, egkqeqg!\n", "acao, coracao!\n"},
        {"DECIFRA", "QWE qwe Qq", " abc a"},
        {"DECIFRA", "\xE9 \xE7 \xFA \xF1 \xFC \xFF 0-9!\n", "\xE9 \xE7 \xFA \xF1 \xFC \xFF 0-9!\n"},
        {"DECIFRA", "", ""},
    };
    for (const Caso& c : casos)
        confere(c, gravado(c.esperado));
}

TEST_F(Trocaletra, EveryByteValueEnciphersAndDeciphersByTheRules)
{
    const std::string bytes = todos_os_bytes();
    cria("bytes", bytes);
    roda_bem({"CIFRA", "bytes", "cifrado"});
    EXPECT_EQ(le("cifrado"), gravado(cifra_modelo(lido(bytes))));
    roda_bem({"DECIFRA", "bytes", "decifrado"});
    EXPECT_EQ(le("decifrado"), gravado(decifra_modelo(lido(bytes))));
}

TEST_F(Trocaletra, SampleLetterComesBackInLowerCaseWithoutFoldedAccents)
{
    const std::string carta = conteudo(fs::path(EXEMPLOS) / "carta.txt");
    ASSERT_NE(carta.find("\xE7\xE3o"), std::string::npos) << "the sample should hold Latin-1 accents";
    cria("carta.txt", carta);
    roda_bem({"CIFRA", "carta.txt", "carta.cif"});
    const std::string cifrado = le("carta.cif");
    EXPECT_EQ(cifrado, gravado(cifra_modelo(lido(carta))));
    for (unsigned char b : lido(cifrado)) {
        EXPECT_FALSE(maiuscula_modelo(b)) << "byte " << int(b);
        EXPECT_EQ(dobra_modelo(b), b) << "byte " << int(b);
    }
    roda_bem({"DECIFRA", "carta.cif", "carta.dec"});
    EXPECT_EQ(le("carta.dec"), gravado(dobrado_modelo(lido(carta))));
}

TEST_F(Trocaletra, ExistingOutputIsEmptiedFirst)
{
    for (const char* comando : {"CIFRA", "DECIFRA"}) {
        SCOPED_TRACE(comando);
        cria("saida", std::string(10000, 'x'));
        cria("vazio", "");
        roda_bem({comando, "vazio", "saida"});
        EXPECT_EQ(le("saida"), "");
        cria("saida", std::string(10000, 'x'));
        cria("curto", "w");
        roda_bem({comando, "curto", "saida"});
        EXPECT_EQ(le("saida"), comando == std::string("CIFRA") ? "v" : "b");
    }
}

TEST_F(Trocaletra, EmptyInputCreatesEmptyOutput)
{
    cria("vazio", "");
    roda_bem({"CIFRA", "vazio", "cifrado"});
    roda_bem({"DECIFRA", "vazio", "claro"});
    EXPECT_EQ(nomes(), (std::set<std::string>{"vazio", "cifrado", "claro"}));
    EXPECT_EQ(le("cifrado"), "");
    EXPECT_EQ(le("claro"), "");
}

// Each case starts from the same folder, and no failure may change or add a file in it.
TEST_F(Trocaletra, FileThatCannotBeUsedIsReportedAndNothingChanges)
{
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
        SCOPED_TRACE(descreve(c.palavras));
        const Execucao r = roda(c.palavras);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(c.mensagem));
        EXPECT_EQ(r.erros, "");
        EXPECT_EQ(nomes(), antes);
        EXPECT_EQ(le("texto.txt"), texto);
        EXPECT_EQ(le("guardado.txt"), guardado);
        EXPECT_TRUE(fs::is_empty(pasta / "dir"));
    }
}

TEST_F(Trocaletra, PathsAreTakenLiterally)
{
    cria("minha carta.txt", "abc");
    roda_bem({"CIFRA", "minha carta.txt", "-cifrada com espaco"});
    EXPECT_EQ(le("-cifrada com espaco"), "qwe");
    roda_bem({"DECIFRA", "-cifrada com espaco", "--de volta"});
    EXPECT_EQ(le("--de volta"), "abc");
}

// Each name must reach its own file, as input and as output. A decoy beside it carries the
// name that Windows' ANSI code page makes of it, with its best-fit look-alikes: the decoy
// must stay as it was. Names the code page holds must work, and so must names it cannot.
TEST_F(Trocaletra, EveryNameReachesItsOwnFile)
{
    struct Nome {
        const char* nome;
        const char* isca; // what the ANSI conversion makes of it, when that is a file
    };
    const Nome casos[] = {
        {"A\xC3\xA7\xC3\xA3o.txt", nullptr},                           // Ação: Portuguese
        {"\xE2\x82\xAC \xE2\x80\x93 \xC5\x93.txt", nullptr},           // € – œ: Windows-1252
        {"\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC.txt", nullptr}, // Ελληνικά
        {"\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB8\xD0\xBB\xD0\xBB\xD0\xB8\xD1\x86\xD0\xB0.txt", nullptr}, // Кириллица
        {"\xE6\xBC\xA2\xE5\xAD\x97.txt", nullptr},                     // 漢字
        {"\xF0\x9F\x98\x80.txt", nullptr},                             // an emoji: a surrogate pair
        {"\xEF\xBD\x81.txt", "a.txt"},                                 // fullwidth a
        {"\xC5\x81\xC3\xB3\x64\xC5\xBA.txt", "L\xC3\xB3" "dz.txt"},    // Łódź, and Lódz
        {"pasta\xEF\xBC\xBC" "carta.txt", "pasta/carta.txt"},          // fullwidth reverse solidus
        {"x\xE2\x88\x95y.txt", "x/y.txt"},                             // division slash
        {"\xEF\xBD\x8E\xEF\xBD\x95\xEF\xBD\x8C", nullptr},             // fullwidth nul, the NUL device
        {"aspas\xEF\xBC\x82 c.txt \xEF\xBC\x82", nullptr},              // fullwidth quotes, read as \" by ANSI
    };
    const std::string isca = "Isca: nada aqui muda.\n", texto = "Nome certo\n";
    for (const Nome& c : casos) {
        SCOPED_TRACE(c.nome);
        if (c.isca) {
            fs::create_directories((pasta / c.isca).parent_path());
            cria(c.isca, isca);
        }
        cria("claro", texto);
        roda_bem({"CIFRA", "claro", c.nome});
        EXPECT_EQ(le(c.nome), gravado("fgdt etkzg\n"));
        fs::remove(pasta / c.nome);
        cria(c.nome, texto);
        roda_bem({"CIFRA", c.nome, "cifrado"});
        EXPECT_EQ(le("cifrado"), gravado("fgdt etkzg\n"));
        roda_bem({"DECIFRA", "cifrado", c.nome});
        EXPECT_EQ(le(c.nome), gravado("nome certo\n"));
        if (c.isca) {
            EXPECT_EQ(le(c.isca), isca);
        }
        const Execucao r = roda({"CIFRA", c.nome, std::string("./") + c.nome});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(mesmo));
        EXPECT_EQ(le(c.nome), gravado("nome certo\n"));
        fs::remove_all(pasta);
        fs::create_directory(pasta);
    }
}

// Windows takes these spellings for one file; so must the same-file refusal.
TEST_F(Trocaletra, WindowsSpellingsOfOneFileAreOneFile)
{
    if (!crlf)
        GTEST_SKIP() << "POSIX names are case-sensitive and keep trailing dots and blanks";
    cria("texto.txt", "Texto.\n");
    for (const char* outro : {"TEXTO.TXT", "texto.txt.", "texto.txt  ", "Texto.Txt. .", ".\\texto.txt"}) {
        SCOPED_TRACE(outro);
        const Execucao r = roda({"CIFRA", "texto.txt", outro});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(mesmo));
        EXPECT_EQ(le("texto.txt"), "Texto.\n");
        EXPECT_EQ(nomes(), std::set<std::string>{"texto.txt"});
    }
}

// A word that is no UTF-16 (a lone surrogate, here \uD800) names no file: not the one
// whose name holds the replacement character U+FFFD in its place, nor any other.
TEST_F(Trocaletra, WordThatIsNotUtf16NamesNoFile)
{
    if (!crlf)
        GTEST_SKIP() << "POSIX words are bytes: every word is a name";
    const std::string isca = "x\xEF\xBF\xBD.txt";
    const Recusa casos[] = {
        {{"CIFRA", "claro.txt", "x\\uD800.txt"}, abrir_cifrado},
        {{"CIFRA", "x\\uD800.txt", "saida.txt"}, abrir_claro},
        {{"DECIFRA", "x\\uDC00.txt", "saida.txt"}, abrir_cifrado},
        {{"DECIFRA", "claro.txt", "x\\uDFFF.txt"}, abrir_claro},
    };
    cria("claro.txt", "abc");
    cria(isca, "Isca.\n");
    for (const Recusa& c : casos) {
        SCOPED_TRACE(descreve(c.palavras));
        const Execucao r = roda(c.palavras, {true, "", {}});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.saida, gravado(c.mensagem));
        EXPECT_EQ(nomes(), (std::set<std::string>{"claro.txt", isca}));
        EXPECT_EQ(le(isca), "Isca.\n");
    }
}

// Past Windows' old limit of 260 characters, with forward slashes and a .. inside.
TEST_F(Trocaletra, LongPathsWork)
{
    std::string dentro, desvio;
    for (int i = 0; i < 6; ++i) {
        const std::string parte = "pasta-com-um-nome-bem-comprido-para-passar-do-limite-" + std::to_string(i);
        dentro += parte + "/";
        desvio += parte + (i == 2 ? "/../" + parte + "/" : "/");
    }
    fs::create_directories(pasta / dentro);
    ASSERT_GT((fs::absolute(pasta) / dentro).string().size(), 300u);
    cria(dentro + "claro.txt", "Longe\n");
    roda_bem({"CIFRA", dentro + "claro.txt", desvio + "cifrado.txt"});
    EXPECT_EQ(le(dentro + "cifrado.txt"), gravado("sgfut\n"));
    roda_bem({"DECIFRA", desvio + "cifrado.txt", dentro + "decifrado.txt"});
    EXPECT_EQ(le(dentro + "decifrado.txt"), gravado("longe\n"));
    const Execucao r = roda({"CIFRA", dentro + "claro.txt", desvio + "claro.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.saida, gravado(mesmo));
    EXPECT_EQ(le(dentro + "claro.txt"), "Longe\n");
}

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

// In a short folder and past 260 characters, a name in the verbatim form (\\?\ or \??\)
// reaches the file it spells, trailing dot or blank and all, and never its neighbour
// without them.
TEST_F(Trocaletra, VerbatimNameReachesTheFileItSpells)
{
    if (!crlf)
        GTEST_SKIP() << "the verbatim form of a name is Windows' own";
    std::string longa;
    for (int i = 0; i < 5; ++i)
        longa += "pasta-com-um-nome-bem-comprido-para-passar-do-limite-" + std::to_string(i) + "/";
    const std::string isca = "Isca: nada aqui muda.\n", com_ponto = "Fonte com ponto.\n";
    for (const std::string& dentro : {std::string(), longa}) {
        SCOPED_TRACE(dentro.empty() ? "short folder" : "long folder");
        fs::create_directories(pasta / dentro);
        const std::string pasta_windows = no_windows(fs::absolute(pasta / dentro / "x").parent_path()) + "\\";
        ASSERT_EQ(pasta_windows.size() > 260, !dentro.empty());
        const std::string literal = "\\\\?\\" + pasta_windows;
        cria(dentro + "claro", "Texto.\n");
        cria(dentro + "dados", isca);
        cria(dentro + "fonte", "Fonte limpa.\n");
        cria(dentro + "fonte.", com_ponto);
        for (const char* nome : {"dados.", "dados "}) {
            SCOPED_TRACE(nome);
            roda_bem({"CIFRA", dentro + "claro", literal + nome});
            EXPECT_EQ(le(dentro + nome), gravado("ztbzg.\n"));
            EXPECT_EQ(le(dentro + "dados"), isca);
        }
        for (const std::string& nome : {literal + "fonte.", "\\??\\" + pasta_windows + "fonte."}) {
            SCOPED_TRACE(nome);
            roda_bem({"CIFRA", nome, dentro + "cifrado"});
            EXPECT_EQ(le(dentro + "cifrado"), gravado(cifra_modelo(com_ponto)));
        }
        // Two files, though Windows' clean-up of the second name would make them one.
        roda_bem({"CIFRA", literal + "fonte.", pasta_windows + "fonte."});
        EXPECT_EQ(le(dentro + "fonte"), gravado(cifra_modelo(com_ponto)));
        EXPECT_EQ(le(dentro + "fonte."), com_ponto);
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
    if (!monta("overlay", pasta / "m", camadas)) {
        const int erro = errno;
        if (montagem_recusada(erro))
            GTEST_SKIP() << "an overlay cannot be mounted here: " << std::strerror(erro);
        FAIL() << "mount overlay: " << std::strerror(erro);
    }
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
    struct stat aqui, la;
    if (stat("/dev/shm", &la) != 0 || stat(pasta.c_str(), &aqui) != 0 || la.st_dev == aqui.st_dev)
        GTEST_SKIP() << "/dev/shm is needed on a file system other than " << pasta;
    std::string modelo = "/dev/shm/trocaletra-XXXXXX";
    ASSERT_NE(mkdtemp(modelo.data()), nullptr);
    const fs::path outra = modelo, copia = outra / "copia.txt";
    const std::string texto = "Texto de uma carta.\n";
    cria("texto.txt", texto);
    const timespec ontem[2] = {{1700000000, 5}, {1700000000, 5}};
    ASSERT_EQ(utimensat(AT_FDCWD, (pasta / "texto.txt").c_str(), ontem, 0), 0);
    // File times come from a coarse clock: the copy must change in a later tick.
    usleep(50000);
    for (const char* comando : {"CIFRA", "DECIFRA"}) {
        SCOPED_TRACE(comando);
        escreve(copia, texto);
        ASSERT_EQ(utimensat(AT_FDCWD, copia.c_str(), ontem, 0), 0);
        roda_bem({comando, "texto.txt", copia.string()});
        const bool cifra = comando == std::string("CIFRA");
        EXPECT_EQ(conteudo(copia), gravado(cifra ? cifra_modelo(texto) : decifra_modelo(texto)));
    }
    fs::remove_all(outra);
}

// A new output takes none of the group's or the others' permissions that its input
// lacks, and the umask still applies; an existing output keeps its own.
TEST_F(Trocaletra, NewOutputIsNoMoreVisibleThanItsInput)
{
    if (crlf)
        GTEST_SKIP() << "Windows files have no POSIX permissions; Wine makes up its own";
    for (const mode_t mascara : {022, 077})
        for (const mode_t modo : {0600, 0640, 0644})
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

// On 32-bit systems too: a file past 2 GiB opens, as input and as output, and a file
// dated after January 2038 is an ordinary file. The large files are sparse and cost no
// disk; the large input is cut short by an output that fails at its first write.
TEST_F(Trocaletra, LargeFilesAndLateDatesAreOrdinary)
{
    const auto grande = [&] {
        cria("grande", "");
        fs::resize_file(pasta / "grande", std::uintmax_t{3} << 30);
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

TEST_F(Trocaletra, WildcardsAreNotExpanded)
{
    cria("a.txt", "a");
    cria("b.txt", "b");
    const Execucao r = roda({"CIFRA", "*.txt", "?.cif"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.saida, gravado(abrir_claro));
    EXPECT_EQ(nomes(), (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST_F(Trocaletra, FileNamedByAWildcardIsThatFile)
{
    if (crlf)
        GTEST_SKIP() << "Windows file names cannot hold * or ?";
    cria("a", "a");
    cria("*", "abc");
    roda_bem({"CIFRA", "*", "?"});
    EXPECT_EQ(le("?"), "qwe");
    EXPECT_EQ(nomes(), (std::set<std::string>{"a", "*", "?"}));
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

// Bytes on disk in and out, where text files end their lines in CR LF.
TEST_F(Trocaletra, CrLfTextRulesHoldForBothFiles)
{
    if (!crlf)
        GTEST_SKIP() << "text mode changes no bytes here";
    const Caso casos[] = {
        {"CIFRA", "ab\x1A" "cd\n", "qw"},
        {"CIFRA", "\x1A" "abc", ""},
        {"CIFRA", "a\rb\r\n\rc\r", "qw\r\ne"},
        {"CIFRA", "\r", ""},
        {"CIFRA", "a\r\x1A" "b", "q"},
        {"CIFRA", "Linha\nlinha\n\n", "sofiq\r\nsofiq\r\n\r\n"},
        {"CIFRA", "Linha\r\nlinha\r\n", "sofiq\r\nsofiq\r\n"},
        {"DECIFRA", "sofiq\r\nsofiq\r\n", "linha\r\nlinha\r\n"},
        {"DECIFRA", "qw\n\x1A" "er\n", "ab\r\n"},
        {"DECIFRA", "q\rw\r", "ab"},
    };
    for (const Caso& c : casos)
        confere(c, c.esperado);
    EXPECT_EQ(roda({}).saida, "Utilizacao: \r\n"
                              "trocaletra CIFRA <arq_claro> <arq_cifrado>\r\n"
                              "ou\r\n"
                              "trocaletra DECIFRA <arq_cifrado> <arq_claro>\r\n");
}

TEST_F(Trocaletra, CrLfFileRoundTripGivesCrLfFile)
{
    if (!crlf)
        GTEST_SKIP() << "text mode changes no bytes here";
    cria("claro", "Querida Concei\xE7\xE3o,\r\n\r\nAt\xE9 breve!\r\n");
    roda_bem({"CIFRA", "claro", "cifrado"});
    EXPECT_EQ(le("cifrado"), "jxtkorq egfetoeqg,\r\n\r\nqzt wktct!\r\n");
    roda_bem({"DECIFRA", "cifrado", "decifrado"});
    EXPECT_EQ(le("decifrado"), "querida conceicao,\r\n\r\nate breve!\r\n");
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

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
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
        else {
            std::fprintf(stderr, "unknown argument: %s\n", argv[i]);
            return 2;
        }
    }
    return RUN_ALL_TESTS();
}
