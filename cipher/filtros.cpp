// The two file filters and the accent folding that enciphering applies first.
#include <cstdio>
#include <cstdlib>

#include "arquivos.h"
#include "caracteres.h"
#include "cifra.h"
#include "texto.h"

namespace {

// A message names a file by its role, so the two filters use the same messages in opposite order.
struct Papel {
    const char* abrir;
    const char* ler;
    const char* gravar;
};

constexpr Papel claro = {
    "Erro ao abrir o arquivo em texto claro\n",
    "Erro ao ler o arquivo em texto claro\n",
    "Erro ao gravar o arquivo em texto claro\n",
};

constexpr Papel cifrado = {
    "Erro ao abrir o arquivo em texto cifrado\n",
    "Erro ao ler o arquivo em texto cifrado\n",
    "Erro ao gravar o arquivo em texto cifrado\n",
};

constexpr char mensagem_mesmo_arquivo[] = "Erro: o arquivo em texto claro e o arquivo em texto cifrado sao o mesmo\n";

// Standard output, unless it may be a file the command line names, then standard errors,
// unless that may be too; null when neither may take the message.
std::FILE* fluxo_de_mensagens(const Arquivos& a)
{
    if (aceita_mensagem(stdout, a))
        return stdout;
    if (aceita_mensagem(stderr, a))
        return stderr;
    return nullptr;
}

// Ending the process writes out what the streams still hold, so output written so far
// stays. `destino` is where the message may go (null: nowhere), as fluxo_de_mensagens
// chose it while the files it must not land in were open.
[[noreturn]] void termina(const char* mensagem, std::FILE* destino)
{
    // A message that cannot be written has nowhere else to go: the status tells.
    if (destino)
        (void)std::fputs(mensagem, destino);
    std::exit(1);
}

// Messages go to standard output, unless it may be the input's or the output's file: a
// message written there would land in the input, or over the text already written. The
// text written so far goes out first, and only then is the message's stream chosen: an
// output whose text is all still in its buffer looks empty, and an empty look-alike may
// take a message. On a terminal that is also the output, the message then follows the
// text rather than being scrolled away by it.
[[noreturn]] void falha(const char* mensagem, const Arquivos& a)
{
    if (a.saida)
        (void)std::fflush(a.saida);
    termina(mensagem, fluxo_de_mensagens(a));
}

// A refused output is discarded before the message is written, and the message's stream
// chosen while the output is still open: it may be that very file.
[[noreturn]] void recusa(const char* mensagem, const Arquivos& a, Saida s)
{
    std::FILE* const destino = fluxo_de_mensagens(a);
    descarta_saida(s, a.arq_saida);
    termina(mensagem, destino);
}

// Larger than the default of one disk block: fewer system calls per megabyte. They are
// static because glibc ignores the size asked of setvbuf unless it is given the buffer;
// a process runs one filter, so one pair serves.
constexpr size_t tamanho_buffer = 1 << 16;
char buffer_entrada[tamanho_buffer];
char buffer_saida[tamanho_buffer];

// The output is emptied only once it is known not to be the input: a file given twice
// keeps its text. A refused output that the run created is removed again.
Arquivos abre(const char* arq_entrada, const Papel& entrada, const char* arq_saida, const Papel& saida)
{
    Arquivos a = {arq_entrada, arq_saida, abre_entrada(arq_entrada), nullptr};
    if (!a.entrada)
        falha(entrada.abrir, a);
    const Saida s = abre_saida(arq_saida, a.entrada);
    if (!s.fluxo)
        falha(saida.abrir, a);
    a.saida = s.fluxo;
    switch (esvazia_saida(a.entrada, a.saida, arq_saida)) {
    case saida_esvaziada:
        break;
    case mesmo_arquivo:
        recusa(mensagem_mesmo_arquivo, a, s);
    case saida_nao_esvaziada:
        // Among them an output that cannot be told apart from the input, which it may be.
        recusa(saida.abrir, a, s);
    }
    // Nothing has been read or written yet, so the buffers can still be chosen; a stream
    // that refused one keeps its own.
    (void)std::setvbuf(a.entrada, buffer_entrada, _IOFBF, tamanho_buffer);
    (void)std::setvbuf(a.saida, buffer_saida, buffer_da_saida(a.saida, a.entrada), tamanho_buffer);
    return a;
}

// The loop ends at the end of the input or on a read error; only the second is a failure.
// Some C runtimes' fclose drops the error of the last write it makes, so flush first.
// Where a failed close's message may go is asked while the output is still open.
int fecha(const Arquivos& a, const Papel& entrada, const Papel& saida)
{
    if (std::ferror(a.entrada))
        falha(entrada.ler, a);
    if (std::fflush(a.saida) != 0)
        falha(saida.gravar, a);
    std::FILE* const destino = fluxo_de_mensagens(a);
    if (std::fclose(a.saida) != 0)
        termina(saida.gravar, destino);
    return std::fclose(a.entrada);
}

} // namespace

// Any word may name a file: the output's word forgotten (`trocaletra CIFRA carta.txt
// >>carta.txt`) leaves standard output on the input. Each word is held to the rule that
// a run's two files are, two at a time.
std::FILE* fluxo_do_uso(int argc, char* const palavras[])
{
    for (std::FILE* f : {stdout, stderr}) {
        bool aceita = true;
        for (int i = 1; aceita && i < argc; i += 2)
            aceita = aceita_mensagem(f, {palavras[i], palavras[i + 1 < argc ? i + 1 : i], nullptr, nullptr});
        if (aceita)
            return f;
    }
    return nullptr;
}

// The loops keep the two streams in variables of their own: `a` is passed by reference
// to the failure path, so the compiler would read its fields again after every call.
int cifra_arquivo(const char* arq_claro, const char* arq_cifrado)
{
    const Arquivos a = abre(arq_claro, claro, arq_cifrado, cifrado);
    std::FILE* const entrada = a.entrada;
    std::FILE* const saida = a.saida;
    int c;
    while ((c = le_caractere(entrada)) != EOF)
        if (grava_caractere(cifra_caractere(c), saida) == EOF)
            falha(cifrado.gravar, a);
    return fecha(a, claro, cifrado);
}

int decifra_arquivo(const char* arq_cifrado, const char* arq_claro)
{
    const Arquivos a = abre(arq_cifrado, cifrado, arq_claro, claro);
    std::FILE* const entrada = a.entrada;
    std::FILE* const saida = a.saida;
    int c;
    while ((c = le_caractere(entrada)) != EOF)
        if ((c = decifra_caractere(c)) != sem_letra && grava_caractere(c, saida) == EOF)
            falha(claro.gravar, a);
    return fecha(a, cifrado, claro);
}
