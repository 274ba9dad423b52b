// End to end: the bytes of both files where text files end their lines in CR LF.
#include <iterator>

#include "ponta_a_ponta.h"

namespace {

// Bytes on disk in and out, where text files end their lines in CR LF.
TEST_F(Trocaletra, CrLfTextRulesHoldForBothFiles)
{
    if (!crlf)
        GTEST_SKIP() << "text mode changes no bytes here";
    // clang-format off
    const Caso casos[] = {
        {"CIFRA", "ab\x1A" "cd\n", "qw"},
        {"CIFRA", "\x1A" "abc", ""},
        {"CIFRA", "a\rb\r\n\rc\r", "qw\r\ne"},
        {"CIFRA", "\r", ""},
        {"CIFRA", "a\r\x1A" "b", "q"},
        {"CIFRA", "a\r\r\nb", "q\r\nw"},
        {"CIFRA", "a\r\r\r\rb\r\r", "qw"},
        {"DECIFRA", "\r\r\r\n\r\r", "\r\n"},
        {"CIFRA", "Linha\nlinha\n\n", "sofiq\r\nsofiq\r\n\r\n"},
        {"CIFRA", "Linha\r\nlinha\r\n", "sofiq\r\nsofiq\r\n"},
        {"DECIFRA", "sofiq\r\nsofiq\r\n", "linha\r\nlinha\r\n"},
        {"DECIFRA", "qw\n\x1A" "er\n", "ab\r\n"},
        {"DECIFRA", "q\rw\r", "ab"},
    };
    // clang-format on
    for (std::size_t i = 0; i < std::size(casos); ++i)
        confere(casos[i], casos[i].esperado, i);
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

} // namespace
