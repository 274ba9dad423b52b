// The text streams the filters read and write, by the host's convention for text files,
// and what the filters must know of the files behind them; one implementation per platform.
// Paths are the words of the command line: bytes on POSIX, UTF-8 on Windows.
#pragma once

#include <cstdio>

/// Opens `caminho` for reading as text; null when it cannot be opened or is a directory.
std::FILE* abre_entrada(const char* caminho);

/// An output file open for writing, and whether this run created it.
struct Saida {
    std::FILE* fluxo;
    bool criada;
};

/// Opens `caminho` for writing as text, creating it but leaving its contents; a new file
/// is given no permission that the input lacks, and none of the group's unless it has the
/// input's group. fluxo is null, and nothing is created, when it cannot be opened (the
/// kernel's protection of shared folders included) or the permissions or groups cannot be
/// read.
Saida abre_saida(const char* caminho, std::FILE* entrada);

/// What esvazia_saida did with the output.
enum Esvaziamento { saida_esvaziada, mesmo_arquivo, saida_nao_esvaziada };

/// Empties the output file `caminho` unless it is the input's file: by identity (device and
/// file number), never by path, or as a look-alike on another file system with the same
/// size, times and bytes; mesmo_arquivo then. A device, pipe, terminal or socket has
/// nothing to empty and is never compared. saida_nao_esvaziada, the file left as it was,
/// when an identity cannot be read, a look-alike cannot be told apart (its bytes cannot
/// be read, or either file changes while they are compared) or the file cannot be emptied.
Esvaziamento esvazia_saida(std::FILE* entrada, std::FILE* saida, const char* caminho);

/// How the output `saida` is buffered (_IOFBF, _IOLBF or _IONBF): fully, but on a terminal
/// by line, so that each line shows as it is written.
int buffer_da_saida(std::FILE* saida);

/// Whether the standard stream `padrao` may take a message while the run has `entrada`
/// and `saida` open (null for one it has not): not when it is one of their files, which
/// the message would be written into; false when that cannot be told.
bool aceita_mensagem(std::FILE* padrao, std::FILE* entrada, std::FILE* saida);

/// Closes an output that the run refuses to write, and removes it if this run created it
/// and `caminho` still names it; an output that existed before always stays.
void descarta_saida(Saida saida, const char* caminho);

// Reading and writing one character run once a character: they are defined inline, in
// the header of the platform's convention, so that the filters' loop compiles them in
// place (le_caractere and grava_caractere).
#ifdef _WIN32
#include "texto_windows.h"
#else
#include "texto_posix.h"
#endif
