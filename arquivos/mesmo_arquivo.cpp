// Whether the output may be the input, so that emptying it would lose the text: the same
// rule on every platform, over the platform's states of the two open files.
#include "arquivos.h"
#include "mesmo_arquivo.h"

// Only a file with a length to cut can lose text by its emptying: a device, a pipe, a
// terminal or a console is written as cat writes it, and so is an input that it may also
// be. A disk is the input when the input lies on it, and a file when it is the input's
// disk. Two files on two file systems are judged by their states, which are read again
// before anything is cut: a file that another program writes between the readings could
// make one file look like two.
Esvaziamento esvazia_saida(std::FILE* entrada, std::FILE* saida, const char* caminho)
{
    Estado se, ss;
    if (!estado_do_fluxo(saida, ss) || !estado_do_fluxo(entrada, se))
        return saida_nao_esvaziada;
    if (guarda_bytes(ss) && escreve_em(ss, se))
        return mesmo_arquivo;
    if (!tem_comprimento(ss))
        return saida_esvaziada;
    if (noutro_sistema(se, ss)) {
        // An empty input has nothing to lose.
        if (comprimento(se) != 0 && parecidos(se, ss)) {
            switch (compara_bytes(entrada, saida, caminho, ss)) {
            case bytes_iguais:
                return mesmo_arquivo;
            case bytes_ilegiveis:
                return saida_nao_esvaziada;
            case bytes_diferentes:
                break;
            }
        }
        if (!parado(entrada, se) || !parado(saida, ss))
            return saida_nao_esvaziada;
    }
    // An empty file needs no emptying, which on a full disk can fail.
    if (comprimento(ss) == 0)
        return saida_esvaziada;
    return esvazia(saida) ? saida_esvaziada : saida_nao_esvaziada;
}
