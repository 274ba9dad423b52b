// The console is the Windows console of the process, reached through CONOUT$ even when
// standard output is redirected.
#include <windows.h>

#include "console.h"

// The command line's words reach main as typed: the runtime must not expand * and ?.
extern "C" {
int _dowildcard = 0;
}

void limpa_console()
{
    HANDLE con = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, 0, nullptr);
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
