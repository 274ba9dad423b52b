// The floor of a filter that goes one character at a time through stdio streams: the
// same reads and writes as trocaletra, with the same buffer size, and no work per byte.
//   copia IN OUT
#include <cstdio>

// Given its buffer, as trocaletra does: glibc ignores the size otherwise.
static char buffer_entrada[1 << 16];
static char buffer_saida[1 << 16];

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    std::FILE* entrada = std::fopen(argv[1], "r");
    std::FILE* saida = std::fopen(argv[2], "w");
    if (!entrada || !saida)
        return 1;
    if (std::setvbuf(entrada, buffer_entrada, _IOFBF, sizeof buffer_entrada) != 0 ||
        std::setvbuf(saida, buffer_saida, _IOFBF, sizeof buffer_saida) != 0)
        return 1;
    int c;
    while ((c = getc_unlocked(entrada)) != EOF)
        putc_unlocked(c, saida);
    return std::ferror(entrada) || std::fclose(saida) != 0;
}
