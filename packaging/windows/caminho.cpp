// The installer's custom actions for the system PATH, which Windows Installer's own
// Environment table cannot leave as it found it: that table removes on uninstall an
// entry the user had put there before, and Wine's leaves a separator behind each time.
// Here the folder is added only when PATH lacks it in every spelling, what was added is
// recorded, and on removal exactly that comes out again, whatever the user added before
// or after it, and wherever the user or an upgrade moved it.
//
// AdicionaAoCaminho and TiraDoCaminho run deferred, as the system (the key is the
// machine's); the first takes "[Installed]|[INSTALLDIR]" from CustomActionData. Before
// either changes PATH it keeps PATH and the record as they were in a key of their own,
// which DesfazCaminho, their rollback, puts back and ConfirmaCaminho, the script's
// commit, drops. A run whose rollback is disabled runs neither: ConfirmaCaminho then
// runs as the script's last action instead, and a copy that some earlier run left
// behind is dropped by DescartaDesfazer as the script starts. AvisaDoCaminho runs at
// the end in the user's context, and tells the open programs that PATH changed.
#include <windows.h>

#include <msi.h>
#include <msiquery.h>

#include <string>

namespace {

constexpr wchar_t chave_ambiente[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr wchar_t chave_produto[] = L"Software\\trocaletra";
// PATH and the record as they were before this run changed them.
constexpr wchar_t chave_desfazer[] = L"Software\\trocaletra\\Desfazer";
constexpr wchar_t nome_caminho[] = L"Path";
// What the install appended to PATH, separator included, byte for byte.
constexpr wchar_t nome_acrescimo[] = L"AcrescimoAoCaminho";
// The entry just before it then: of several copies of the folder, it marks the install's.
constexpr wchar_t nome_vizinho[] = L"AntesDoAcrescimo";
// Present ("1") when there was no PATH before the install, which made it; text, like
// the others, so that the rollback's copy keeps it.
constexpr wchar_t nome_criado[] = L"CaminhoCriado";
constexpr const wchar_t* registro[] = {nome_acrescimo, nome_vizinho, nome_criado};
// The folders above the install's that the install made, deepest first, each ending in "|";
// in chave_desfazer, the record as it was, and a mark that this run changed it.
constexpr wchar_t nome_pastas[] = L"PastasCriadas";
constexpr wchar_t nome_pastas_mudadas[] = L"PastasMudadas";
// The component of trocaletra.exe, as trocaletra.wxs names it.
constexpr wchar_t componente_do_programa[] = L"{8BE5EE2C-C095-4CAA-9389-DEAA8839E147}";
// In chave_desfazer: PATH before and after the change, each as "=" and its text, or
// empty where there was no PATH.
constexpr wchar_t nome_antes[] = L"Antes";
constexpr wchar_t nome_depois[] = L"Depois";
// Windows' limit for an environment value, its terminating NUL included.
constexpr size_t maximo_caminho = 32767;
constexpr REGSAM vista_64 = KEY_WOW64_64KEY;
constexpr size_t nenhum = std::wstring::npos;

// A registry value as text; false when it is missing or no text.
bool le_valor(HKEY chave, const wchar_t* nome, std::wstring& texto, DWORD& tipo)
{
    DWORD bytes = 0;
    if (RegQueryValueExW(chave, nome, nullptr, &tipo, nullptr, &bytes) != ERROR_SUCCESS ||
        (tipo != REG_SZ && tipo != REG_EXPAND_SZ))
        return false;
    texto.assign(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(chave, nome, nullptr, &tipo, reinterpret_cast<BYTE*>(texto.data()), &bytes) != ERROR_SUCCESS)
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

// Copies value `nome` from one key to the other, or removes it there when it is missing.
void copia_valor(HKEY de, HKEY para, const wchar_t* nome)
{
    std::wstring texto;
    DWORD tipo = REG_SZ;
    if (le_valor(de, nome, texto, tipo))
        grava_valor(para, nome, texto, tipo);
    else
        RegDeleteValueW(para, nome);
}

// A folder without its trailing backslashes, but for a drive's root, whose backslash is
// what makes it the root: "V:" alone names the current folder of drive V:.
std::wstring sem_barra_final(std::wstring p)
{
    while (!p.empty() && p.back() == L'\\' && !(p.size() == 3 && p[1] == L':'))
        p.pop_back();
    return p;
}

// A folder on a drive made plain, as Windows itself reads it: forward slashes turned back,
// one backslash between parts, . and .. resolved, no trailing backslash but a root's.
// Empty when `p` is no full path with a drive letter (relative, on no drive, a network
// share, a verbatim \\?\ or device \\.\ name).
std::wstring pasta_completa(std::wstring p)
{
    for (wchar_t& c : p)
        if (c == L'/')
            c = L'\\';
    const bool letra = p.size() >= 3 && ((p[0] >= L'A' && p[0] <= L'Z') || (p[0] >= L'a' && p[0] <= L'z')) &&
                       p[1] == L':' && p[2] == L'\\';
    if (!letra)
        return std::wstring();
    std::wstring cheio(32768, L'\0');
    const DWORD n = GetFullPathNameW(p.c_str(), static_cast<DWORD>(cheio.size()), cheio.data(), nullptr);
    if (n == 0 || n >= cheio.size())
        return std::wstring();
    cheio.resize(n);
    return sem_barra_final(cheio);
}

// One PATH entry as the folder it names, in the spelling that two spellings of one folder
// share: its variables expanded, quotes and surrounding blanks dropped, forward slashes
// turned back, a full path made plain, no trailing backslash but a root's, short (8.3)
// names made long where the folder exists.
std::wstring pasta_de(const std::wstring& entrada)
{
    std::wstring s(32768, L'\0');
    const DWORD n = ExpandEnvironmentStringsW(entrada.c_str(), s.data(), static_cast<DWORD>(s.size()));
    s.resize(n > 0 && n <= s.size() ? n - 1 : 0);
    if (n == 0 || n > 32768)
        s = entrada;
    std::wstring p;
    for (const wchar_t c : s)
        if (c != L'"')
            p += c == L'/' ? L'\\' : c;
    const size_t inicio = p.find_first_not_of(L" \t");
    p = inicio == nenhum ? std::wstring() : p.substr(inicio, p.find_last_not_of(L" \t") - inicio + 1);
    if (const std::wstring plana = pasta_completa(p); !plana.empty())
        p = plana;
    std::wstring longo(32768, L'\0');
    const DWORD m = GetLongPathNameW(p.c_str(), longo.data(), static_cast<DWORD>(longo.size()));
    if (m > 0 && m < longo.size())
        p.assign(longo, 0, m);
    return sem_barra_final(p);
}

// Windows compares file names without regard to case.
bool mesma_pasta(const std::wstring& a, const std::wstring& b)
{
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// One entry of PATH: where it starts and where it ends.
struct Trecho {
    size_t inicio = nenhum, fim = nenhum;
};

// The first entry of PATH that names folder `pasta` in any spelling; inicio is nenhum
// when there is none. With `vizinho`, of several such entries the one just after the
// entry `vizinho`, or else the last.
Trecho procura(const std::wstring& caminho, const std::wstring& pasta, const std::wstring* vizinho = nullptr)
{
    const std::wstring procurada = pasta_de(pasta);
    Trecho ultimo, marcado, anterior;
    for (size_t inicio = 0; inicio <= caminho.size();) {
        size_t fim = caminho.find(L';', inicio);
        if (fim == nenhum)
            fim = caminho.size();
        if (fim > inicio && mesma_pasta(pasta_de(caminho.substr(inicio, fim - inicio)), procurada)) {
            if (!vizinho)
                return {inicio, fim};
            ultimo = {inicio, fim};
            if (marcado.inicio == nenhum && anterior.inicio != nenhum &&
                caminho.compare(anterior.inicio, anterior.fim - anterior.inicio, *vizinho) == 0)
                marcado = ultimo;
        }
        anterior = {inicio, fim};
        inicio = fim + 1;
    }
    return marcado.inicio != nenhum ? marcado : ultimo;
}

// The entry of PATH just before the one that starts at `inicio`; empty for the first.
std::wstring entrada_antes(const std::wstring& caminho, size_t inicio)
{
    if (inicio == 0)
        return std::wstring();
    const size_t fim = inicio - 1;
    const size_t separador = fim == 0 ? nenhum : caminho.rfind(L';', fim - 1);
    return separador == nenhum ? caminho.substr(0, fim) : caminho.substr(separador + 1, fim - separador - 1);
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

bool abre_ambiente(Chaves& c)
{
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, chave_ambiente, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | vista_64,
                         &c.ambiente) == ERROR_SUCCESS;
}

// The product's key, made only by a run that writes to it: one that nothing is written
// to would outlive a run that fails.
bool abre_produto(Chaves& c, bool cria)
{
    constexpr REGSAM acesso = KEY_QUERY_VALUE | KEY_SET_VALUE | vista_64;
    if (c.produto)
        return true;
    const LSTATUS r =
        cria ? RegCreateKeyExW(HKEY_LOCAL_MACHINE, chave_produto, 0, nullptr, 0, acesso, nullptr, &c.produto, nullptr)
             : RegOpenKeyExW(HKEY_LOCAL_MACHINE, chave_produto, 0, acesso, &c.produto);
    if (r != ERROR_SUCCESS)
        c.produto = nullptr;
    return r == ERROR_SUCCESS;
}

bool abre(Chaves& c)
{
    return abre_ambiente(c) && abre_produto(c, false);
}

// PATH as "=" and its text, or empty when there is none; its type in `tipo`.
std::wstring estado(HKEY ambiente, DWORD& tipo)
{
    std::wstring texto;
    tipo = REG_EXPAND_SZ;
    if (!le_valor(ambiente, nome_caminho, texto, tipo)) {
        tipo = REG_EXPAND_SZ;
        return std::wstring();
    }
    return L"=" + texto;
}

// The text of PATH in a state that `estado` gives.
std::wstring texto_de(const std::wstring& e)
{
    return e.empty() ? e : e.substr(1);
}

// Writes PATH in the state that `estado` gives; an empty one removes it.
bool grava_estado(HKEY ambiente, const std::wstring& e, DWORD tipo)
{
    if (e.empty())
        return RegDeleteValueW(ambiente, nome_caminho) == ERROR_SUCCESS;
    return grava_valor(ambiente, nome_caminho, e.substr(1), tipo);
}

// The product's key, removed once nothing is left in it.
void apaga_se_vazia(HKEY produto)
{
    DWORD subchaves = 1, valores = 1;
    if (RegQueryInfoKeyW(produto, nullptr, nullptr, nullptr, &subchaves, nullptr, nullptr, &valores, nullptr, nullptr,
                         nullptr, nullptr) == ERROR_SUCCESS &&
        subchaves == 0 && valores == 0)
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, chave_produto, vista_64, 0);
}

// Changes PATH from state `antes` to `depois` (states as `estado` gives them), keeping
// first what the rollback needs: PATH and the record as they were. A second change in one
// script keeps what the first kept.
bool muda_caminho(const Chaves& c, const std::wstring& antes, const std::wstring& depois, DWORD tipo)
{
    HKEY d = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, chave_desfazer, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | vista_64,
                        nullptr, &d, nullptr) != ERROR_SUCCESS)
        return false;
    std::wstring guardado;
    DWORD tipo_guardado = REG_SZ;
    bool ok = true;
    if (!le_valor(d, nome_depois, guardado, tipo_guardado) || guardado != antes) {
        ok = grava_valor(d, nome_antes, antes, tipo);
        for (const wchar_t* nome : registro)
            copia_valor(c.produto, d, nome);
    }
    ok = ok && grava_valor(d, nome_depois, depois, REG_SZ) && grava_estado(c.ambiente, depois, tipo);
    RegCloseKey(d);
    return ok;
}

// Records the entry `acrescimo` that now ends PATH (`caminho`), and whether the install
// made PATH itself.
bool registra(Chaves& c, const std::wstring& caminho, const std::wstring& acrescimo, bool criado)
{
    const size_t inicio = caminho.size() - acrescimo.size() + (acrescimo[0] == L';' ? 1 : 0);
    const std::wstring vizinho = entrada_antes(caminho, inicio);
    return grava_valor(c.produto, nome_acrescimo, acrescimo, REG_SZ) &&
           grava_valor(c.produto, nome_vizinho, vizinho, REG_SZ) &&
           (!criado || grava_valor(c.produto, nome_criado, L"1", REG_SZ));
}

// What the install recorded of the entry it added.
struct Registro {
    std::wstring acrescimo, vizinho;
    bool criado = false;
};

// The record in the product's key; false when there is none.
bool le_registro(HKEY produto, Registro& r)
{
    DWORD t;
    if (!le_valor(produto, nome_acrescimo, r.acrescimo, t) || r.acrescimo.empty())
        return false;
    le_valor(produto, nome_vizinho, r.vizinho, t);
    r.criado = RegQueryValueExW(produto, nome_criado, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    return true;
}

// The folder that an appended text names, without the separator before it.
std::wstring pasta_do_acrescimo(const std::wstring& acrescimo)
{
    return acrescimo[0] == L';' ? acrescimo.substr(1) : acrescimo;
}

// A line in the install's log.
void anota(MSIHANDLE instalacao, const wchar_t* texto)
{
    const MSIHANDLE r = MsiCreateRecord(1);
    MsiRecordSetStringW(r, 0, texto);
    MsiProcessMessage(instalacao, INSTALLMESSAGE_INFO, r);
    MsiCloseHandle(r);
}

// What the install handed the deferred action, as long as it can be.
std::wstring dados_da_acao(MSIHANDLE instalacao)
{
    std::wstring s(32768, L'\0');
    DWORD n = static_cast<DWORD>(s.size());
    if (MsiGetPropertyW(instalacao, L"CustomActionData", s.data(), &n) != ERROR_SUCCESS)
        n = 0;
    s.resize(n);
    return s;
}

// A property of the install, as long as it can be.
std::wstring propriedade(MSIHANDLE instalacao, const wchar_t* nome)
{
    std::wstring s(32768, L'\0');
    DWORD n = static_cast<DWORD>(s.size());
    if (MsiGetPropertyW(instalacao, nome, s.data(), &n) != ERROR_SUCCESS)
        n = 0;
    s.resize(n);
    return s;
}

} // namespace

// Install, upgrade and repair. The folder is appended when PATH lacks it; an upgrade
// into another folder puts the new one where the old one stands; a repair puts back only
// an entry that the install added. Nothing is added that would make PATH longer than
// Windows allows: the log says so, and the install goes on.
extern "C" __declspec(dllexport) UINT __stdcall AdicionaAoCaminho(MSIHANDLE instalacao)
{
    const std::wstring dados = dados_da_acao(instalacao);
    const size_t barra = dados.find(L'|');
    if (barra == nenhum)
        return ERROR_INSTALL_FAILURE;
    const bool reparo = barra > 0;
    // Checked again here, where it is written: the folder that the install resolved, made
    // plain, and nothing that is no full path on a drive.
    const std::wstring pasta = pasta_completa(dados.substr(barra + 1));
    if (pasta.empty()) {
        anota(instalacao, L"trocaletra: a pasta de instalação não é um caminho completo num disco; nada foi posto no "
                          L"PATH.");
        return ERROR_INSTALL_FAILURE;
    }
    Chaves c;
    if (!abre_ambiente(c))
        return ERROR_INSTALL_FAILURE;
    DWORD tipo;
    const std::wstring antes = estado(c.ambiente, tipo);
    const std::wstring caminho = texto_de(antes);
    // Already there, by the user's hand or by an earlier install: nothing is added, and
    // what an earlier install recorded stays recorded.
    if (procura(caminho, pasta).inicio != nenhum)
        return ERROR_SUCCESS;
    Registro r;
    const bool registrado = abre_produto(c, false) && le_registro(c.produto, r);
    Trecho anterior;
    if (registrado)
        anterior = procura(caminho, pasta_do_acrescimo(r.acrescimo), &r.vizinho);
    std::wstring novo, acrescimo;
    if (anterior.inicio != nenhum) {
        novo = caminho;
        novo.replace(anterior.inicio, anterior.fim - anterior.inicio, pasta);
        acrescimo = (r.acrescimo[0] == L';' ? L";" : L"") + pasta;
    } else if (registrado || !reparo) {
        acrescimo = caminho.empty() || caminho.back() == L';' ? pasta : L";" + pasta;
        novo = caminho + acrescimo;
    } else {
        return ERROR_SUCCESS;
    }
    if (novo.size() + 1 > maximo_caminho) {
        anota(instalacao, L"trocaletra: a pasta não foi posta no PATH, que passaria dos 32767 caracteres do Windows.");
        return ERROR_SUCCESS;
    }
    if (!abre_produto(c, true) || !muda_caminho(c, antes, L"=" + novo, tipo))
        return ERROR_INSTALL_FAILURE;
    if (anterior.inicio != nenhum)
        return grava_valor(c.produto, nome_acrescimo, acrescimo, REG_SZ) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
    return registra(c, novo, acrescimo, antes.empty() || r.criado) ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

// Uninstall: the entry that the install added comes out, and PATH goes if the install
// made it and nothing else is left in it. An upgrade leaves the entry where it stands
// (the new version takes it over), and does not call this.
extern "C" __declspec(dllexport) UINT __stdcall TiraDoCaminho(MSIHANDLE /*instalacao*/)
{
    Chaves c;
    if (!abre(c))
        return ERROR_SUCCESS;
    Registro r;
    if (!le_registro(c.produto, r))
        return ERROR_SUCCESS;
    DWORD tipo;
    const std::wstring antes = estado(c.ambiente, tipo);
    std::wstring caminho = texto_de(antes);
    const Trecho e = procura(caminho, pasta_do_acrescimo(r.acrescimo), &r.vizinho);
    const size_t n = r.acrescimo.size();
    if (e.inicio == nenhum) {
        // Gone already: PATH stays as it is.
    } else if (e.fim == caminho.size() && caminho.size() >= n &&
               caminho.compare(caminho.size() - n, n, r.acrescimo) == 0) {
        // Still at the end, as it was put: it goes with exactly what was added.
        caminho.resize(caminho.size() - n);
    } else if (e.inicio > 0) {
        // Elsewhere: with the separator before it, or after it when it is the first.
        caminho.erase(e.inicio - 1, e.fim - e.inicio + 1);
    } else {
        caminho.erase(0, e.fim < caminho.size() ? e.fim + 1 : e.fim);
    }
    // Kept for the rollback even when PATH stays as it is: the record goes either way.
    if (!antes.empty())
        muda_caminho(c, antes, caminho.empty() && r.criado ? std::wstring() : L"=" + caminho, tipo);
    for (const wchar_t* nome : registro)
        RegDeleteValueW(c.produto, nome);
    return ERROR_SUCCESS;
}

// The rollback of both: PATH and the record as they were, unless PATH has changed since.
// The product's key goes when nothing is left in it, kept copy or not: the run that
// fails may have made it.
extern "C" __declspec(dllexport) UINT __stdcall DesfazCaminho(MSIHANDLE /*instalacao*/)
{
    Chaves c;
    if (!abre(c))
        return ERROR_SUCCESS;
    HKEY d = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, chave_desfazer, 0, KEY_QUERY_VALUE | vista_64, &d) == ERROR_SUCCESS) {
        std::wstring antes, depois;
        DWORD tipo, t;
        const std::wstring agora = estado(c.ambiente, t);
        if (le_valor(d, nome_antes, antes, tipo) && le_valor(d, nome_depois, depois, t) && agora == depois &&
            grava_estado(c.ambiente, antes, tipo)) {
            for (const wchar_t* nome : registro)
                copia_valor(d, c.produto, nome);
        }
        RegCloseKey(d);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, chave_desfazer, vista_64, 0);
    }
    apaga_se_vazia(c.produto);
    return ERROR_SUCCESS;
}

// The commit of a script that succeeded, and the last action of one that cannot be rolled
// back: what the rollback would have needed goes, and the product's key with it when
// nothing else is left in it.
extern "C" __declspec(dllexport) UINT __stdcall ConfirmaCaminho(MSIHANDLE /*instalacao*/)
{
    Chaves c;
    if (!abre(c))
        return ERROR_SUCCESS;
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, chave_desfazer, vista_64, 0);
    apaga_se_vazia(c.produto);
    return ERROR_SUCCESS;
}

// The script's first action: a copy that an earlier run kept and never dropped (its
// rollback disabled, say) is not this run's, and a rollback of this run must not put it
// back.
extern "C" __declspec(dllexport) UINT __stdcall DescartaDesfazer(MSIHANDLE /*instalacao*/)
{
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, chave_desfazer, vista_64, 0);
    return ERROR_SUCCESS;
}

// Before the launch conditions, when a folder is chosen (a first install, or an INSTALLDIR
// other than the remembered one): PastaEscolhida is set, and INSTALLDIR made plain when it
// is a full path on a drive. Otherwise PastaDeRede is set for a network share, and
// PastaRelativa for anything else (a relative folder, one relative to a drive, one on no
// drive, a verbatim \\?\ or device \\.\ name), which the launch conditions refuse. An
// uninstall, and a run with the remembered folder, choose none: nothing of the folder may
// block them.
extern "C" __declspec(dllexport) UINT __stdcall ConferePasta(MSIHANDLE instalacao)
{
    const bool instalado = !propriedade(instalacao, L"Installed").empty();
    // An uninstall acts on the folder where Windows Installer put the program, whatever
    // folder is remembered or given: files are removed from the folder this run resolves.
    if (instalado && propriedade(instalacao, L"REMOVE") == L"ALL") {
        std::wstring programa(32768, L'\0');
        DWORD n = static_cast<DWORD>(programa.size());
        const std::wstring produto = propriedade(instalacao, L"ProductCode");
        if (MsiGetComponentPathW(produto.c_str(), componente_do_programa, programa.data(), &n) == INSTALLSTATE_LOCAL) {
            programa.resize(n);
            const size_t barra = programa.find_last_of(L'\\');
            if (barra != nenhum)
                MsiSetPropertyW(instalacao, L"INSTALLDIR", programa.substr(0, barra + 1).c_str());
        }
        return ERROR_SUCCESS;
    }
    const std::wstring pasta = propriedade(instalacao, L"INSTALLDIR");
    if (pasta.empty() || (instalado && pasta == propriedade(instalacao, L"PASTAANTERIOR")))
        return ERROR_SUCCESS;
    MsiSetPropertyW(instalacao, L"PastaEscolhida", L"1");
    const std::wstring plana = pasta_completa(pasta);
    const bool barras =
        pasta.size() > 2 && (pasta[0] == L'\\' || pasta[0] == L'/') && (pasta[1] == L'\\' || pasta[1] == L'/');
    const bool especial = barras && (pasta[2] == L'?' || pasta[2] == L'.');
    if (!plana.empty())
        MsiSetPropertyW(instalacao, L"INSTALLDIR", plana.c_str());
    else if (barras && !especial)
        MsiSetPropertyW(instalacao, L"PastaDeRede", L"1");
    else
        MsiSetPropertyW(instalacao, L"PastaRelativa", L"1");
    return ERROR_SUCCESS;
}

// Before the files go in (immediately, once the folders are resolved): the folders above
// INSTALLDIR that do not exist yet, which the install will make, deepest first, and those
// that an earlier install recorded, for AnotaPastas. Read now, before an upgrade removes
// the earlier version: under Wine its removal takes its record with it.
extern "C" __declspec(dllexport) UINT __stdcall PastasNovas(MSIHANDLE instalacao)
{
    std::wstring pasta = pasta_completa(propriedade(instalacao, L"INSTALLDIR"));
    std::wstring novas;
    for (size_t barra; !pasta.empty() && (barra = pasta.find_last_of(L'\\')) != nenhum && barra > 2;) {
        pasta.resize(barra);
        if (GetFileAttributesW(pasta.c_str()) != INVALID_FILE_ATTRIBUTES)
            break;
        novas += pasta + L"|";
    }
    HKEY produto = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, chave_produto, 0, KEY_QUERY_VALUE | vista_64, &produto) == ERROR_SUCCESS) {
        std::wstring anteriores;
        DWORD tipo;
        if (le_valor(produto, nome_pastas, anteriores, tipo))
            novas += anteriores;
        RegCloseKey(produto);
    }
    MsiSetPropertyW(instalacao, L"AnotaPastas", novas.c_str());
    return ERROR_SUCCESS;
}

// Deferred, as the install's files go in: records the folders that PastasNovas found. The record as
// it was is kept first in the rollback's key, as muda_caminho keeps PATH's; DesfazPastas,
// the rollback, puts it back only when this run changed it (Wine runs rollback actions in
// the script's course too).
extern "C" __declspec(dllexport) UINT __stdcall AnotaPastas(MSIHANDLE instalacao)
{
    const std::wstring novas = dados_da_acao(instalacao);
    if (novas.empty())
        return ERROR_SUCCESS;
    Chaves c;
    HKEY d = nullptr;
    if (!abre_produto(c, true) ||
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, chave_desfazer, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | vista_64,
                        nullptr, &d, nullptr) != ERROR_SUCCESS)
        return ERROR_INSTALL_FAILURE;
    std::wstring marca;
    DWORD tipo;
    bool ok = true;
    if (!le_valor(d, nome_pastas_mudadas, marca, tipo)) {
        copia_valor(c.produto, d, nome_pastas);
        ok = grava_valor(d, nome_pastas_mudadas, L"1", REG_SZ);
    }
    RegCloseKey(d);
    ok = ok && grava_valor(c.produto, nome_pastas, novas, REG_SZ);
    return ok ? ERROR_SUCCESS : ERROR_INSTALL_FAILURE;
}

extern "C" __declspec(dllexport) UINT __stdcall DesfazPastas(MSIHANDLE /*instalacao*/)
{
    Chaves c;
    HKEY d = nullptr;
    if (!abre_produto(c, false) ||
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, chave_desfazer, 0, KEY_QUERY_VALUE | vista_64, &d) != ERROR_SUCCESS)
        return ERROR_SUCCESS;
    std::wstring marca;
    DWORD tipo;
    if (le_valor(d, nome_pastas_mudadas, marca, tipo))
        copia_valor(d, c.produto, nome_pastas);
    RegCloseKey(d);
    return ERROR_SUCCESS;
}

// Deferred, at the uninstall's end, once the files and the install's own folder are gone:
// the folders that the install made above it go too, deepest first, each only if it is
// empty (what the user put there since keeps it).
extern "C" __declspec(dllexport) UINT __stdcall TiraPastas(MSIHANDLE /*instalacao*/)
{
    Chaves c;
    if (!abre_produto(c, false))
        return ERROR_SUCCESS;
    std::wstring pastas;
    DWORD tipo;
    if (le_valor(c.produto, nome_pastas, pastas, tipo))
        for (size_t inicio = 0, fim; (fim = pastas.find(L'|', inicio)) != nenhum; inicio = fim + 1)
            RemoveDirectoryW(pastas.substr(inicio, fim - inicio).c_str());
    RegDeleteValueW(c.produto, nome_pastas);
    apaga_se_vazia(c.produto);
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall AvisaDoCaminho(MSIHANDLE /*instalacao*/)
{
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"), SMTO_ABORTIFHUNG,
                        5000, nullptr);
    return ERROR_SUCCESS;
}
