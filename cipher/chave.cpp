// The key of the cipher and its two lookups.
#include "cifra.h"

// The letters of a QWERTY keyboard read row by row stand for a to z.
constexpr Par tabela_chave[26] = {
    {'a', 'q'}, {'b', 'w'}, {'c', 'e'}, {'d', 'r'}, {'e', 't'}, {'f', 'y'},
    {'g', 'u'}, {'h', 'i'}, {'i', 'o'}, {'j', 'p'}, {'k', 'a'}, {'l', 's'},
    {'m', 'd'}, {'n', 'f'}, {'o', 'g'}, {'p', 'h'}, {'q', 'j'}, {'r', 'k'},
    {'s', 'l'}, {'t', 'z'}, {'u', 'x'}, {'v', 'c'}, {'w', 'v'}, {'x', 'b'},
    {'y', 'n'}, {'z', 'm'},
};

int cifra_letra(int letra)
{
    return tabela_chave[letra - 'a'].substituta;
}

// Every entry is compared, and the plain letters of those that match are merged: with a
// key that is a permutation exactly one entry matches a lower-case letter and none any
// other character. A loop with no early exit has no branch to mispredict, and compared
// as bytes the entries fill vector registers; leaving at the match mispredicts about
// once a letter.
int decifra_letra(int c)
{
    const char byte = static_cast<char>(c);
    char clara = 0;
    for (const Par& par : tabela_chave)
        clara |= par.substituta == byte ? par.clara : 0;
    return clara ? clara : sem_letra;
}
