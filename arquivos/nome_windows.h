// What both halves of the Windows file layer share: the UTF-16 name that a path is opened
// by, and the handle behind a stream.
#pragma once

#include <cstdio>

#include <windows.h>

/// The UTF-16 name to open for the UTF-8 path `caminho`; null when it is not UTF-8 (so names no file) or too long.
const wchar_t* nome_windows(const char* caminho);

/// The Windows handle of the stream `f`.
HANDLE handle_de(std::FILE* f);

/// Whether `tipo`, what GetFileType said, is an answer: FILE_TYPE_UNKNOWN is also its failure.
bool tipo_conhecido(DWORD tipo);
