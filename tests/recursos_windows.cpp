// Checks what Windows reads from trocaletra.exe besides its code: the manifest, the
// version resource, the absence of a build time stamp, and that it imports none of the
// narrow functions that would pass a word or a file name through the ANSI code page.
//   recursos.exe PROGRAM VERSION
// Prints one line per check and "recursos: N passed, N failed"; status 1 on any failure.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int passaram = 0, falharam = 0;

void confere(bool ok, const char* o_que, const std::string& visto = "")
{
    std::printf("%s %s%s%s\n", ok ? "ok" : "FALHA", o_que, visto.empty() ? "" : ": ", visto.c_str());
    ++(ok ? passaram : falharam);
}

std::string utf8(const wchar_t* w)
{
    char s[1024];
    return WideCharToMultiByte(CP_UTF8, 0, w, -1, s, sizeof s, nullptr, nullptr) ? s : "";
}

std::string valor(const void* info, const wchar_t* nome)
{
    std::wstring caminho = std::wstring(L"\\StringFileInfo\\041604B0\\") + nome;
    void* p = nullptr;
    UINT n = 0;
    return VerQueryValueW(info, caminho.c_str(), &p, &n) && n ? utf8(static_cast<wchar_t*>(p)) : "";
}

// The functions that `exe` imports, by name, read from its import directory.
std::string importacoes(const wchar_t* exe)
{
    HMODULE m = LoadLibraryExW(exe, nullptr, DONT_RESOLVE_DLL_REFERENCES);
    if (!m)
        return "";
    const auto* const base = reinterpret_cast<const unsigned char*>(m);
    const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* const nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    std::string nomes;
    for (const auto* d = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d)
        for (const auto* t = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
             t->u1.AddressOfData; ++t)
            if (!IMAGE_SNAP_BY_ORDINAL(t->u1.Ordinal))
                nomes += std::string(" ") +
                         reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + t->u1.AddressOfData)->Name + " ";
    return nomes;
}

} // namespace

int wmain(int argc, wchar_t* argv[])
{
    if (argc != 3)
        return 2;
    const wchar_t* exe = argv[1];
    const std::string versao = utf8(argv[2]);

    HMODULE m = LoadLibraryExW(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HRSRC r = m ? FindResourceW(m, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
    std::string manifesto;
    if (r)
        manifesto.assign(static_cast<const char*>(LockResource(LoadResource(m, r))), SizeofResource(m, r));
    confere(r != nullptr, "manifest is resource 1");
    confere(manifesto.find("level=\"asInvoker\"") != std::string::npos, "manifest asks for asInvoker");
    confere(manifesto.find("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}") != std::string::npos,
            "manifest supports Windows 10 and 11");
    confere(manifesto.find(">true</longPathAware>") != std::string::npos, "manifest is longPathAware");
    // The project's icon, which Explorer shows for the program: icon group 1.
    confere(m && FindResourceW(m, MAKEINTRESOURCEW(1), RT_GROUP_ICON) != nullptr, "the project's icon");

    DWORD n = GetFileVersionInfoSizeW(exe, nullptr);
    std::string info(n, '\0');
    const bool tem = n && GetFileVersionInfoW(exe, 0, n, info.data());
    confere(tem, "version resource");
    struct Par {
        WORD lingua, codigo;
    }* traducao = nullptr;
    UINT tamanho = 0;
    confere(
        tem &&
            VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&traducao), &tamanho) &&
            tamanho >= sizeof(Par) && traducao->lingua == 0x0416,
        "language Portuguese (Brazil)");
    VS_FIXEDFILEINFO* fixa = nullptr;
    confere(tem && VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixa), &tamanho) && fixa &&
                fixa->dwSignature == 0xFEEF04BD,
            "fixed version");
    char numeros[64] = "";
    if (fixa)
        static_cast<void>(std::snprintf(numeros, sizeof numeros, "%lu.%lu.%lu", fixa->dwFileVersionMS >> 16,
                                        fixa->dwFileVersionMS & 0xFFFF, fixa->dwFileVersionLS >> 16));
    confere(versao == numeros, "fixed file version", numeros);
    confere(valor(info.data(), L"FileVersion") == versao, "FileVersion", valor(info.data(), L"FileVersion"));
    confere(valor(info.data(), L"ProductVersion") == versao, "ProductVersion", valor(info.data(), L"ProductVersion"));
    confere(valor(info.data(), L"ProductName") == "trocaletra", "ProductName");
    confere(valor(info.data(), L"OriginalFilename") == "trocaletra.exe", "OriginalFilename");
    confere(!valor(info.data(), L"FileDescription").empty(), "FileDescription");
    confere(!valor(info.data(), L"CompanyName").empty(), "CompanyName");
    confere(valor(info.data(), L"LegalCopyright").find("MIT") != std::string::npos, "LegalCopyright names MIT",
            valor(info.data(), L"LegalCopyright"));

    // The PE header's TimeDateStamp, which a linker sets to the time of the build by default.
    std::FILE* f = _wfopen(exe, L"rb");
    IMAGE_DOS_HEADER dos{};
    IMAGE_FILE_HEADER cabecalho{};
    DWORD assinatura = 0;
    const bool lido = f && std::fread(&dos, sizeof dos, 1, f) == 1 && std::fseek(f, dos.e_lfanew, SEEK_SET) == 0 &&
                      std::fread(&assinatura, sizeof assinatura, 1, f) == 1 &&
                      std::fread(&cabecalho, sizeof cabecalho, 1, f) == 1;
    if (f)
        static_cast<void>(std::fclose(f));
    confere(lido && assinatura == IMAGE_NT_SIGNATURE && cabecalho.TimeDateStamp == 0, "no build time stamp");

    const std::string usadas = importacoes(exe);
    confere(usadas.find(" __wgetmainargs ") != std::string::npos, "words from the UTF-16 command line");
    // The stack protector's runtime (libssp) is linked in: it seeds the guard with
    // CryptGenRandom, and imports _open to report a smashed stack on /dev/tty, a fixed
    // name; so _open is missing from the list below. Every file of a run is opened by
    // _wopen or CreateFileW, which the end-to-end name cases check file by file.
    confere(usadas.find(" __stack_chk_fail ") != std::string::npos ||
                usadas.find(" CryptGenRandom ") != std::string::npos,
            "stack protector");
    for (const char* estreita : {"__getmainargs", "GetCommandLineA", "CommandLineToArgvA", "CreateFileA", "_sopen",
                                 "fopen", "freopen", "_stat", "_stat64", "_access", "GetFullPathNameA"})
        confere(usadas.find(std::string(" ") + estreita + " ") == std::string::npos, "does not import", estreita);

    std::printf("recursos: %d passed, %d failed\n", passaram, falharam);
    return falharam ? 1 : 0;
}
