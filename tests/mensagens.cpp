// End to end: where a message goes. Standard output takes it, unless it is a file that
// the run has open, the input or the output: a message written there would land in the
// input, or over the text already written. Standard errors take it then, and nothing
// does when that is such a file too.
#include <fcntl.h>

#include "modelo.h"
#include "ponta_a_ponta.h"

namespace {

enum Destino { na_saida, nos_erros, em_lugar_nenhum };

constexpr int anexa = O_WRONLY | O_APPEND;    // >>f
constexpr int le_e_grava = O_RDWR;            // 1<>f
constexpr int trunca = O_WRONLY | O_TRUNC;    // >f, on a file that is already there

struct Onde {
    std::vector<std::string> palavras;
    Fluxo entrada, saida, erros;
    std::string mensagem;
    Destino destino;
};

// Standard output as the input's file, by 1<> and >> and through /dev/stdin: the refusal
// keeps the file byte for byte, and its message goes where the user sees it. A device
// such as /dev/null keeps nothing: a message goes there as it always did.
TEST_F(Trocaletra, MessageNeverLandsInTheInput)
{
    const std::string texto = "Linha um do arquivo importante.\nLinha dois, que nao pode se perder.\n";
    const std::string f = "f.txt";
    std::vector<Onde> casos = {
        {{"CIFRA", f, f}, {}, {f, anexa}, {}, mesmo, nos_erros},
        {{"DECIFRA", f, f}, {}, {f, anexa}, {}, mesmo, nos_erros},
        {{"CIFRA", f, f}, {}, {f, anexa}, {f, anexa}, mesmo, em_lugar_nenhum},
        {{"CIFRA", f, "pasta"}, {}, {f, anexa}, {}, abrir_cifrado, nos_erros},
        {{"DECIFRA", f, "pasta"}, {}, {f, anexa}, {}, abrir_claro, nos_erros},
        {{"CIFRA", f, f}, {}, {"outro.txt", trunca}, {}, mesmo, na_saida},
    };
    if (!crlf) {
        const std::vector<Onde> posix = {
            {{"CIFRA", f, "/dev/stdout"}, {}, {f, le_e_grava}, {}, mesmo, nos_erros},
            {{"DECIFRA", f, "/dev/stdout"}, {}, {f, le_e_grava}, {}, mesmo, nos_erros},
            {{"CIFRA", f, "/dev/stdout"}, {}, {f, anexa}, {}, mesmo, nos_erros},
            {{"CIFRA", "/dev/stdin", "/dev/stdout"}, {f, O_RDONLY}, {f, le_e_grava}, {}, mesmo, nos_erros},
            {{"DECIFRA", "/dev/stdin", "/dev/stdout"}, {f, O_RDONLY}, {f, le_e_grava}, {}, mesmo, nos_erros},
            {{"CIFRA", f, "/dev/stderr"}, {}, {f, le_e_grava}, {f, anexa}, mesmo, em_lugar_nenhum},
            {{"CIFRA", "/dev/null", "pasta"}, {}, {"/dev/null", O_WRONLY}, {"/dev/null", O_WRONLY}, abrir_cifrado,
             na_saida},
        };
        casos.insert(casos.end(), posix.begin(), posix.end());
    }
    fs::create_directory(pasta / "pasta");
    for (const Onde& c : casos) {
        SCOPED_TRACE(descreve(c.palavras) + ", standard output " + c.saida.caminho.string() + " (flags " +
                     std::to_string(c.saida.modo) + "), errors " + c.erros.caminho.string());
        cria(f, texto);
        cria("outro.txt", "Outro.\n");
        Partida partida;
        partida.entrada = c.entrada;
        partida.saida = c.saida;
        if (!c.erros.caminho.empty())
            partida.erros = c.erros;
        const Execucao r = roda(c.palavras, partida);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(le(f), texto);
        const std::string saida = c.saida.caminho == "outro.txt" ? le("outro.txt") : r.saida;
        EXPECT_EQ(saida, c.destino == na_saida && c.saida.caminho != "/dev/null" ? gravado(c.mensagem) : "");
        EXPECT_EQ(r.erros, c.destino == nos_erros ? gravado(c.mensagem) : "");
    }
}

// Standard output as the output's file, and a read that fails part-way (the second read of
// the input, by strace): the text written so far stays whole, and the message goes to
// standard errors. Named /dev/stdout, the output is a second open of the same file, with
// an offset of its own: a message written to standard output would land at its start.
TEST_F(Trocaletra, MessageNeverLandsOverTheTextWritten)
{
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    std::string texto;
    for (int i = 0; texto.size() < (std::size_t{1} << 20); ++i)
        texto += "Linha " + std::to_string(i) + " da carta.\n";
    cria("entrada", texto);
    struct Escrita {
        const char* comando;
        const char* saida;
        int modo;
        const std::string& mensagem;
    };
    std::vector<Escrita> casos = {
        {"CIFRA", "saida", anexa, ler_claro},
        {"DECIFRA", "saida", anexa, ler_cifrado},
    };
    if (!crlf) {
        casos.push_back({"CIFRA", "/dev/stdout", trunca, ler_claro});
        casos.push_back({"DECIFRA", "/dev/stdout", le_e_grava, ler_cifrado});
    }
    const fs::path registro = raiz / "strace.log";
    for (const Escrita& c : casos) {
        SCOPED_TRACE(std::string(c.comando) + " entrada " + c.saida + ", standard output saida (flags " +
                     std::to_string(c.modo) + ")");
        cria("saida", "");
        Partida partida = sob_strace({"-f", "-o", registro.string(), "-P", (pasta / "entrada").string(), "-e",
                                      "trace=read", "-e", "inject=read:error=EIO:when=2"});
        partida.saida = {"saida", c.modo};
        const Execucao r = roda({c.comando, "entrada", c.saida}, partida);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.erros, gravado(c.mensagem));
        const long long lidos = lidos_no_registro(registro);
        ASSERT_GT(lidos, 0) << "nothing was read before the failure";
        ASSERT_LT(lidos, static_cast<long long>(texto.size())) << "the input was read in one go";
        const std::string parte = lido(texto.substr(0, static_cast<std::size_t>(lidos)));
        const bool cifra = c.comando == std::string("CIFRA");
        EXPECT_EQ(le("saida"), gravado(cifra ? cifra_modelo(parte) : decifra_modelo(parte)));
    }
}

// Each kind of message reaches standard output as a file, a pipe and a terminal, the ways
// people see it (`... 2>&1 | less`, a terminal): the whole message, and nothing on
// standard errors. Under Wine, which draws its console on a terminal, the text shown. A
// close that fails is made by strace, which cannot reach Wine's.
TEST_F(Trocaletra, EveryMessageReachesAFileAPipeAndATerminal)
{
    if (const std::string motivo = sem_terminal(); !motivo.empty())
        GTEST_SKIP() << motivo;
    struct Mensagem {
        std::vector<std::string> palavras;
        const std::string& mensagem;
        std::vector<std::string> falha; // strace's words that make the run fail, if any
    };
    std::vector<Mensagem> casos = {
        {{}, uso, {}},
        {{"CIFRA", "falta.txt", "novo.txt"}, abrir_claro, {}},
        {{"DECIFRA", "texto.txt", "pasta"}, abrir_claro, {}},
        {{"CIFRA", "texto.txt", "texto.txt"}, mesmo, {}},
        {{"CIFRA", "/proc/self/mem", "novo.txt"}, ler_claro, {}},
        {{"DECIFRA", "texto.txt", "/dev/full"}, gravar_claro, {}},
    };
    if (!crlf && sem_strace().empty())
        casos.push_back({{"CIFRA", "texto.txt", "saida.txt"},
                         gravar_cifrado,
                         {"-o", "/dev/null", "-P", (pasta / "saida.txt").string(), "-e", "trace=close", "-e",
                          "inject=close:error=EIO"}});
    cria("texto.txt", "Texto de uma carta.\n");
    cria("saida.txt", "");
    fs::create_directory(pasta / "pasta");
    for (const Mensagem& c : casos)
        for (const Tipo tipo : {arquivo, cano, terminal}) {
            SCOPED_TRACE(descreve(c.palavras) + ", standard output " + nome_do_tipo(tipo));
            fs::remove(pasta / "novo.txt");
            Partida partida = c.falha.empty() ? Partida{} : sob_strace(c.falha);
            partida.saida.tipo = tipo;
            const Execucao r = roda(c.palavras, partida);
            EXPECT_EQ(r.status, 1);
            if (crlf && tipo == terminal)
                EXPECT_EQ(visivel(r.saida), visivel(c.mensagem));
            else
                EXPECT_EQ(r.saida, gravado(c.mensagem));
            EXPECT_EQ(r.erros, "");
        }
}

} // namespace
