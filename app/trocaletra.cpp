// trocaletra: enciphers a text file with a fixed letter substitution, and deciphers it back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cifra.h"
#include "programa.h"

/// Writes the usage text to standard output and ends the process with status 1.
[[noreturn]] static void mostra_uso()
{
    // The status says it all the same when the text cannot be written.
    (void)std::fputs("Utilizacao: \n"
                     "trocaletra CIFRA <arq_claro> <arq_cifrado>\n"
                     "ou\n"
                     "trocaletra DECIFRA <arq_cifrado> <arq_claro>\n",
                     stdout);
    std::exit(1);
}

int trocaletra(int argc, char* argv[])
{
    limpa_console();
    if (argc != 4)
        mostra_uso();
    if (std::strcmp(argv[1], "CIFRA") == 0)
        return cifra_arquivo(argv[2], argv[3]);
    if (std::strcmp(argv[1], "DECIFRA") == 0)
        return decifra_arquivo(argv[2], argv[3]);
    mostra_uso();
}
