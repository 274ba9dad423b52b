// The installer's custom actions for the system PATH, which Windows Installer's own
// Environment table cannot leave as it found it: that table removes on uninstall an
// entry the user had put there before, and Wine's leaves a separator behind each time.
// Here the folder is added only when PATH lacks it, what was added is recorded, and on
// removal exactly that comes out again, whatever the user added before or after it.
//
// AdicionaAoCaminho and TiraDoCaminho run deferred, as the system (the key is the
// machine's), each also as the other's rollback; the first takes the folder from
// CustomActionData. AvisaDoCaminho runs
// at the end in the user's context, and tells the open programs that PATH changed.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

namespace {

constexpr wchar_t chave_ambiente[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr wchar_t chave_produto[] = L"Software\\trocaletra";
constexpr wchar_t nome_caminho[] = L"Path";
// What AdicionaAoCaminho appended to PATH, separator included, byte for byte.
constexpr wchar_t nome_acrescimo[] = L"AcrescimoAoCaminho";
constexpr REGSAM vista_64 = KEY_WOW64_64KEY;

// A registry value as text; false when it is missing or no text.
bool le_valor(HKEY chave, const wchar_t* nome, std::wstring& texto, DWORD& tipo)
{
    DWORD bytes = 0;
    if (RegQueryValueExW(chave, nome, nullptr, &tipo, nullptr, &bytes) != ERROR_SUCCESS ||
        (tipo != REG_SZ && tipo != REG_EXPAND_SZ))
        return false;
    texto.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(chave, nome, nullptr, &tipo, reinterpret_cast<BYTE*>(&texto[0]), &bytes) != ERROR_SUCCESS)
        return false;
    texto.resize(bytes / sizeof(wchar_t));
    while (!texto.empty() && texto.back() == L'\0')
        texto.pop_back();
    return true;
}

bool grava_valor(HKEY chave, const wchar_t* nome, const std::wstring& texto, DWORD tipo)
{
    const DWORD bytes = static_cast<DWORD>((texto.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(chave, nome, 0, tipo, reinterpret_cast<const BYTE*>(texto.c_str()), bytes) == ERROR_SUCCESS;
}

// One PATH entry as a folder: its variables expanded, one trailing backslash dropped.
std::wstring pasta_de(const std::wstring& entrada)
{
    std::wstring s(32768, L'\0');
    const DWORD n = ExpandEnvironmentStringsW(entrada.c_str(), &s[0], static_cast<DWORD>(s.size()));
    s.resize(n > 0 && n <= s.size() ? n - 1 : 0);
    if (n == 0 || n > 32768)
        s = entrada;
    if (!s.empty() && s.back() == L'\\')
        s.pop_back();
    return s;
}

// Windows compares file names without regard to case.
bool mesma_pasta(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Where PATH holds `pasta` as a whole entry: its first character, or npos.
size_t procura(const std::wstring& caminho, const std::wstring& pasta)
{
    const std::wstring procurada = pasta_de(pasta);
    for (size_t inicio = 0; inicio <= caminho.size();) {
        size_t fim = caminho.find(L';', inicio);
        if (fim == std::wstring::npos)
            fim = caminho.size();
        if (fim > inicio && mesma_pasta(pasta_de(caminho.substr(inicio, fim - inicio)), procurada))
            return inicio;
        inicio = fim + 1;
    }
    return std::wstring::npos;
}

struct Chaves {
    HKEY ambiente = nullptr;
    HKEY produto = nullptr;
    ~Chaves()
    {
        if (ambiente)
            RegCloseKey(ambiente);
        if (produto)
            RegCloseKey(produto);
    }
};

bool abre(Chaves& c)
{
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, chave_ambiente, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | vista_64,
                         &c.ambiente) == ERROR_SUCCESS &&
           RegCreateKeyExW(HKEY_LOCAL_MACHINE, chave_produto, 0, nullptr, 0,
                           KEY_QUERY_VALUE | KEY_SET_VALUE | vista_64, nullptr, &c.produto, nullptr) == ERROR_SUCCESS;
}

// The folder that the install handed the deferred action, as long as a folder can be.
std::wstring dados_da_acao(MSIHANDLE instalacao)
{
    std::wstring s(32768, L'\0');
    DWORD n = static_cast<DWORD>(s.size());
    if (MsiGetPropertyW(instalacao, L"CustomActionData", &s[0], &n) != ERROR_SUCCESS)
        n = 0;
    s.resize(n);
    return s;
}

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall AdicionaAoCaminho(MSIHANDLE instalacao)
{
    std::wstring pasta = dados_da_acao(instalacao);
    if (!pasta.empty() && pasta.back() == L'\\')
        pasta.pop_back();
    Chaves c;
    if (pasta.empty() || !abre(c))
        return ERROR_INSTALL_FAILURE;
    std::wstring caminho;
    DWORD tipo = REG_EXPAND_SZ;
    if (!le_valor(c.ambiente, nome_caminho, caminho, tipo)) {
        caminho.clear();
        tipo = REG_EXPAND_SZ;
    }
    // Already there, by the user's hand or by an earlier install: nothing is added, and
    // what an earlier install recorded stays recorded.
    if (procura(caminho, pasta) != std::wstring::npos)
        return ERROR_SUCCESS;
    const std::wstring acrescimo = caminho.empty() || caminho.back() == L';' ? pasta : L";" + pasta;
    if (!grava_valor(c.produto, nome_acrescimo, acrescimo, REG_SZ) ||
        !grava_valor(c.ambiente, nome_caminho, caminho + acrescimo, tipo))
        return ERROR_INSTALL_FAILURE;
    return ERROR_SUCCESS;
}

// Also the rollback of AdicionaAoCaminho: with nothing recorded it changes nothing.
extern "C" __declspec(dllexport) UINT __stdcall TiraDoCaminho(MSIHANDLE)
{
    Chaves c;
    if (!abre(c))
        return ERROR_SUCCESS;
    std::wstring acrescimo, caminho;
    DWORD tipo_acrescimo = REG_SZ, tipo = REG_EXPAND_SZ;
    if (!le_valor(c.produto, nome_acrescimo, acrescimo, tipo_acrescimo))
        return ERROR_SUCCESS;
    RegDeleteValueW(c.produto, nome_acrescimo);
    // After a failed install the record may be all that the key still holds; on removal
    // the installer takes the key away itself once its own values are gone.
    DWORD subchaves = 1, valores = 1;
    if (RegQueryInfoKeyW(c.produto, nullptr, nullptr, nullptr, &subchaves, nullptr, nullptr, &valores, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
        subchaves == 0 && valores == 0)
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, chave_produto, vista_64, 0);
    if (!le_valor(c.ambiente, nome_caminho, caminho, tipo))
        return ERROR_SUCCESS;
    if (caminho.size() >= acrescimo.size() &&
        caminho.compare(caminho.size() - acrescimo.size(), acrescimo.size(), acrescimo) == 0) {
        caminho.resize(caminho.size() - acrescimo.size());
    } else {
        // Entries were added after it: the entry goes with the separator before it, or
        // after it when it is the first.
        const std::wstring pasta = acrescimo[0] == L';' ? acrescimo.substr(1) : acrescimo;
        const size_t inicio = procura(caminho, pasta);
        if (inicio == std::wstring::npos)
            return ERROR_SUCCESS;
        size_t fim = caminho.find(L';', inicio);
        fim = fim == std::wstring::npos ? caminho.size() : fim;
        if (inicio > 0)
            caminho.erase(inicio - 1, fim - inicio + 1);
        else
            caminho.erase(0, fim < caminho.size() ? fim + 1 : fim);
    }
    grava_valor(c.ambiente, nome_caminho, caminho, tipo);
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall AvisaDoCaminho(MSIHANDLE)
{
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    return ERROR_SUCCESS;
}
