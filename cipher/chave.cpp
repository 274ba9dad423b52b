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

int decifra_letra(int c)
{
    for (const Par& par : tabela_chave)
        if (par.substituta == c)
            return par.clara;
    return sem_letra;
}
