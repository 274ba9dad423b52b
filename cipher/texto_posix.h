// One character of text where text mode changes no bytes: files are read and written byte for byte.
#pragma once

#include <cstdio>

/// Reads one character of text; EOF at the end of the input and on a read error, which ferror tells apart.
inline int le_caractere(std::FILE* entrada)
{
    return getc_unlocked(entrada);
}

/// Writes one character as text; returns EOF when the write fails.
inline int grava_caractere(int c, std::FILE* saida)
{
    return putc_unlocked(c, saida);
}
