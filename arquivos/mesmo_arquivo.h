// What the same-file decision asks of the platform: the state of an open file, fresh from
// its file system, and how to tell it from another, read it again and cut it. The
// decision itself is written once, in mesmo_arquivo.cpp; these are the platform's
// mesmo_arquivo_*.cpp, over the state that its estado_*.h defines.
#pragma once

#include <cstdio>

#ifdef _WIN32
#include "estado_windows.h"
#else
#include "estado_posix.h"
#endif

/// What reading two files byte for byte found.
enum Comparacao { bytes_iguais, bytes_diferentes, bytes_ilegiveis };

/// The state of the file open as `f`, fresh from its file system; false when it cannot be read.
bool estado_do_fluxo(std::FILE* f, Estado& e);
/// Whether the file keeps what is written to it: a disk file, or a disk.
bool guarda_bytes(const Estado& e);
/// Whether the file has a length that emptying it cuts: a disk file, not a disk or a device.
bool tem_comprimento(const Estado& e);
/// Whether writing the file `a` may change the bytes of the file `f`; true when that cannot be told.
bool escreve_em(const Estado& a, const Estado& f);
/// Whether the disk file `a` lies on another file system than the file `b`, where one file may show two identities.
bool noutro_sistema(const Estado& a, const Estado& b);
/// The file's length in bytes.
unsigned long long comprimento(const Estado& e);
/// Whether two disk files on two file systems look alike, as two views of one file do.
bool parecidos(const Estado& a, const Estado& b);
/// Reads `entrada` and `saida` (named `caminho`) up to the size `s` that `saida` showed, neither stream moving.
Comparacao compara_bytes(std::FILE* entrada, std::FILE* saida, const char* caminho, const Estado& s);
/// Whether asking the file open as `f` again finds it as `antes`.
bool parado(std::FILE* f, const Estado& antes);
/// Cuts the file open as `f` to no bytes; false when that fails.
bool esvazia(std::FILE* f);
