// A file's state where only disk files have an identity: its kind, and for a disk file
// what tells it from another.
#pragma once

#include <windows.h>

// Two views of one file that Windows gives two volumes (a share of this very machine, say)
// share the size and the times of the last write and the last change.
/// A disk file's volume and number, its size and the times of its last write and last change.
struct Identidade {
    FILE_ID_INFO numero;
    FILE_BASIC_INFO tempos;
    FILE_STANDARD_INFO tamanho;
};

/// A file's kind (GetFileType's) and, for a disk file, its identity.
struct Estado {
    DWORD tipo;
    Identidade id;
};
