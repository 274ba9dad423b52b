// The text streams the filters read and write, by the host's convention for text files,
// and what the filters must know of the files behind them; one implementation per platform.
// Paths are the words of the command line: bytes on POSIX, UTF-8 on Windows.
#pragma once

#include <cstdio>

/// Opens `caminho` for reading as text; null when it cannot be opened or is a directory.
std::FILE* abre_entrada(const char* caminho);

/// Opens `caminho` for writing as text, creating it but leaving its contents; null when it cannot be opened.
std::FILE* abre_saida(const char* caminho);

/// How two open files compare, by identity (device and file number), never by path.
enum Comparacao { arquivos_diferentes, mesmo_arquivo, identidade_desconhecida };

/// Compares the files behind two open streams; identidade_desconhecida when an identity cannot be read.
Comparacao compara_arquivos(std::FILE* a, std::FILE* b);

/// Empties the file behind `saida`; false when it cannot be emptied.
bool esvazia(std::FILE* saida);

/// Reads one character of text; EOF at the end of the input and on a read error, which ferror tells apart.
int le_caractere(std::FILE* entrada);

/// Writes one character as text; returns EOF when the write fails.
int grava_caractere(int c, std::FILE* saida);
