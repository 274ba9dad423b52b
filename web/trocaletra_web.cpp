// The web page's way into the cipher: its worker puts each block of the text in
// `entrada`, calls converte_web, and takes the block written from `saida`. One run at a
// time, from inicia_web to the block marked the last; the blocks converted are
// fingerprinted as they go, and so are those of impressao_web, from inicia_impressao_web on.
#include <emscripten.h>

#include "codificacoes.h"
#include "impressao.h"

namespace {

/// The bytes of a block the worker hands over: small enough that the page shows progress
/// every megabyte, large enough that a call costs nothing beside it.
constexpr int tamanho_do_bloco = 1 << 20;

unsigned char entrada[tamanho_do_bloco];
unsigned char saida[saida_maxima(tamanho_do_bloco)];
Conversor conversor;
Impressao impressao;

} // namespace

/// Where the worker puts a block, of at most bloco_web() bytes.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned char* entrada_web()
{
    return entrada;
}

/// Where converte_web writes its output.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned char* saida_web()
{
    return saida;
}

/// The most bytes a block may have.
extern "C" EMSCRIPTEN_KEEPALIVE int bloco_web()
{
    return tamanho_do_bloco;
}

/// Starts a run of CIFRA (`cifrar` not zero) or DECIFRA over a text in `codificacao`, a Codificacao.
extern "C" EMSCRIPTEN_KEEPALIVE void inicia_web(int cifrar, int codificacao)
{
    inicia_conversor(conversor, cifrar != 0, static_cast<Codificacao>(codificacao));
    inicia_impressao(impressao);
}

/// Converts the block of n bytes in entrada_web() (`fim`: the last) into saida_web(); returns as converte does.
extern "C" EMSCRIPTEN_KEEPALIVE int converte_web(int n, int fim)
{
    acrescenta(impressao, entrada, static_cast<std::size_t>(n));
    return static_cast<int>(converte(conversor, entrada, static_cast<std::size_t>(n), saida, fim != 0));
}

/// The encoding of the text so far, a Codificacao.
extern "C" EMSCRIPTEN_KEEPALIVE int codificacao_web()
{
    return codificacao_lida(conversor);
}

/// Starts a fingerprint of a content alone, with no run.
extern "C" EMSCRIPTEN_KEEPALIVE void inicia_impressao_web()
{
    inicia_impressao(impressao);
}

/// Takes the n bytes in entrada_web() into the fingerprint.
extern "C" EMSCRIPTEN_KEEPALIVE void impressao_web(int n)
{
    acrescenta(impressao, entrada, static_cast<std::size_t>(n));
}

/// Half of the fingerprint so far: its high 32 bits (`alta` not zero) or its low ones.
extern "C" EMSCRIPTEN_KEEPALIVE unsigned resumo_web(int alta)
{
    const std::uint64_t r = resumo(impressao);
    return static_cast<unsigned>(alta ? r >> 32 : r);
}
