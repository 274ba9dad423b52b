// An independent model of the cipher's byte rules, written from its description,
// that the tests hold the program to.
#pragma once

#include <string>
#include <string_view>

// Ciphertexts already on disk depend on the key: it must never change.
inline constexpr std::string_view chave_modelo = "qwertyuiopasdfghjklzxcvbnm";

// Each group lists the ISO 8859-1 accented letters that fold to its last letter.
// clang-format off
inline constexpr std::string_view grupos_acentos[] = {
    "\xC0\xC1\xC2\xC3\xE0\xE1\xE2\xE3" "a",
    "\xC7\xE7" "c",
    "\xC8\xC9\xCA\xE8\xE9\xEA" "e",
    "\xCC\xCD\xEC\xED" "i",
    "\xD3\xD4\xD5\xF3\xF4\xF5" "o",
};
// clang-format on

inline int dobra_modelo(int c)
{
    for (std::string_view g : grupos_acentos)
        if (g.substr(0, g.size() - 1).find(static_cast<char>(c)) != std::string_view::npos)
            return g.back();
    return c;
}

inline bool maiuscula_modelo(int c)
{
    return c >= 'A' && c <= 'Z';
}
inline bool minuscula_modelo(int c)
{
    return c >= 'a' && c <= 'z';
}

/// Folded and lower-cased as enciphering sees it, before substitution.
inline std::string dobrado_modelo(std::string_view texto)
{
    std::string s;
    for (char byte : texto) {
        int c = dobra_modelo(static_cast<unsigned char>(byte));
        s += static_cast<char>(maiuscula_modelo(c) ? c + ('a' - 'A') : c);
    }
    return s;
}

inline std::string cifra_modelo(std::string_view claro)
{
    std::string s = dobrado_modelo(claro);
    for (char& c : s)
        if (minuscula_modelo(static_cast<unsigned char>(c)))
            c = chave_modelo[static_cast<size_t>(c - 'a')];
    return s;
}

/// Upper-case letters have no plain letter and vanish; the rest of a ciphertext passes unchanged.
inline std::string decifra_modelo(std::string_view cifrado)
{
    std::string s;
    for (char c : cifrado) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (minuscula_modelo(b))
            s += static_cast<char>('a' + chave_modelo.find(c));
        else if (!maiuscula_modelo(b))
            s += c;
    }
    return s;
}
