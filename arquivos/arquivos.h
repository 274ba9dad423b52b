// The files behind the filters' text streams: opened, told apart from each other and from
// the standard streams, emptied and discarded. One implementation per platform: opening,
// permissions and clean-up in arquivos_*.cpp, the same-file check and where a message may
// go in mesmo_arquivo_*.cpp. Paths are the words of the command line: bytes on POSIX,
// UTF-8 on Windows.
#pragma once

#include <cstdio>

/// The two files of a run: the paths the command line names, and their streams once open (null before).
struct Arquivos {
    const char* arq_entrada;
    const char* arq_saida;
    std::FILE* entrada;
    std::FILE* saida;
};

/// Opens `caminho` for reading as text; null when it cannot be opened or is a directory.
std::FILE* abre_entrada(const char* caminho);

/// An output file open for writing, and whether this run created it.
struct Saida {
    std::FILE* fluxo;
    bool criada;
};

/// Opens `caminho` for writing, leaving its contents; a new file gets no permission that `entrada` denies.
Saida abre_saida(const char* caminho, std::FILE* entrada);

/// What esvazia_saida did with the output.
enum Esvaziamento { saida_esvaziada, mesmo_arquivo, saida_nao_esvaziada };

/// Empties the output file `caminho` unless it is, or cannot be told from, the input's file.
Esvaziamento esvazia_saida(std::FILE* entrada, std::FILE* saida, const char* caminho);

/// How the output `saida` of input `entrada` is buffered: _IOFBF, _IOLBF or _IONBF.
int buffer_da_saida(std::FILE* saida, std::FILE* entrada);

/// Whether the standard stream `padrao` may take a message: never when it may be a file that `a` names.
bool aceita_mensagem(std::FILE* padrao, const Arquivos& a);

/// Closes an output that the run refuses to write, and removes it if this run created it.
void descarta_saida(Saida saida, const char* caminho);
