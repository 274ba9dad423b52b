// End to end: every name reaches the file it names, and only that file.
#include "modelo.h"
#include "ponta_a_ponta.h"

namespace {

// Each name must reach its own file, as input and as output. A decoy beside it carries the
// name that Windows' ANSI code page makes of it, with its best-fit look-alikes: the decoy
// must stay as it was. Names the code page holds must work, and so must names it cannot.
TEST_F(Trocaletra, EveryNameReachesItsOwnFile)
{
    struct Nome {
        const char* nome;
        const char* isca; // what the ANSI conversion makes of it, when that is a file
    };
    // clang-format off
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
    // clang-format on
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
        esvazia_pasta();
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
        Partida pelo_lancador;
        pelo_lancador.pelo_lancador = true;
        const Execucao r = roda(c.palavras, pelo_lancador);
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
        desvio += parte;
        if (i == 2)
            desvio.append("/../").append(parte);
        desvio += "/";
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
    if (crlf) {
        // A path in the device form (\\.\C:\...) past the old limit is opened in that form.
        const std::string dispositivo = "\\\\.\\" + no_windows(fs::absolute(pasta / dentro / "x").parent_path()) + "\\";
        roda_bem({"CIFRA", dispositivo + "claro.txt", dispositivo + "pelo-dispositivo.txt"});
        EXPECT_EQ(le(dentro + "pelo-dispositivo.txt"), gravado("sgfut\n"));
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

} // namespace
