// The text streams the filters read and write, by the host's convention for text files:
// one character at a time, le_caractere and grava_caractere. They run once a character,
// so they are defined inline, in the header of the platform's convention, where the
// filters' loop compiles them in place.
#pragma once

#ifdef _WIN32
#include "texto_windows.h"
#else
#include "texto_posix.h"
#endif
