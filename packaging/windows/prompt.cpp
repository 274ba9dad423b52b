// The Start menu's prompt: cmd.exe, in the user's Documents folder as Windows names it
// (the known folder, redirected or not, in any script), running trocaletra.exe of this
// program's own folder once, which shows its usage text. When that folder is gone, the
// default Documents, or else the profile folder: never the install folder, where what the
// user writes would outlive an uninstall. Run from a prompt, it hands cmd that prompt's
// standard streams; from the Start menu, which gives none, cmd opens a console of its own.
#include <algorithm>
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace {

bool existe(const std::wstring& pasta)
{
    const DWORD atributos = GetFileAttributesW(pasta.c_str());
    return atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring variavel(const wchar_t* nome)
{
    std::wstring s(32768, L'\0');
    const DWORD n = GetEnvironmentVariableW(nome, s.data(), static_cast<DWORD>(s.size()));
    s.resize(n < s.size() ? n : 0);
    return s;
}

// Where the prompt opens.
std::wstring pasta_do_prompt()
{
    PWSTR documentos = nullptr;
    std::wstring pasta;
    if (SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DONT_VERIFY, nullptr, &documentos) == S_OK)
        pasta = documentos;
    CoTaskMemFree(documentos);
    if (existe(pasta))
        return pasta;
    std::wstring perfil = variavel(L"USERPROFILE");
    if (existe(perfil + L"\\Documents"))
        return perfil + L"\\Documents";
    return perfil;
}

bool tem_fluxos()
{
    const auto padroes = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return std::all_of(padroes.begin(), padroes.end(), [](DWORD padrao) {
        const HANDLE h = GetStdHandle(padrao);
        return h != nullptr && h != INVALID_HANDLE_VALUE;
    });
}

} // namespace

int WINAPI wWinMain(HINSTANCE /*instancia*/, HINSTANCE /*anterior*/, PWSTR /*linha*/, int /*janela*/)
{
    std::wstring este(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, este.data(), static_cast<DWORD>(este.size()));
    if (n == 0 || n >= este.size())
        return 1;
    este.resize(n);
    const std::wstring programa = este.substr(0, este.find_last_of(L'\\') + 1) + L"trocaletra.exe";
    std::wstring sistema(MAX_PATH, L'\0');
    const UINT m = GetSystemDirectoryW(sistema.data(), static_cast<UINT>(sistema.size()));
    if (m == 0 || m >= sistema.size())
        return 1;
    sistema.resize(m);
    const std::wstring cmd = sistema + L"\\cmd.exe";
    // cmd /k takes the rest of its line as the command: the quotes around the program's
    // path are kept by the outer pair.
    std::wstring linha = L"\"" + cmd + L"\" /k \"\"" + programa + L"\"\"";
    const std::wstring pasta = pasta_do_prompt();
    STARTUPINFOW si{};
    si.cb = sizeof si;
    const bool fluxos = tem_fluxos();
    if (fluxos) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(cmd.c_str(), linha.data(), nullptr, nullptr, fluxos, 0, nullptr,
                        pasta.empty() ? nullptr : pasta.c_str(), &si, &pi))
        return 1;
    // From a prompt, the prompt waits for it, as for any program.
    if (fluxos)
        WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return 0;
}
