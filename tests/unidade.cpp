// The key's invariants and the accent folding, checked over every byte value.
#include <gtest/gtest.h>

#include <set>

#include "caracteres.h"
#include "cifra.h"
#include "modelo.h"
#include "pulos.h"

namespace {

// A plain range test gives the same answer in every locale, which islower does not promise.
bool minuscula(int c)
{
    return c >= 'a' && c <= 'z';
}

TEST(Chave, EntriesStandInAlphabeticalOrderAndSubstitutesArePermutation)
{
    std::set<int> substitutas;
    for (int i = 0; i < 26; ++i) {
        EXPECT_EQ(tabela_chave[i].clara, 'a' + i);
        EXPECT_TRUE(minuscula(tabela_chave[i].substituta)) << "entry " << i;
        substitutas.insert(tabela_chave[i].substituta);
    }
    // A repeated substitute would leave fewer than 26 members; with the range check above, 26
    // means each letter appears exactly once.
    EXPECT_EQ(substitutas.size(), 26u);
}

TEST(Chave, NoLetterStandsForItselfAndKeyIsNoRotation)
{
    for (int i = 0; i < 26; ++i)
        EXPECT_NE(tabela_chave[i].substituta, tabela_chave[i].clara) << "entry " << i;
    // The shift that entry 0 implies: if 'd' stood for 'a', passo would be 3, and a rotation would
    // then give 'c' for 'z', as (25 + 3) % 26 is 2.
    const int passo = (tabela_chave[0].substituta - 'a' + 26) % 26;
    int iguais = 0;
    for (int i = 0; i < 26; ++i)
        iguais += tabela_chave[i].substituta == 'a' + (i + passo) % 26;
    // Entry 0 matches by construction, so only a full 26 shows a rotation.
    EXPECT_LT(iguais, 26);
}

TEST(Chave, BothRoundTripsGiveTheLetterBack)
{
    for (int x = 'a'; x <= 'z'; ++x) {
        EXPECT_EQ(cifra_letra(x), tabela_chave[x - 'a'].substituta);
        EXPECT_EQ(decifra_letra(cifra_letra(x)), x) << char(x);
        const int clara = decifra_letra(x);
        // Fatal, so that cifra_letra below is only given a letter.
        ASSERT_TRUE(minuscula(clara)) << char(x);
        EXPECT_EQ(cifra_letra(clara), x) << char(x);
    }
}

TEST(Chave, OnlyLowerCaseLettersDecipherToALetter)
{
    for (int c = 0; c < 256; ++c) {
        if (!minuscula(c)) {
            EXPECT_EQ(decifra_letra(c), sem_letra) << "byte " << c;
        }
    }
}

TEST(Acentos, EveryByteFoldsAsTheTableSays)
{
    int esperado[256];
    for (int c = 0; c < 256; ++c)
        esperado[c] = c;
    int dobrados = 0;
    // Each group's last byte is what the bytes before it fold to; writing i + 1 keeps an empty
    // group from wrapping around.
    for (std::string_view g : grupos_acentos)
        for (size_t i = 0; i + 1 < g.size(); ++i, ++dobrados)
            esperado[static_cast<unsigned char>(g[i])] = static_cast<unsigned char>(g.back());
    ASSERT_EQ(dobrados, 26);
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(tira_acento(c), esperado[c]) << "byte " << c;
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // The listener list takes ownership and deletes the object.
    testing::UnitTest::GetInstance()->listeners().Append(new FaltaFalhaSobCi);
    return RUN_ALL_TESTS();
}
