// The filters over text in UTF-8, UTF-16 and Windows-1252, as the web page runs them:
// held to the byte model, to Unicode's own normalization test, and to every block split.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "codificacoes.h"
#include "modelo.h"
#include "pulos.h"

using namespace std::string_literals;

namespace {

using Pontos = std::u32string;

// After a refusal, `saida` holds what the blocks before the refused one gave, and `lida` the
// encoding the converter reported at that moment. After a whole run, `status` equals the length of
// `saida`.
struct Resultado {
    std::ptrdiff_t status; ///< the bytes written in all, or what converte refused with
    std::string saida;
    Codificacao lida;
};

// The whole text through one converter, in blocks of `bloco` bytes; every block's output
// is checked to stay within what the caller was told to hold.
Resultado converte_tudo(bool cifrar, Codificacao codificacao, const std::string& texto, std::size_t bloco)
{
    // One converter serves the whole text: a character, or a letter and its marks, may be cut
    // between two blocks, and the second part must find the state the first one left.
    Conversor c;
    inicia_conversor(c, cifrar, codificacao);
    Resultado r{0, "", automatica};
    std::size_t pos = 0;
    // The body runs once even for an empty text, with n = 0 and `fim` true, so the converter is
    // still told that the text has ended. `bloco` must not be 0, or a text with bytes in it would
    // loop without end.
    do {
        const std::size_t n = std::min(bloco, texto.size() - pos);
        // The extra byte past the promised maximum is a sentinel, which must still hold 0xAA after
        // the call.
        std::vector<unsigned char> saida(saida_maxima(n) + 1, 0xAA);
        // Five bytes in blocks of 2 go as 2, 2 and 1, with `fim` true on the last call alone.
        const bool fim = pos + n == texto.size();
        const std::ptrdiff_t k =
            converte(c, reinterpret_cast<const unsigned char*>(texto.data()) + pos, n, saida.data(), fim);
        // A negative result is a refusal and not a length, so it has to leave before the casts to
        // size_t below.
        if (k < 0)
            return {k, r.saida, codificacao_lida(c)};
        EXPECT_LE(static_cast<std::size_t>(k), saida_maxima(n));
        EXPECT_EQ(saida.back(), 0xAA) << "a block wrote past what it may";
        r.saida.append(reinterpret_cast<const char*>(saida.data()), static_cast<std::size_t>(k));
        r.status += k;
        pos += n;
    } while (pos < texto.size());
    r.lida = codificacao_lida(c);
    return r;
}

// Encodes whatever it is given, by range, without refusing surrogates or values past U+10FFFF.
std::string utf8(const Pontos& p)
{
    std::string s;
    for (char32_t c : p) {
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            // U+00E7 gives 0xC0 | 3 = C3, then 0x80 | 0x27 = A7.
            s += static_cast<char>(0xC0 | c >> 6);
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            s += static_cast<char>(0xE0 | c >> 12);
            s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // U+1F600 gives F0 9F 98 80.
            s += static_cast<char>(0xF0 | c >> 18);
            s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            s += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return s;
}

// No byte order mark is added here: a caller that wants one puts U+FEFF at the head of `p`, where
// it becomes FF FE or FE FF according to `le`.
std::string utf16(const Pontos& p, bool le)
{
    std::string s;
    const auto unidade = [&](unsigned u) {
        s += static_cast<char>(le ? u & 0xFF : u >> 8);
        s += static_cast<char>(le ? u >> 8 : u & 0xFF);
    };
    for (char32_t c : p) {
        if (c >= 0x10000) {
            // A code point past U+FFFF takes two units: U+1F600 less 0x10000 is 0xF600, whose
            // upper bits (0x3D) give D83D and lower ten (0x200) give DE00.
            unidade(0xD800 + ((c - 0x10000) >> 10));
            unidade(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unidade(c);
        }
    }
    return s;
}

// What the filter makes of composed text: the byte model for each code point of Latin-1,
// every other code point unchanged.
Pontos modelo(bool cifrar, const Pontos& composto)
{
    Pontos s;
    for (char32_t c : composto) {
        // The model works on bytes, and cutting a larger code point to a char would change it:
        // U+0141 would pass for 0x41, the letter A.
        if (c >= 256) {
            s += c;
            continue;
        }
        const std::string b(1, static_cast<char>(c));
        // The result is appended in a loop because it may be empty, as when deciphering drops a
        // capital letter. Going through unsigned char keeps E7 from widening to FFFFFFE7 where
        // char is signed.
        for (char x : cifrar ? cifra_modelo(b) : decifra_modelo(b))
            s += static_cast<unsigned char>(x);
    }
    return s;
}

// Reads hexadecimal code points parted by spaces: "0044 0307" gives U+0044 and U+0307, and an
// empty string gives none.
Pontos pontos(const std::string& hex)
{
    Pontos p;
    std::size_t pos = 0;
    while (pos < hex.size()) {
        std::size_t fim = 0;
        p += static_cast<char32_t>(std::stoul(hex.substr(pos), &fim, 16));
        pos += fim;
        // Trailing spaces must be consumed here, or the next stoul would find no digits and throw.
        while (pos < hex.size() && hex[pos] == ' ')
            ++pos;
    }
    return p;
}

TEST(Codificacoes, EachEncodingGivesTheByteFiltersResultAndComesBackInItself)
{
    const Pontos texto = U"\uFEFFQuerida Conceição, ATÉ breve! 😀 Ελλάδα — “€” \u0081 Москва 🇧🇷 Ñ ü\n";
    struct Caso {
        Codificacao pedida;
        std::string bytes;
        Codificacao lida;
    };
    const Caso casos[] = {
        {utf_8, utf8(texto), utf_8},
        {automatica, utf8(texto), utf_8},
        {utf_16, utf16(texto, true), utf_16le},
        {automatica, utf16(texto, true), utf_16le},
        {automatica, utf16(texto, false), utf_16be},
        {utf_16, utf16(texto, false), utf_16be},
    };
    for (bool cifrar : {true, false}) {
        for (const Caso& caso : casos) {
            const Pontos esperado = modelo(cifrar, texto);
            const std::string bytes = caso.lida == utf_8 ? utf8(esperado) : utf16(esperado, caso.lida == utf_16le);
            const Resultado r = converte_tudo(cifrar, caso.pedida, caso.bytes, 1 << 20);
            EXPECT_EQ(r.saida, bytes) << "cifrar " << cifrar << ", asked " << caso.pedida;
            EXPECT_EQ(r.lida, caso.lida) << "cifrar " << cifrar << ", asked " << caso.pedida;
        }
    }
    // Windows-1252, asked or found, is the byte filters' own, every byte value.
    std::string todos;
    for (int b = 0; b < 256; ++b)
        todos += static_cast<char>(b);
    for (Codificacao pedida : {windows_1252, automatica}) {
        const Resultado r = converte_tudo(true, pedida, todos, 1 << 20);
        EXPECT_EQ(r.saida, cifra_modelo(todos));
        EXPECT_EQ(r.lida, windows_1252);
        EXPECT_EQ(converte_tudo(false, pedida, todos, 1 << 20).saida, decifra_modelo(todos));
    }
}

TEST(Codificacoes, AutomaticChoiceAndRefusals)
{
    struct Caso {
        const char* nome;
        Codificacao pedida;
        std::string bytes;
        std::ptrdiff_t status; ///< -1, -2, or the bytes written
        Codificacao lida;
    };
    const std::string latin1 = "A\xE7\xE3o\n";
    const Caso casos[] = {
        {"empty", automatica, "", 0, windows_1252},
        {"ASCII alone", automatica, "abc\n", 4, windows_1252},
        {"one byte", automatica, "a", 1, windows_1252},
        {"Latin-1 accents", automatica, latin1, 5, windows_1252},
        {"a lone high byte at the end", automatica, "abc\xC3", 4, windows_1252},
        {"UTF-8 then a Latin-1 byte", automatica, utf8(U"Ação ") + "\xE9", recomecar_em_windows_1252, utf_8},
        {"UTF-8 asked, Latin-1 given", utf_8, latin1, texto_invalido, utf_8},
        {"UTF-8 cut short", utf_8, "a\xE2\x82", texto_invalido, utf_8},
        {"an overlong form", utf_8, "\xC0\x80", texto_invalido, utf_8},
        {"a surrogate in UTF-8", utf_8, "\xED\xA0\x80", texto_invalido, utf_8},
        {"past U+10FFFF", utf_8, "\xF4\x90\x80\x80", texto_invalido, utf_8},
        {"UTF-16 of odd length", utf_16,
         "\xFF\xFE"
         "a\x00"
         "b"s,
         texto_invalido, utf_16le},
        {"a lone low surrogate", automatica, "\xFF\xFE\x00\xDC"s, texto_invalido, utf_16le},
        {"a high surrogate alone", automatica,
         "\xFE\xFF\xD8\x00\x00"
         "a"s,
         texto_invalido, utf_16be},
        {"a high surrogate at the end", utf_16, "\xFF\xFE\x00\xD8"s, texto_invalido, utf_16le},
        {"led by F5, past U+10FFFF", utf_8, "\xF5\x80\x80\x80", texto_invalido, utf_8},
        {"an overlong form of three bytes", utf_8, "\xE0\x80\x80", texto_invalido, utf_8},
        {"an overlong form of four bytes", utf_8, "\xF0\x8F\xBF\xBF", texto_invalido, utf_8},
        {"a stray continuation byte after ASCII", utf_8, "abc\x80", texto_invalido, utf_8},
        {"two low surrogates", utf_16, "\xFF\xFE\x00\xDC\x00\xDC"s, texto_invalido, utf_16le},
        {"FE second is no mark", automatica,
         "x\xFE"
         "abc",
         5, windows_1252},
        {"FF second is no mark", automatica,
         "x\xFF"
         "abc",
         5, windows_1252},
        {"a high surrogate before U+E000", utf_16, "\xFF\xFE\x00\xD8\x00\xE0"s, texto_invalido, utf_16le},
        {"a NUL that ends ASCII", utf_8, "ab\0"s, 3, utf_8},
        {"Latin-1 after a two-byte start", automatica, "ab\xC3(cd", 6, windows_1252},
        {"Latin-1 after a three-byte start and one more", automatica, "ab\xE3\x82(cd", 7, windows_1252},
    };
    for (const Caso& caso : casos) {
        for (std::size_t bloco : {std::size_t{1}, std::size_t{1} << 20}) {
            const Resultado r = converte_tudo(true, caso.pedida, caso.bytes, bloco);
            EXPECT_EQ(r.status, caso.status) << caso.nome << ", blocks of " << bloco;
            EXPECT_EQ(r.lida, caso.lida) << caso.nome << ", blocks of " << bloco;
        }
    }
    EXPECT_EQ(converte_tudo(true, automatica, latin1, 2).saida, cifra_modelo(latin1));
}

// The code points either side of each boundary of UTF-8's lengths and of UTF-16's
// surrogates, between two letters, each way, in every encoding and every block split.
TEST(Codificacoes, EveryLengthBoundaryBothWays)
{
    const char32_t limites[] = {0x7F,   0x80,    0x7FF,   0x800,   0xD7FF,  0xE000,   0xFFFD,
                                0xFFFF, 0x10000, 0x3FFFF, 0x40000, 0xFFFFF, 0x100000, 0x10FFFF};
    for (const char32_t ponto : limites)
        for (const bool cifrar : {true, false}) {
            const Pontos texto = Pontos(U"x") + ponto + U"y";
            const Pontos esperado = modelo(cifrar, texto);
            const struct {
                Codificacao pedida;
                std::string entrada, saida;
            } formas[] = {
                {utf_8, utf8(texto), utf8(esperado)},
                {utf_16, utf16(U"\uFEFF" + texto, true), utf16(U"\uFEFF" + esperado, true)},
                {automatica, utf16(U"\uFEFF" + texto, false), utf16(U"\uFEFF" + esperado, false)},
            };
            for (const auto& f : formas)
                for (std::size_t bloco : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 20}) {
                    const Resultado r = converte_tudo(cifrar, f.pedida, f.entrada, bloco);
                    EXPECT_EQ(r.saida, f.saida)
                        << "U+" << std::hex << static_cast<unsigned long>(ponto) << std::dec << ", asked " << f.pedida
                        << ", cifrar " << cifrar << ", blocks of " << bloco;
                }
        }
}

TEST(Codificacoes, EveryBlockSplitGivesTheSameBytes)
{
    // Decomposed accents, a run of marks, characters of four bytes, Hangul made of jamo.
    const Pontos texto = U"Ac\u0327a\u0303o a\u0301\u0323 \U0001F600 \u1100\u1161\u11A8 e\u0301\u0301\u0301 🇧🇷\n";
    const std::string formas[] = {utf8(texto), utf16(U"\uFEFF" + texto, true), utf16(U"\uFEFF" + texto, false)};
    for (const std::string& bytes : formas) {
        const std::string inteiro = converte_tudo(true, automatica, bytes, 1 << 20).saida;
        // Stops short of the full size, since one block of everything is already the reference in
        // `inteiro`.
        for (std::size_t bloco = 1; bloco < bytes.size(); ++bloco)
            EXPECT_EQ(converte_tudo(true, automatica, bytes, bloco).saida, inteiro) << "blocks of " << bloco;
    }
    // The loop compares the converter with itself; this ties it to a known result. Each mark
    // composes with its letter first, then the accents fold, so a, c, a, o encipher to q, e, q, g
    // with no mark left over.
    EXPECT_EQ(converte_tudo(true, utf_8, utf8(U"A\u0301c\u0327a\u0303o"), 1).saida, "qeqg");
}

// À before a mark that sorts before its grave (U+0323, class 220) is taken apart, the
// marks put in order, and put together again: Ạ with its grave, which no Latin-1 byte is.
// A run of marks is cut at 32 code points, as the stream-safe form cuts it: a mark
// after the cut is not put in order with those before it.
TEST(Codificacoes, MarksInCanonicalOrderWithinTheCut)
{
    EXPECT_EQ(converte_tudo(true, utf_8, utf8(U"\u00C0\u0323"), 1 << 20).saida, utf8(U"\u1EA0\u0300"));
    const Pontos agudos(31, U'\u0301');
    EXPECT_EQ(converte_tudo(false, utf_8, utf8(U"a" + agudos + U"\u0323"), 1 << 20).saida,
              utf8(U"\u00E1" + Pontos(30, U'\u0301') + U"\u0323"));
}

// Hangul syllables compose by rule: a leading and a vowel jamo, then a trailing one, each
// within its range, and nothing past either end of one.
TEST(Codificacoes, HangulComposesToTheEndsOfItsRangesAndNoFurther)
{
    struct Caso {
        Pontos jamos;
        Pontos composto;
    };
    const Caso casos[] = {
        {U"\u1100\u1161", U"\uAC00"},
        {U"\u1112\u1175", U"\uD788"},
        {U"\u1112\u1175\u11C2", U"\uD7A3"},
        {U"\u1100\u1161\u11A8", U"\uAC01"},
        {U"\u1113\u1161", U"\u1113\u1161"},
        {U"\u10FF\u1161", U"\u10FF\u1161"},
        {U"\u1100\u1176", U"\u1100\u1176"},
        {U"\u1100\u1160", U"\u1100\u1160"},
        {U"\u1100\u1161\u11C3", U"\uAC00\u11C3"},
        {U"\u1100\u1161\u11A7", U"\uAC00\u11A7"},
        {U"\uAC01\u11A8", U"\uAC01\u11A8"},
        {U"\uD7A3\u11A8", U"\uD7A3\u11A8"},
        {U"\uD7A4\u11A8", U"\uD7A4\u11A8"},
    };
    for (std::size_t i = 0; i < std::size(casos); ++i)
        EXPECT_EQ(converte_tudo(true, utf_8, utf8(casos[i].jamos), 1 << 20).saida, utf8(casos[i].composto))
            << "row " << i;
}

TEST(Codificacoes, AnyRunOfMarksPassesWhole)
{
    Pontos marcas(1000, U'\u0301');
    // The marks take two bytes each, so blocks of 7 cut many of them in half.
    const Resultado r = converte_tudo(false, utf_8, utf8(U"a" + marcas + U"b"), 7);
    // The first mark composes with the a into U+00E1; the other 999 have nothing to compose with
    // and must all pass.
    Pontos esperado = U"\u00E1" + Pontos(999, U'\u0301') + U"b";
    EXPECT_EQ(r.saida.size(), utf8(modelo(false, esperado)).size());
    EXPECT_EQ(r.saida.substr(0, 2), "\xC3\xA1");
}

// The starters that are another character by another name (canonical singletons: the
// Kelvin sign, U+F900), from Unicode's own data as Debian's unicode-data installs it;
// empty where it is missing.
std::vector<std::uint32_t> singletons()
{
    std::vector<std::uint32_t> s;
    std::FILE* f = std::fopen("/usr/share/unicode/UnicodeData.txt", "r");
    if (!f)
        return s;
    char linha[512];
    while (std::fgets(linha, sizeof linha, f)) {
        std::vector<std::string> campos;
        std::string l = linha;
        for (std::size_t fim; campos.size() < 6 && (fim = l.find(';')) != std::string::npos; l = l.substr(fim + 1))
            campos.push_back(l.substr(0, fim));
        if (campos.size() == 6 && campos[3] == "0" && !campos[5].empty() && campos[5][0] != '<' &&
            campos[5].find(' ') == std::string::npos)
            s.push_back(static_cast<std::uint32_t>(std::stoul(campos[0], nullptr, 16)));
    }
    static_cast<void>(std::fclose(f));
    return s;
}

bool tem_singleton(const Pontos& texto, const std::vector<std::uint32_t>& s)
{
    return std::any_of(texto.begin(), texto.end(), [&](char32_t p) {
        return std::binary_search(s.begin(), s.end(), static_cast<std::uint32_t>(p));
    });
}

// Each one passes as it is, alone, after a letter and before a mark: composing joins
// letters and their marks and changes nothing else.
TEST(Codificacoes, CharactersByAnotherNameStayAsTheyAre)
{
    const std::vector<std::uint32_t> s = singletons();
    if (s.empty())
        GTEST_SKIP() << falta("/usr/share/unicode/UnicodeData.txt") << " is missing (Debian's unicode-data)";
    EXPECT_GT(s.size(), 1000u);
    for (const std::uint32_t p : s) {
        const Pontos fonte = U"a" + Pontos(1, static_cast<char32_t>(p)) + U"\u0301b";
        const Pontos esperado = modelo(true, fonte);
        EXPECT_EQ(converte_tudo(true, utf_8, utf8(fonte), 1).saida, utf8(esperado)) << std::hex << p;
        EXPECT_EQ(converte_tudo(true, utf_16, utf16(U"\uFEFF" + fonte, true), 3).saida,
                  utf16(U"\uFEFF" + esperado, true))
            << std::hex << p;
    }
    // A mark by another name is the mark: it still composes with its letter.
    EXPECT_EQ(converte_tudo(false, utf_8, "A\xCD\x80", 1).saida, converte_tudo(false, utf_8, "\xC3\x80", 1).saida);
}

// Unicode's own test of the normal forms, as Debian's unicode-data installs it: each
// line's source and its NFC form, and the forms that NFC leaves alone, come out as the
// NFC form through the filter, in UTF-8 and UTF-16, in blocks of one byte and of all;
// but for the lines that hold a character by another name, which stays as it is.
TEST(Codificacoes, ComposedAsUnicodesNormalizationTestSays)
{
    const char* arquivo = "/usr/share/unicode/NormalizationTest.txt.bz2";
    std::FILE* f = std::fopen(arquivo, "rb");
    if (!f)
        GTEST_SKIP() << falta(arquivo) << " is missing (Debian's unicode-data)";
    static_cast<void>(std::fclose(f));
    const std::vector<std::uint32_t> s = singletons();
    if (s.empty())
        GTEST_SKIP() << falta("/usr/share/unicode/UnicodeData.txt") << " is missing (Debian's unicode-data)";
    // NOLINTNEXTLINE(cert-env33-c): the shell is given only the case's own file name
    std::FILE* texto = popen((std::string("bzcat ") + arquivo).c_str(), "r");
    ASSERT_NE(texto, nullptr);
    char linha[4096];
    int casos = 0, falhas = 0;
    while (std::fgets(linha, sizeof linha, texto) && falhas < 20) {
        if (linha[0] == '#' || linha[0] == '@' || linha[0] == '\n')
            continue;
        std::vector<Pontos> colunas;
        std::string l = linha;
        for (int k = 0; k < 5; ++k) {
            const std::size_t fim = l.find(';');
            colunas.push_back(pontos(l.substr(0, fim)));
            l = l.substr(fim + 1);
        }
        const std::pair<int, int> pares[] = {{0, 1}, {1, 1}, {2, 1}, {3, 3}, {4, 3}};
        for (auto [de, para] : pares) {
            const Pontos esperado = modelo(true, colunas[static_cast<std::size_t>(para)]);
            const Pontos& fonte = colunas[static_cast<std::size_t>(de)];
            if (tem_singleton(fonte, s))
                continue;
            const std::string obtidos[] = {
                converte_tudo(true, utf_8, utf8(fonte), 1 << 20).saida,
                converte_tudo(true, utf_8, utf8(fonte), 1).saida,
                converte_tudo(true, utf_16, utf16(U"\uFEFF" + fonte, false), 3).saida,
            };
            const std::string esperados[] = {utf8(esperado), utf8(esperado), utf16(U"\uFEFF" + esperado, false)};
            for (int k = 0; k < 3; ++k) {
                if (obtidos[k] != esperados[k]) {
                    ++falhas;
                    ADD_FAILURE() << "line " << linha << "column " << de + 1 << ", form " << k;
                }
            }
            ++casos;
        }
    }
    pclose(texto);
    EXPECT_GT(casos, 85000);
}

} // namespace
