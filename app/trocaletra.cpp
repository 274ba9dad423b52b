// trocaletra: enciphers a text file with a fixed letter substitution, and deciphers it back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cifra.h"
#include "programa.h"

/// Writes the usage text where a message may go (standard output, as a rule) and ends the process with status 1.
[[noreturn]] static void mostra_uso(int argc, char* argv[])
{
    // The status says it all the same when the text cannot be written, or goes nowhere.
    if (std::FILE* const destino = fluxo_do_uso(argc, argv))
        (void)std::fputs("Utilizacao: \n"
                         "trocaletra CIFRA <arq_claro> <arq_cifrado>\n"
                         "ou\n"
                         "trocaletra DECIFRA <arq_cifrado> <arq_claro>\n",
                         destino);
    std::exit(1);
}

int trocaletra(int argc, char* argv[])
{
    limpa_console();
    if (argc != 4)
        mostra_uso(argc, argv);
    if (std::strcmp(argv[1], "CIFRA") == 0)
        return cifra_arquivo(argv[2], argv[3]);
    if (std::strcmp(argv[1], "DECIFRA") == 0)
        return decifra_arquivo(argv[2], argv[3]);
    mostra_uso(argc, argv);
}
