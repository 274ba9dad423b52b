// The substitution cipher: the key, the accent folding and the two file filters.
#pragma once

/// One entry of the key: a plain letter and the letter written for it in a ciphertext.
struct Par {
    char clara;
    char substituta;
};

/// The key: entry i enciphers the letter 'a' + i; the 26 substitutes are a-z, each once.
/// The letters of a QWERTY keyboard read row by row stand for a to z.
inline constexpr Par tabela_chave[26] = {
    {'a', 'q'}, {'b', 'w'}, {'c', 'e'}, {'d', 'r'}, {'e', 't'}, {'f', 'y'},
    {'g', 'u'}, {'h', 'i'}, {'i', 'o'}, {'j', 'p'}, {'k', 'a'}, {'l', 's'},
    {'m', 'd'}, {'n', 'f'}, {'o', 'g'}, {'p', 'h'}, {'q', 'j'}, {'r', 'k'},
    {'s', 'l'}, {'t', 'z'}, {'u', 'x'}, {'v', 'c'}, {'w', 'v'}, {'x', 'b'},
    {'y', 'n'}, {'z', 'm'},
};

/// What decifra_letra answers for a character that no entry enciphers to; no byte has this value.
constexpr int sem_letra = -1;

// The lookups run once a character, so they are defined here, where the filters' loop
// sees them, whatever the build's optimisation and with or without link-time optimisation.

/// Returns the substitute of the lower-case letter `letra`; any other argument is the caller's error.
inline int cifra_letra(int letra)
{
    return tabela_chave[letra - 'a'].substituta;
}

/// The plain letters of the entries `primeira` to `primeira + quantas - 1` whose substitute
/// is `byte`, merged; 0 when none is.
template <int primeira, int quantas>
inline char busca_na_chave(char byte)
{
    char clara = 0;
    // Kept a loop: a group of 16 or 8 entries is exactly one vector of bytes, which the
    // vectoriser compares at once, also at -O2, which takes only loops that leave no
    // remainder. gcc unrolls a short loop first at -O3, and then compares entry by entry.
#pragma GCC unroll 1
    for (int i = primeira; i < primeira + quantas; ++i)
        clara = static_cast<char>(clara | (tabela_chave[i].substituta == byte ? tabela_chave[i].clara : 0));
    return clara;
}

/// Returns the plain letter whose substitute is `c`, or sem_letra when there is none (upper case included).
inline int decifra_letra(int c)
{
    // Every entry is compared, and the plain letters of those that match are merged: with
    // a key that is a permutation exactly one entry matches a lower-case letter and none
    // any other character. With no exit at the match there is no branch to mispredict,
    // about once a letter; the 26 entries are compared as 16, 8 and 2.
    const char byte = static_cast<char>(c);
    const char clara = static_cast<char>(busca_na_chave<0, 16>(byte) | busca_na_chave<16, 8>(byte) |
                                         busca_na_chave<24, 2>(byte));
    return clara ? clara : sem_letra;
}

/// Returns the lower-case base letter of a byte of the Latin-1 accent table, and every other byte unchanged.
int tira_acento(int c);

/// Enciphers the file arq_claro into arq_cifrado and returns the status of closing the input (0 or -1).
/// Ends the process with a message and status 1 when a file cannot be opened, read or written,
/// when both paths name one file, or when that cannot be told; the file is then left as it was.
int cifra_arquivo(const char* arq_claro, const char* arq_cifrado);

/// Deciphers the file arq_cifrado into arq_claro and returns the status of closing the input (0 or -1).
/// Fails as cifra_arquivo does, with the messages of the opposite roles.
int decifra_arquivo(const char* arq_cifrado, const char* arq_claro);
