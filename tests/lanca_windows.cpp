// Starts a Windows program in ways a Unix command line cannot express, for the end-to-end
// tests under Wine:
//   lanca.exe [--sem 012] PROGRAM [WORD...]
// --sem names the standard handles (0 input, 1 output, 2 errors) that the program starts
// without; the others are this launcher's own. In a word, \uXXXX (four hex digits) stands
// for that UTF-16 unit, so a word can hold a lone surrogate. Ends with the program's exit
// status, or 120 when it cannot be started.
#include <windows.h>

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

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    int i = 1;
    std::wstring sem;
    if (i + 1 < argc && std::wcscmp(argv[i], L"--sem") == 0) {
        sem = argv[i + 1];
        i += 2;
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
            !DuplicateHandle(GetCurrentProcess(), GetStdHandle(padrao[fd]), GetCurrentProcess(), &handles[fd], 0,
                             TRUE, DUPLICATE_SAME_ACCESS))
            handles[fd] = nullptr;
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = handles[0];
    si.hStdOutput = handles[1];
    si.hStdError = handles[2];
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, linha.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 120;
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD status = 120;
    GetExitCodeProcess(pi.hProcess, &status);
    return static_cast<int>(status);
}
