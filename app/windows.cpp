// The program's start and its console on Windows.
#include <windows.h>

#include "programa.h"

// The words reach the run as typed: the runtime must not expand * and ?.
extern "C" {
int _dowildcard = 0;
}

namespace {

// A command line holds at most 32767 UTF-16 units, and each becomes at most three bytes
// of UTF-8 (a surrogate pair, two units, becomes four); each word ends at a blank, which
// becomes its terminating zero, so at most 16384 words.
char utf8[3 * 32768 + 4];
char* palavras[32768 / 2 + 1];

// Not UTF-8, so it names no file: what a word that is not UTF-16 (a lone surrogate) becomes.
char invalida[] = "\xFF";

} // namespace

// The words are taken from the UTF-16 command line. The narrow one passes through the
// ANSI code page, which turns a character it cannot hold into a question mark and a
// look-alike into the character it resembles (a fullwidth a into a, a fullwidth reverse
// solidus into a folder separator), so that a name could reach another file. They go on
// as UTF-8, which the text streams turn back into UTF-16 to open the files. Every word
// goes on, as each may name a file that the usage text must not land in.
int wmain(int argc, wchar_t* argv[])
{
    constexpr int cabem = static_cast<int>(sizeof palavras / sizeof *palavras) - 1;
    const int n = argc < cabem ? argc : cabem;
    char* livre = utf8;
    for (int i = 0; i < n; ++i) {
        const int resta = static_cast<int>(utf8 + sizeof utf8 - livre);
        const int bytes =
            WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, argv[i], -1, livre, resta, nullptr, nullptr);
        palavras[i] = bytes > 0 ? livre : invalida;
        livre += bytes;
    }
    palavras[n] = nullptr;
    return trocaletra(n, palavras);
}

// The console is the Windows console of the process, reached through CONOUT$ even when
// standard output is redirected.
void limpa_console()
{
    HANDLE con = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (con == INVALID_HANDLE_VALUE)
        return;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(con, &info)) {
        const DWORD celulas = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        const COORD canto = {0, 0};
        DWORD feitas;
        FillConsoleOutputCharacterA(con, ' ', celulas, canto, &feitas);
        FillConsoleOutputAttribute(con, info.wAttributes, celulas, canto, &feitas);
        SetConsoleCursorPosition(con, canto);
    }
    CloseHandle(con);
}
