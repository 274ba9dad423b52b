// End to end: the command line, and the two filters' bytes.
#include <iterator>

#include "modelo.h"
#include "ponta_a_ponta.h"

namespace {

// Each row breaks the one accepted form: exactly three words, the first spelled CIFRA or DECIFRA
// in capitals. Some have too few or too many words; the others have three, but a first word in
// another case, a letter short or long, misspelled, or with a space at one end.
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
        // Rows that name saida.txt would leave it here if the output were opened before the words
        // were checked.
        EXPECT_EQ(nomes(), std::set<std::string>{"claro.txt"});
        EXPECT_EQ(le("claro.txt"), "Texto claro.\n");
    }
}

TEST_F(Trocaletra, FiltersSubstituteLettersAndPassEverythingElse)
{
    // CIFRA folds case and some accents before it substitutes: in A\xE7\xE3o, \xE7 counts as c and
    // \xE3 as a, giving qeqg. DECIFRA folds nothing: \xE7 passes as it is, and capitals are
    // dropped, so "QWE qwe Qq" leaves " abc a".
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
    for (std::size_t i = 0; i < std::size(casos); ++i)
        confere(casos[i], gravado(casos[i].esperado), i);
}

TEST_F(Trocaletra, EveryByteValueEnciphersAndDeciphersByTheRules)
{
    const std::string bytes = todos_os_bytes();
    cria("bytes", bytes);
    roda_bem({"CIFRA", "bytes", "cifrado"});
    EXPECT_EQ(le("cifrado"), gravado(cifra_modelo(lido(bytes))));
    // This run takes the raw bytes, not the first run's output, so that DECIFRA also meets the
    // capitals and accented letters that CIFRA would have folded away.
    roda_bem({"DECIFRA", "bytes", "decifrado"});
    EXPECT_EQ(le("decifrado"), gravado(decifra_modelo(lido(bytes))));
}

// Enciphering loses case and folded accents, so the round trip is held to the folded letter, not
// to the letter itself: A\xE7\xE3o comes back as acao.
TEST_F(Trocaletra, SampleLetterComesBackInLowerCaseWithoutFoldedAccents)
{
    const std::string carta = conteudo(fs::path(EXEMPLOS) / "carta.txt");
    // Without such bytes in the sample, the checks below could pass with no accent ever folded.
    ASSERT_NE(carta.find("\xE7\xE3o"), std::string::npos) << "the sample should hold Latin-1 accents";
    cria("carta.txt", carta);
    roda_bem({"CIFRA", "carta.txt", "carta.cif"});
    const std::string cifrado = le("carta.cif");
    EXPECT_EQ(cifrado, gravado(cifra_modelo(lido(carta))));
    // The ciphertext must already be its own fold. A capital left in it would be lost on the way
    // back, since DECIFRA drops capitals.
    for (char byte : lido(cifrado)) {
        const unsigned char b = static_cast<unsigned char>(byte);
        EXPECT_FALSE(maiuscula_modelo(b)) << "byte " << int(b);
        EXPECT_EQ(dobra_modelo(b), b) << "byte " << int(b);
    }
    roda_bem({"DECIFRA", "carta.cif", "carta.dec"});
    EXPECT_EQ(le("carta.dec"), gravado(dobrado_modelo(lido(carta))));
}

// The page writes a letter that came in UTF-8 back in UTF-8: the console program's
// ciphertext, each Latin-1 character in UTF-8's two bytes, its lines as they came. Taken
// to the console program, that deciphers to the page's own plaintext: the letters
// deciphered, every other byte as it was (on Windows, its lines in CR LF).
TEST_F(Trocaletra, PagesUtf8CiphertextDeciphersToThePagesPlaintext)
{
    const auto utf8 = [](std::string_view latin1) {
        std::string s;
        for (char byte : latin1) {
            // Where char is signed, \xE7 is negative: compared as it stands, it would pass for
            // ASCII and go out as one byte.
            const unsigned char b = static_cast<unsigned char>(byte);
            if (b < 0x80) {
                s += byte;
            } else {
                // 0xE7 becomes C3 A7: its top two bits go into the first byte, its low six into
                // the second. Two bytes are enough for every value up to 0xFF.
                s += static_cast<char>(0xC0 | (b >> 6));
                s += static_cast<char>(0x80 | (b & 0x3F));
            }
        }
        return s;
    };
    const std::string carta = conteudo(fs::path(EXEMPLOS) / "carta.txt");
    // A byte that CIFRA leaves alone, such as 0xFA, reaches the program as C3 BA, and DECIFRA must
    // pass both halves unchanged.
    cria("carta.cif", utf8(cifra_modelo(carta)));
    roda_bem({"DECIFRA", "carta.cif", "carta.dec"});
    EXPECT_TRUE(mesmos_bytes(le("carta.dec"), gravado(utf8(dobrado_modelo(carta)))));
}

TEST_F(Trocaletra, ExistingOutputIsEmptiedFirst)
{
    for (const char* comando : {"CIFRA", "DECIFRA"}) {
        SCOPED_TRACE(comando);
        // The old text is far longer than either result, so any of it left behind would show. With
        // an empty input there is nothing to write over it: opening the output has to empty it.
        cria("saida", std::string(10000, 'x'));
        cria("vazio", "");
        roda_bem({comando, "vazio", "saida"});
        EXPECT_EQ(le("saida"), "");
        cria("saida", std::string(10000, 'x'));
        cria("curto", "w");
        roda_bem({comando, "curto", "saida"});
        // The std::string makes this compare the text, not two pointers. The single w enciphers to
        // v and deciphers to b.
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

TEST_F(Trocaletra, PathsAreTakenLiterally)
{
    cria("minha carta.txt", "abc");
    roda_bem({"CIFRA", "minha carta.txt", "-cifrada com espaco"});
    EXPECT_EQ(le("-cifrada com espaco"), "qwe");
    // The name with a leading dash is now the input, so both positions are tried with names that
    // look like options.
    roda_bem({"DECIFRA", "-cifrada com espaco", "--de volta"});
    EXPECT_EQ(le("--de volta"), "abc");
}

TEST_F(Trocaletra, WildcardsAreNotExpanded)
{
    cria("a.txt", "a");
    cria("b.txt", "b");
    const Execucao r = roda({"CIFRA", "*.txt", "?.cif"});
    EXPECT_EQ(r.status, 1);
    // The message tells the cases apart, as status 1 also goes with the usage text: *.txt expanded
    // to a.txt and b.txt would make four words and bring that text instead.
    EXPECT_EQ(r.saida, gravado(abrir_claro));
    EXPECT_EQ(nomes(), (std::set<std::string>{"a.txt", "b.txt"}));
}

TEST_F(Trocaletra, FileNamedByAWildcardIsThatFile)
{
    if (crlf)
        GTEST_SKIP() << "Windows file names cannot hold * or ?";
    // This file is the decoy: either pattern, if expanded, would match it.
    cria("a", "a");
    cria("*", "abc");
    roda_bem({"CIFRA", "*", "?"});
    EXPECT_EQ(le("?"), "qwe");
    EXPECT_EQ(nomes(), (std::set<std::string>{"a", "*", "?"}));
}

} // namespace
