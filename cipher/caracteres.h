// What the filters do to one character, a byte of ISO 8859-1 / Windows-1252: the accent
// folding and the key's lookups, inline, so that each filter's loop compiles them in place.
#pragma once

#include "cifra.h"

/// An accented byte and the lower-case letter it folds to.
struct Dobra {
    unsigned char acentuada;
    char base;
};

// The accented Portuguese vowels and the cedilla, in ISO 8859-1 (Windows-1252 agrees here).
// Other accented letters (ä, ú, ñ, ...) are deliberately absent: they pass through unchanged.
// clang-format off
inline constexpr Dobra dobras[] = {
    {0xC0, 'a'}, {0xC1, 'a'}, {0xC2, 'a'}, {0xC3, 'a'}, {0xC7, 'c'},
    {0xC8, 'e'}, {0xC9, 'e'}, {0xCA, 'e'}, {0xCC, 'i'}, {0xCD, 'i'},
    {0xD3, 'o'}, {0xD4, 'o'}, {0xD5, 'o'},
    {0xE0, 'a'}, {0xE1, 'a'}, {0xE2, 'a'}, {0xE3, 'a'}, {0xE7, 'c'},
    {0xE8, 'e'}, {0xE9, 'e'}, {0xEA, 'e'}, {0xEC, 'i'}, {0xED, 'i'},
    {0xF3, 'o'}, {0xF4, 'o'}, {0xF5, 'o'},
};
// clang-format on

/// Each byte's folded form, indexed by the int that getc returns.
struct Tabela_acentos {
    unsigned char byte[256];
};

/// Builds tabela_acentos from dobras.
constexpr Tabela_acentos monta_tabela_acentos()
{
    Tabela_acentos t{};
    for (int c = 0; c < 256; ++c)
        t.byte[c] = static_cast<unsigned char>(c);
    for (const Dobra& d : dobras)
        t.byte[d.acentuada] = static_cast<unsigned char>(d.base);
    return t;
}

/// The folding of every byte.
inline constexpr Tabela_acentos tabela_acentos = monta_tabela_acentos();

/// Returns the lower-case base letter of a byte of the Latin-1 accent table, and every other byte unchanged.
inline int tira_acento(int c)
{
    return tabela_acentos.byte[static_cast<unsigned>(c)];
}

/// True for the 52 ASCII letters, whatever the locale: no byte 0x80-0xFF is one.
constexpr bool eh_letra(int c)
{
    return static_cast<unsigned>((c | 0x20) - 'a') < 26;
}

/// The lower-case form of an ASCII letter.
constexpr int minuscula(int letra)
{
    return letra | 0x20;
}

/// Returns the ciphertext byte of the plain byte `c`, folded first.
inline int cifra_caractere(int c)
{
    // A non-letter costs an index into the key too, at 'a': the mask m is all ones for a
    // letter and zero otherwise, so choosing between the substitute and the character is
    // arithmetic or a conditional move, not a branch that ordinary text makes hard to
    // predict. The letter's offset is unsigned, which one comparison tests and which
    // indexes with no widening.
    c = tira_acento(c);
    const unsigned i = static_cast<unsigned>(minuscula(c) - 'a');
    const unsigned m = -static_cast<unsigned>(i < 26);
    const int substituta = cifra_letra('a' + static_cast<int>(i & m));
    return c ^ ((c ^ substituta) & static_cast<int>(m));
}

/// Returns the plain byte of the ciphertext byte `c`, or sem_letra for an upper-case letter, which has none.
inline int decifra_caractere(int c)
{
    // The search runs for every character and its answer is chosen by a conditional move:
    // a branch on the letter test is one that text and random bytes alike mispredict. An
    // upper-case letter, which no entry enciphers to, gets the search's sem_letra. The
    // empty asm statement hides which of the two the answer is: gcc, seeing that a
    // non-letter's is never sem_letra, would otherwise branch on the letter test to spare
    // the caller's check of it.
    const int clara = decifra_letra(c);
    int resposta = eh_letra(c) ? clara : c;
    asm("" : "+r"(resposta));
    return resposta;
}
