// The floor of a filter that goes one character at a time through stdio streams: the
// same reads and writes as trocaletra, with the same buffer size, and no work per byte.
//   copia IN OUT
#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc != 3)
        return 2;
    std::FILE* entrada = std::fopen(argv[1], "r");
    std::FILE* saida = std::fopen(argv[2], "w");
    if (!entrada || !saida)
        return 1;
    std::setvbuf(entrada, nullptr, _IOFBF, 1 << 16);
    std::setvbuf(saida, nullptr, _IOFBF, 1 << 16);
    int c;
    while ((c = getc_unlocked(entrada)) != EOF)
        putc_unlocked(c, saida);
    return std::ferror(entrada) || std::fclose(saida) != 0;
}
