// The fingerprint the web page compares a file's bytes by: the same for any split of a
// content, different for any change of a byte, of the length, or of the order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>

#include "impressao.h"

namespace {

std::uint64_t de(const std::string& texto, std::size_t bloco)
{
    Impressao p;
    inicia_impressao(p);
    const auto* b = reinterpret_cast<const unsigned char*>(texto.data());
    for (std::size_t pos = 0; pos < texto.size(); pos += bloco)
        acrescenta(p, b + pos, std::min(bloco, texto.size() - pos));
    return resumo(p);
}

std::string texto_de(std::size_t n)
{
    const std::string linha = "Querida Concei\xe7\xe3o, at\xe9 breve!\n";
    std::string t;
    while (t.size() < n)
        t += linha;
    return t.substr(0, n);
}

TEST(Impressao, EverySplitGivesTheSameFingerprint)
{
    const std::string t = texto_de(1000);
    const std::uint64_t inteiro = de(t, t.size());
    for (std::size_t bloco = 1; bloco <= 100; ++bloco)
        EXPECT_EQ(de(t, bloco), inteiro) << "blocks of " << bloco;
}

TEST(Impressao, EveryChangeOfAByteTheLengthOrTheOrderDiffers)
{
    // A shorter file read back padded with zeros, as a browser may give it, is one of them.
    const std::string t = texto_de(100);
    std::set<std::uint64_t> vistos{de(t, 7)};
    for (std::size_t i = 0; i < t.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::string outro = t;
            outro[i] = static_cast<char>(outro[i] ^ (1 << bit));
            EXPECT_TRUE(vistos.insert(de(outro, 7)).second) << "byte " << i << " bit " << bit;
        }
    for (std::size_t n = 0; n <= 70; ++n) {
        EXPECT_TRUE(vistos.insert(de(std::string(n, '\0'), 5)).second) << n << " zeros";
        EXPECT_TRUE(vistos.insert(de(t.substr(0, n) + std::string(100 - n, '\0'), 9)).second) << n;
    }
    EXPECT_TRUE(vistos.insert(de(t.substr(50) + t.substr(0, 50), 11)).second);
}

} // namespace
