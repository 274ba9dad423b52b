// Starts a Windows program in ways a Unix command line cannot express, for the end-to-end
// tests under Wine:
//   lanca.exe [--sem 012] [--segura FILE] [--anexa FILE] [--cano NAME TEXT] [--console] PROGRAM [WORD...]
// --sem names the standard handles (0 input, 1 output, 2 errors) that the program starts
// without; the others are this launcher's own. --segura holds FILE open for writing while
// the program runs, sharing its writing but not its reading. --anexa gives FILE, opened
// to append to and sharing only its reading, as the program's standard output, as cmd
// gives the file of a >>. --cano serves the named pipe
// \\.\pipe\NAME, which gives TEXT to the first one that opens it. --console gives the
// console colours of its own (yellow on blue), writes text on it in other colours (its
// last line and last column too) and leaves the cursor away from the corner, before the
// run, and reads the whole console back after it: every cell must be blank, in the
// console's own colours, with the cursor in the top-left corner. In a word, \uXXXX (four hex
// digits) stands for that UTF-16 unit, so a word can hold a lone surrogate. Ends with the
// program's exit status; 120 when it cannot be started, 121 (and what differs, on
// standard error) when the console was not left clear.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::wstring expande(const wchar_t* palavra)
{
    std::wstring s;
    for (const wchar_t* p = palavra; *p; ++p) {
        if (p[0] == L'\\' && p[1] == L'u' && std::wcslen(p) >= 6) {
            s += static_cast<wchar_t>(std::wcstoul(std::wstring(p + 2, 4).c_str(), nullptr, 16));
            p += 5;
        } else {
            s += *p;
        }
    }
    return s;
}

// Quoted so that the runtime's word splitting gives the word back unchanged: backslashes
// are only special before a double quote.
std::wstring cita(const std::wstring& palavra)
{
    std::wstring s = L"\"";
    size_t barras = 0;
    for (wchar_t c : palavra) {
        if (c == L'\\') {
            ++barras;
            continue;
        }
        s.append(c == L'"' ? 2 * barras + 1 : barras, L'\\');
        barras = 0;
        s += c;
    }
    s.append(2 * barras, L'\\');
    return s + L"\"";
}

// Text in other colours across the console, the colours of the console itself left as
// they were, and the cursor left in the middle; false when there is no console to write.
bool suja(HANDLE console)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info))
        return false;
    const WORD outras = info.wAttributes ^ (FOREGROUND_INTENSITY | BACKGROUND_BLUE);
    DWORD feitas;
    for (SHORT y = 0; y < info.dwSize.Y; y += 3) {
        const COORD onde = {static_cast<SHORT>(y % (info.dwSize.X / 2)), y};
        static constexpr wchar_t texto[] = L"Texto escrito antes";
        WriteConsoleOutputCharacterW(console, texto, static_cast<DWORD>(wcslen(texto)), onde, &feitas);
        FillConsoleOutputAttribute(console, outras, static_cast<DWORD>(wcslen(texto)) + 5, onde, &feitas);
    }
    // The last line and the last column too, which a clear one line or one cell short
    // would leave.
    const SHORT ultima = static_cast<SHORT>(info.dwSize.Y - 1);
    FillConsoleOutputCharacterW(console, L'x', static_cast<DWORD>(info.dwSize.X), COORD{0, ultima}, &feitas);
    FillConsoleOutputAttribute(console, outras, static_cast<DWORD>(info.dwSize.X), COORD{0, ultima}, &feitas);
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        const COORD fim = {static_cast<SHORT>(info.dwSize.X - 1), y};
        FillConsoleOutputCharacterW(console, L'x', 1, fim, &feitas);
        FillConsoleOutputAttribute(console, outras, 1, fim, &feitas);
    }
    const COORD meio = {static_cast<SHORT>(info.dwSize.X / 2), static_cast<SHORT>(info.dwSize.Y / 2)};
    return SetConsoleCursorPosition(console, meio) != 0;
}

// The console's own colours made other than a console's first, light grey on black, so
// that a clear in those would show.
bool colore(HANDLE console)
{
    return SetConsoleTextAttribute(console,
                                   FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE) != 0;
}

// Every cell blank in `cores`, and the cursor in the corner; what differs goes to standard error.
bool limpo(HANDLE console, WORD cores)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info))
        return false;
    bool ok = true;
    if (info.dwCursorPosition.X != 0 || info.dwCursorPosition.Y != 0) {
        static_cast<void>(
            std::fwprintf(stderr, L"cursor at %d,%d\n", info.dwCursorPosition.X, info.dwCursorPosition.Y));
        ok = false;
    }
    std::wstring letras(static_cast<size_t>(info.dwSize.X), L' ');
    std::basic_string<WORD> atributos(static_cast<size_t>(info.dwSize.X), 0);
    for (SHORT y = 0; y < info.dwSize.Y; ++y) {
        DWORD lidas = 0, lidos = 0;
        const COORD linha = {0, y};
        ReadConsoleOutputCharacterW(console, letras.data(), static_cast<DWORD>(letras.size()), linha, &lidas);
        ReadConsoleOutputAttribute(console, atributos.data(), static_cast<DWORD>(atributos.size()), linha, &lidos);
        if (lidas != letras.size() || lidos != atributos.size()) {
            static_cast<void>(std::fwprintf(stderr, L"line %d cannot be read back\n", y));
            return false;
        }
        for (size_t x = 0; x < letras.size(); ++x)
            if (letras[x] != L' ' || atributos[x] != cores) {
                static_cast<void>(std::fwprintf(stderr,
                                                L"line %d, column %zu: '%lc' in colours %#x, not blank in %#x\n", y, x,
                                                static_cast<wint_t>(letras[x]), atributos[x], cores));
                return false;
            }
    }
    return ok;
}

// A pipe's server: it waits for the program to open the pipe, writes the text and
// closes its end, which the program reads as the end of the text.
struct Cano {
    HANDLE pipe;
    std::string texto;
};

DWORD WINAPI serve(void* p)
{
    Cano* c = static_cast<Cano*>(p);
    DWORD escritos;
    if (ConnectNamedPipe(c->pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED)
        WriteFile(c->pipe, c->texto.data(), static_cast<DWORD>(c->texto.size()), &escritos, nullptr);
    FlushFileBuffers(c->pipe);
    CloseHandle(c->pipe);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    int i = 1;
    std::wstring sem;
    if (i + 1 < argc && std::wcscmp(argv[i], L"--sem") == 0) {
        sem = argv[i + 1];
        i += 2;
    }
    HANDLE segura = INVALID_HANDLE_VALUE;
    if (i + 1 < argc && std::wcscmp(argv[i], L"--segura") == 0) {
        segura = CreateFileW(argv[i + 1], GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (segura == INVALID_HANDLE_VALUE) {
            static_cast<void>(std::fwprintf(stderr, L"%ls cannot be held open\n", argv[i + 1]));
            return 120;
        }
        i += 2;
    }
    HANDLE anexa = INVALID_HANDLE_VALUE;
    if (i + 1 < argc && std::wcscmp(argv[i], L"--anexa") == 0) {
        SECURITY_ATTRIBUTES herdado = {sizeof herdado, nullptr, TRUE};
        anexa = CreateFileW(argv[i + 1], FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ, &herdado, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (anexa == INVALID_HANDLE_VALUE) {
            static_cast<void>(std::fwprintf(stderr, L"%ls cannot be opened\n", argv[i + 1]));
            return 120;
        }
        i += 2;
    }
    Cano cano = {INVALID_HANDLE_VALUE, {}};
    if (i + 2 < argc && std::wcscmp(argv[i], L"--cano") == 0) {
        const std::wstring nome = L"\\\\.\\pipe\\" + std::wstring(argv[i + 1]);
        cano.pipe =
            CreateNamedPipeW(nome.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
        for (const wchar_t* t = argv[i + 2]; *t; ++t)
            cano.texto += static_cast<char>(*t);
        const HANDLE servidor =
            cano.pipe == INVALID_HANDLE_VALUE ? nullptr : CreateThread(nullptr, 0, serve, &cano, 0, nullptr);
        if (!servidor) {
            static_cast<void>(std::fwprintf(stderr, L"%ls cannot be served\n", nome.c_str()));
            return 120;
        }
        CloseHandle(servidor);
        i += 3;
    }
    HANDLE console = INVALID_HANDLE_VALUE;
    CONSOLE_SCREEN_BUFFER_INFO antes{};
    if (i < argc && std::wcscmp(argv[i], L"--console") == 0) {
        console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
        if (!colore(console) || !GetConsoleScreenBufferInfo(console, &antes) || !suja(console)) {
            static_cast<void>(std::fwprintf(stderr, L"no console to write on\n"));
            return 121;
        }
        ++i;
    }
    if (i >= argc)
        return 120;
    std::wstring linha;
    for (int j = i; j < argc; ++j)
        linha += (j > i ? L" " : L"") + cita(expande(argv[j]));

    const DWORD padrao[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE handles[3];
    for (int fd = 0; fd < 3; ++fd) {
        handles[fd] = nullptr;
        if (sem.find(static_cast<wchar_t>(L'0' + fd)) == std::wstring::npos &&
            !DuplicateHandle(GetCurrentProcess(), GetStdHandle(padrao[fd]), GetCurrentProcess(), &handles[fd], 0, TRUE,
                             DUPLICATE_SAME_ACCESS))
            handles[fd] = nullptr;
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = handles[0];
    si.hStdOutput = anexa != INVALID_HANDLE_VALUE ? anexa : handles[1];
    si.hStdError = handles[2];
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 120;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 120;
    GetExitCodeProcess(pi.hProcess, &status);
    if (segura != INVALID_HANDLE_VALUE)
        CloseHandle(segura);
    if (console != INVALID_HANDLE_VALUE && !limpo(console, antes.wAttributes))
        return 121;
    return static_cast<int>(status);
}
