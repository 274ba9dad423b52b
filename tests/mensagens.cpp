// End to end: where a message goes. Standard output takes it, unless it is a file that
// the run has open, the input or the output: a message written there would land in the
// input, or over the text already written. Standard errors take it then, and nothing
// does when that is such a file too.
#include <fcntl.h>
#include <unistd.h>

#include "modelo.h"
#include "ponta_a_ponta.h"

namespace {

enum Destino { na_saida, nos_erros, em_lugar_nenhum };

constexpr int anexa = O_WRONLY | O_APPEND; // >>f
constexpr int le_e_grava = O_RDWR;         // 1<>f
constexpr int trunca = O_WRONLY | O_TRUNC; // >f, on a file that is already there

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
    // Longer than the output's buffer, so that a failed write comes while the text is
    // written, not only when it is flushed at the end.
    std::string texto;
    while (texto.size() < (std::size_t{1} << 17))
        texto += "Linha um do arquivo importante.\nLinha dois, que nao pode se perder.\n";
    const std::string f = "f.txt";
    std::vector<Onde> casos = {
        {{"CIFRA", f, f}, {}, {f, anexa}, {}, mesmo, nos_erros},
        {{"DECIFRA", f, f}, {}, {f, anexa}, {}, mesmo, nos_erros},
        {{"CIFRA", f, f}, {}, {f, anexa}, {f, anexa}, mesmo, em_lugar_nenhum},
        {{"CIFRA", f, "pasta"}, {}, {f, anexa}, {}, abrir_cifrado, nos_erros},
        {{"DECIFRA", f, "pasta"}, {}, {f, anexa}, {}, abrir_claro, nos_erros},
        {{"CIFRA", f, f}, {}, {"outro.txt", trunca}, {}, mesmo, na_saida},
        {{"CIFRA", f, "/dev/full"}, {}, {f, anexa}, {}, gravar_cifrado, nos_erros},
        {{"DECIFRA", f, "/dev/full"}, {}, {f, anexa}, {}, gravar_claro, nos_erros},
        // The output's word forgotten, or one too many: the usage text follows the same rule.
        {{"CIFRA", f}, {}, {f, anexa}, {}, uso, nos_erros},
        {{"DECIFRA", f}, {}, {f, anexa}, {f, anexa}, uso, em_lugar_nenhum},
        {{"CIFRA", "outro.txt", "novo.txt", f}, {}, {f, anexa}, {}, uso, nos_erros},
        {{"CIFRA", f}, {}, {"outro.txt", trunca}, {}, uso, na_saida},
        // Any word names a file, the first as much as the third of five.
        {{f}, {}, {f, anexa}, {}, uso, nos_erros},
        {{"CIFRA", "outro.txt", f, "novo.txt", "mais.txt"}, {}, {f, anexa}, {}, uso, nos_erros},
    };
    if (!crlf) {
        // clang-format off
        const std::vector<Onde> posix = {
            {{"CIFRA", f, "/dev/stdout"}, {}, {f, le_e_grava}, {}, mesmo, nos_erros},
            {{"DECIFRA", f, "/dev/stdout"}, {}, {f, le_e_grava}, {}, mesmo, nos_erros},
            {{"CIFRA", f, "/dev/stdout"}, {}, {f, anexa}, {}, mesmo, nos_erros},
            {{"CIFRA", "/dev/stdin", "/dev/stdout"}, {f, O_RDONLY}, {f, le_e_grava}, {}, mesmo, nos_erros},
            {{"DECIFRA", "/dev/stdin", "/dev/stdout"}, {f, O_RDONLY}, {f, le_e_grava}, {}, mesmo, nos_erros},
            {{"CIFRA", f, "/dev/stderr"}, {}, {f, le_e_grava}, {f, anexa}, mesmo, em_lugar_nenhum},
            {{"CIFRA", "/dev/null", "pasta"}, {}, {"/dev/null", O_WRONLY}, {"/dev/null", O_WRONLY}, abrir_cifrado,
             na_saida},
            {{"DECIFRA", f}, {}, {f, le_e_grava}, {}, uso, nos_erros},
        };
        // clang-format on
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
        EXPECT_TRUE(mesmos_bytes(le(f), texto));
        const std::string saida = c.saida.caminho == "outro.txt" ? le("outro.txt") : r.saida;
        EXPECT_EQ(saida, c.destino == na_saida && c.saida.caminho != "/dev/null" ? gravado(c.mensagem) : "");
        EXPECT_EQ(r.erros, c.destino == nos_erros ? gravado(c.mensagem) : "");
    }
}

// Standard output as a named file seen through another file system (a bindfs view of its
// folder, an overlay of it), by 1<> and by >>: it has another identity, but the same size
// and times, and may be that file; the message goes to standard errors and the file keeps
// every byte. Mounted in the case's own namespace, which Wine's server cannot see.
TEST_F(Trocaletra, MessageNeverLandsInAViewOfANamedFile)
{
    for (const char* d : {"A", "vA", "l", "w", "m"})
        fs::create_directory(pasta / d);
    if (const std::string motivo = monta_bindfs("A", "vA"); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string camadas = "lowerdir=" + (pasta / "l").string() + ",upperdir=" + (pasta / "A").string() +
                                ",workdir=" + (pasta / "w").string();
    if (const std::string motivo = monta_para_o_caso("overlay", pasta / "m", camadas); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string texto = "Linha um do arquivo importante.\nLinha dois, que nao pode se perder.\n";
    struct Vista {
        std::vector<std::string> palavras;
        const char* saida; // standard output, the view of A/f.txt
        int modo;
        const std::string& mensagem;
    };
    const Vista casos[] = {
        {{"CIFRA", "A/f.txt", "A/f.txt"}, "vA/f.txt", le_e_grava, mesmo},
        {{"CIFRA", "A/f.txt", "A/f.txt"}, "vA/f.txt", anexa, mesmo},
        {{"DECIFRA", "A/f.txt", "m"}, "vA/f.txt", le_e_grava, abrir_claro},
        {{"CIFRA", "A/f.txt", "m"}, "m/f.txt", anexa, abrir_cifrado},
        {{"DECIFRA", "A/f.txt", "A/f.txt"}, "m/f.txt", le_e_grava, mesmo},
        {{"CIFRA", "falta.txt", "A/f.txt"}, "vA/f.txt", le_e_grava, abrir_claro},
    };
    for (const Vista& c : casos) {
        SCOPED_TRACE(descreve(c.palavras) + ", standard output " + c.saida + " (flags " + std::to_string(c.modo) + ")");
        cria("A/f.txt", texto);
        Partida partida;
        partida.saida = {c.saida, c.modo};
        const Execucao r = roda(c.palavras, partida);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.erros, gravado(c.mensagem));
        EXPECT_EQ(le("A/f.txt"), texto);
    }
}

// A disk keeps its bytes as a file does: standard output on a disk that the command line
// names through another node (a loop device over a file of the case, and a node of the
// same device made in the case's folder), or by its image (the file under the loop
// device), never takes the message. A loop device and its image are one file: neither is
// ever written as the output of the other. The device goes away by itself once the case
// lets go of it.
TEST_F(Trocaletra, MessageNeverLandsOnADiskTheRunNames)
{
    if (crlf)
        GTEST_SKIP() << "a disk as a file of the command line is POSIX: Wine gives it none";
    const std::string bytes = todos_os_bytes() + std::string(4096 - 512, 'x');
    cria("imagem", bytes);
    int disco;
    std::string nome;
    if (const std::string motivo = no_de_loop(pasta / "imagem", "disco", disco, nome); !motivo.empty())
        GTEST_SKIP() << motivo;
    ASSERT_GE(disco, 0);
    fs::create_directory(pasta / "pasta");
    struct Disco {
        std::vector<std::string> palavras;
        const std::string& mensagem;
    };
    const Disco casos[] = {
        {{"CIFRA", "disco", "pasta"}, abrir_cifrado},
        {{"DECIFRA", "falta.txt", "disco"}, abrir_cifrado},
        {{"CIFRA", "imagem", "pasta"}, abrir_cifrado},
        {{"DECIFRA", "falta.txt", "imagem"}, abrir_cifrado},
        {{"CIFRA", "imagem", nome}, mesmo},
        {{"DECIFRA", nome, "imagem"}, mesmo},
        {{"CIFRA", "imagem", "disco"}, mesmo},
    };
    for (const Disco& c : casos) {
        SCOPED_TRACE(descreve(c.palavras) + ", standard output " + nome);
        Partida partida;
        partida.saida = {nome, O_WRONLY};
        const Execucao r = roda(c.palavras, partida);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.erros, c.mensagem);
        char recebido[4096];
        ASSERT_EQ(pread(disco, recebido, sizeof recebido, 0), static_cast<ssize_t>(sizeof recebido));
        EXPECT_TRUE(mesmos_bytes(std::string(recebido, sizeof recebido), bytes));
        EXPECT_TRUE(mesmos_bytes(le("imagem"), bytes));
    }
    close(disco);
}

// A named file that did not open is named all the same: standard output appended to it
// never takes the message. The file is its owner's to write only, and the run is another
// user's (or, not as root, the owner's own, who may not read it either): neither input
// nor output opens. Under Wine, as cmd holds the file of a >>, without sharing its
// writing: the output cannot be opened while standard output is that file.
TEST_F(Trocaletra, MessageNeverLandsInANamedFileThatDidNotOpen)
{
    const std::string guardado = "Guardado.\n", texto = "Texto de uma carta.\n";
    struct Fechado {
        std::vector<std::string> palavras;
        const std::string& mensagem;
    };
    std::vector<Fechado> casos = {
        {{"CIFRA", "texto.txt", "alheio.txt"}, abrir_cifrado},
        {{"DECIFRA", "texto.txt", "alheio.txt"}, abrir_claro},
    };
    if (!crlf) {
        casos.push_back({{"CIFRA", "alheio.txt", "novo.txt"}, abrir_claro});
        casos.push_back({{"DECIFRA", "alheio.txt", "novo.txt"}, abrir_cifrado});
    }
    cria("texto.txt", texto);
    for (const Fechado& c : casos) {
        SCOPED_TRACE(descreve(c.palavras) + " >>alheio.txt");
        cria("alheio.txt", guardado);
        Partida partida;
        if (crlf) {
            partida.pelo_lancador = true;
            partida.anexa = no_windows(pasta / "alheio.txt");
        } else {
            ASSERT_EQ(chmod((pasta / "alheio.txt").c_str(), 0200), 0);
            if (getuid() == 0)
                partida = por_outro_usuario();
            partida.saida = {"alheio.txt", anexa};
        }
        const Execucao r = roda(c.palavras, partida);
        ASSERT_NE(r.status, 127) << "setpriv (Debian package util-linux) is needed for this case";
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.erros, gravado(c.mensagem));
        EXPECT_EQ(le("alheio.txt"), guardado);
        EXPECT_EQ(nomes(), (std::set<std::string>{"texto.txt", "alheio.txt"}));
    }
}

// Standard output as the output's file, and a read that fails part-way (the second read of
// the input, by strace): the text written so far stays whole, and the message goes to
// standard errors, or nowhere when they are the output's file too (`> saida 2>&1`).
// Named /dev/stdout, the output is a second open of the same file, with an offset of its
// own: a message written to standard output would land at its start. Through a view of
// its folder, the output has another identity, and holds no byte yet when the read fails:
// the text still in the buffer is what makes it no empty look-alike.
TEST_F(Trocaletra, MessageNeverLandsOverTheTextWritten)
{
    if (const std::string motivo = sem_strace(); !motivo.empty())
        GTEST_SKIP() << motivo;
    const std::string texto = linhas_numeradas(std::size_t{1} << 20, " da carta.\n");
    cria("entrada", texto);
    struct Escrita {
        const char* comando;
        const char* saida;  // the output's word
        const char* padrao; // standard output's file
        int modo;
        const std::string& mensagem;
        bool erros_na_saida; // standard errors appended to the output's file too
    };
    std::vector<Escrita> casos = {
        {"CIFRA", "saida", "saida", anexa, ler_claro, false},
        {"DECIFRA", "saida", "saida", anexa, ler_cifrado, false},
        {"CIFRA", "saida", "saida", anexa, ler_claro, true},
    };
    if (!crlf) {
        casos.push_back({"CIFRA", "/dev/stdout", "saida", trunca, ler_claro, false});
        casos.push_back({"DECIFRA", "/dev/stdout", "saida", le_e_grava, ler_cifrado, false});
        casos.push_back({"DECIFRA", "/dev/stdout", "saida", le_e_grava, ler_cifrado, true});
        casos.push_back({"CIFRA", "A/saida", "vA/saida", le_e_grava, ler_claro, false});
        casos.push_back({"DECIFRA", "A/saida", "vA/saida", anexa, ler_cifrado, false});
        for (const char* d : {"A", "vA"})
            fs::create_directory(pasta / d);
        if (const std::string motivo = monta_bindfs("A", "vA"); !motivo.empty())
            GTEST_SKIP() << motivo;
    }
    const fs::path registro = raiz / "strace.log";
    for (const Escrita& c : casos) {
        SCOPED_TRACE(std::string(c.comando) + " entrada " + c.saida + ", standard output " + c.padrao + " (flags " +
                     std::to_string(c.modo) + ")" + (c.erros_na_saida ? ", standard errors too" : ""));
        cria(c.padrao, "");
        Partida partida = sob_strace({"-f", "-o", registro.string(), "-P", (pasta / "entrada").string(), "-e",
                                      "trace=read", "-e", "inject=read:error=EIO:when=2"});
        partida.saida = {c.padrao, c.modo};
        if (c.erros_na_saida)
            partida.erros = {c.padrao, anexa};
        const Execucao r = roda({c.comando, "entrada", c.saida}, partida);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.erros, c.erros_na_saida ? "" : gravado(c.mensagem));
        const long long lidos = lidos_no_registro(registro);
        ASSERT_GT(lidos, 0) << "nothing was read before the failure";
        ASSERT_LT(lidos, static_cast<long long>(texto.size())) << "the input was read in one go";
        const std::string parte = lido(texto.substr(0, static_cast<std::size_t>(lidos)));
        const bool cifra = c.comando == std::string("CIFRA");
        EXPECT_TRUE(mesmos_bytes(le(c.padrao), gravado(cifra ? cifra_modelo(parte) : decifra_modelo(parte))));
    }
}

// Each kind of message reaches standard output as a file, a pipe, a socket and a terminal,
// the ways people see it (`... 2>&1 | less`, a service's log, a terminal): the whole
// message, and nothing on standard errors. Under Wine, which draws its console on a
// terminal, the text shown. A close that fails is made by strace, which cannot reach
// Wine's. A name under a file (texto.txt/falta), or one too long for any file system,
// leads to no file, as one that is missing.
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
        {{"CIFRA", "texto.txt/falta", "novo.txt"}, abrir_claro, {}},
        {{"CIFRA", std::string(256, 'n'), "novo.txt"}, abrir_claro, {}},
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
        for (const Tipo tipo : {arquivo, cano, soquete, terminal}) {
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
