// The substitution cipher: the key, the accent folding and the two file filters.
#pragma once

/// One entry of the key: a plain letter and the letter written for it in a ciphertext.
struct Par {
    char clara;
    char substituta;
};

/// The key: entry i enciphers the letter 'a' + i; the 26 substitutes are a-z, each once.
extern const Par tabela_chave[26];

/// What decifra_letra answers for a character that no entry enciphers to; no byte has this value.
constexpr int sem_letra = -1;

/// Returns the substitute of the lower-case letter `letra`; any other argument is the caller's error.
int cifra_letra(int letra);

/// Returns the plain letter whose substitute is `c`, or sem_letra when there is none (upper case included).
int decifra_letra(int c);

/// Returns the lower-case base letter of a byte of the Latin-1 accent table, and every other byte unchanged.
int tira_acento(int c);

/// Enciphers the file arq_claro into arq_cifrado and returns the status of closing the input (0 or -1).
/// Ends the process with a message and status 1 when a file cannot be opened, read or written,
/// when both paths name one file, or when that cannot be told; the file is then left as it was.
int cifra_arquivo(const char* arq_claro, const char* arq_cifrado);

/// Deciphers the file arq_cifrado into arq_claro and returns the status of closing the input (0 or -1).
/// Fails as cifra_arquivo does, with the messages of the opposite roles.
int decifra_arquivo(const char* arq_cifrado, const char* arq_claro);
