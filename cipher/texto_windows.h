// One character of text where text files end their lines in CR LF. Reading drops every
// carriage return, wherever it stands, and ends the input at the first Ctrl-Z; writing
// turns each line feed into CR LF and adds nothing at the end. The files are open in
// binary mode: the C runtime's own text mode keeps a carriage return that no line feed
// follows.
#pragma once

#include <cstdio>

/// Reads one character of text; EOF at the end of the input, at a Ctrl-Z and on a read
/// error, which ferror tells apart.
inline int le_caractere(std::FILE* entrada)
{
    constexpr int ctrl_z = 0x1A;
    int c;
    while ((c = _getc_nolock(entrada)) == '\r')
        ;
    return c == ctrl_z ? EOF : c;
}

/// Writes one character as text, a line feed as CR LF; returns EOF when the write fails.
inline int grava_caractere(int c, std::FILE* saida)
{
    if (c == '\n' && _putc_nolock('\r', saida) == EOF)
        return EOF;
    return _putc_nolock(c, saida);
}
