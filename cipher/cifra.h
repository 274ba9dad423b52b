// The substitution cipher: the key, the accent folding and the two file filters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

/// One entry of the key: a plain letter and the letter written for it in a ciphertext.
struct Par {
    char clara;
    char substituta;
};

/// The key: entry i enciphers 'a' + i; the substitutes, a-z each once, are a QWERTY keyboard's rows.
// clang-format off
inline constexpr Par tabela_chave[26] = {
    {'a', 'q'}, {'b', 'w'}, {'c', 'e'}, {'d', 'r'}, {'e', 't'}, {'f', 'y'},
    {'g', 'u'}, {'h', 'i'}, {'i', 'o'}, {'j', 'p'}, {'k', 'a'}, {'l', 's'},
    {'m', 'd'}, {'n', 'f'}, {'o', 'g'}, {'p', 'h'}, {'q', 'j'}, {'r', 'k'},
    {'s', 'l'}, {'t', 'z'}, {'u', 'x'}, {'v', 'c'}, {'w', 'v'}, {'x', 'b'},
    {'y', 'n'}, {'z', 'm'},
};
// clang-format on

/// What decifra_letra answers for a character that no entry enciphers to; no byte has this value.
constexpr int sem_letra = -1;

// The lookups run once a character, so they are defined here, where the filters' loop
// sees them, whatever the build's optimisation and with or without link-time optimisation.

/// Returns the substitute of the lower-case letter `letra`; any other argument is the caller's error.
inline int cifra_letra(int letra)
{
    return tabela_chave[static_cast<unsigned>(letra - 'a')].substituta;
}

/// Sixteen bytes at once, and the same sixteen as two 64-bit words: GNU vectors (SIMD where there is SIMD).
typedef unsigned char Bytes16 __attribute__((vector_size(16)));
typedef std::uint64_t Palavras2 __attribute__((vector_size(16)));

/// The substitute and the plain letter of entry i, for i from 0 to 31: zero, no letter, past entry 25.
constexpr unsigned char substituta_de(int i)
{
    return i < 26 ? static_cast<unsigned char>(tabela_chave[i].substituta) : 0;
}
constexpr unsigned char clara_de(int i)
{
    return i < 26 ? static_cast<unsigned char>(tabela_chave[i].clara) : 0;
}

/// The entries of the key sixteen at a time, in entry order: their substitutes and plain letters.
struct Chave16 {
    Bytes16 substitutas[2], claras[2];
};

template <int... i>
constexpr Chave16 monta_chave16(std::integer_sequence<int, i...> /*indices*/)
{
    return {{Bytes16{substituta_de(i)...}, Bytes16{substituta_de(16 + i)...}},
            {Bytes16{clara_de(i)...}, Bytes16{clara_de(16 + i)...}}};
}

inline constexpr Chave16 chave16 = monta_chave16(std::make_integer_sequence<int, 16>());

/// The plain letter of entry i, for i from 0 to 31: sem_letra past entry 25.
constexpr signed char clara_ou_nada(int i)
{
    return i < 26 ? static_cast<signed char>(tabela_chave[i].clara) : static_cast<signed char>(sem_letra);
}

template <int... i>
constexpr std::array<signed char, 32> monta_claras32(std::integer_sequence<int, i...> /*indices*/)
{
    return {clara_ou_nada(i)...};
}

/// The plain letters of entries 0 to 31, sem_letra past the key.
inline constexpr std::array<signed char, 32> claras32 = monta_claras32(std::make_integer_sequence<int, 32>());

/// Returns the plain letter whose substitute is `c`, or sem_letra when there is none (upper case included).
inline int decifra_letra(int c)
{
    // It must give what the linear search over the key in entry order gives: the plain
    // letter of the first entry whose substitute is c, or sem_letra. Each entry's
    // substitute is compared with c, sixteen at a time; no branch, whatever the letter,
    // and none for the answer either: the search costs the same for all
    // (doc/desempenho.md).
    const Bytes16 procurado = Bytes16{} + static_cast<unsigned char>(c);
    const Bytes16 iguais[2] = {reinterpret_cast<Bytes16>(chave16.substitutas[0] == procurado),
                               reinterpret_cast<Bytes16>(chave16.substitutas[1] == procurado)};
#ifdef __SSE2__
    // Where one instruction gathers the comparisons into bits, entry i at bit i: the
    // lowest bit set is the first entry that matches, and bit 31, always set, is past
    // the key, where the answer is sem_letra.
    const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(iguais[0]))) |
                          static_cast<unsigned>(_mm_movemask_epi8(reinterpret_cast<__m128i>(iguais[1]))) << 16 |
                          1U << 31;
    return claras32[static_cast<std::size_t>(__builtin_ctz(bits))];
#else
    // Elsewhere the plain letters of the entries that match are kept: with a key that is
    // a permutation, exactly one for a lower-case letter, none for any other character.
    // Of the sixteen bytes, then, at most one is not zero, and multiplied by
    // 0x0101010101010101 it is the sum that the product's top byte holds.
    const Bytes16 achadas = (chave16.claras[0] & iguais[0]) | (chave16.claras[1] & iguais[1]);
    const Palavras2 palavras = reinterpret_cast<Palavras2>(achadas);
    const int clara = static_cast<int>(((palavras[0] | palavras[1]) * 0x0101010101010101) >> 56);
    static_assert(sem_letra == -1, "sem_letra is all ones");
    return clara | -static_cast<int>(clara == 0);
#endif
}

/// Enciphers arq_claro into arq_cifrado; returns the input's close status, or ends the process with status 1.
int cifra_arquivo(const char* arq_claro, const char* arq_cifrado);

/// Deciphers arq_cifrado into arq_claro; returns and fails as cifra_arquivo does.
int decifra_arquivo(const char* arq_cifrado, const char* arq_claro);

/// Where the usage text may go: standard output, then standard errors, unless it may be a file a word names; or null.
std::FILE* fluxo_do_uso(int argc, char* const palavras[]);
