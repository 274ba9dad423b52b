// The filters over a text in the encoding it was written in: UTF-8, UTF-16 or the single
// bytes of Windows-1252, as the web page reads a file or its text box. Each character
// that the filters' bytes have (those of Latin-1) goes through the filter; any other
// character passes unchanged, as a byte the filters do not change would. UTF-8 and
// UTF-16 are put in composed form (NFC) first, so that a decomposed “ã” folds as “ã”.
// The text comes in blocks and leaves in blocks of the same encoding, in constant memory.
#pragma once

#include <cstddef>
#include <cstdint>

/// The encodings of a text: `automatica` asks the converter to find out.
enum Codificacao : int {
    automatica = 0,
    utf_8 = 1,
    utf_16 = 2, ///< by its byte order mark; little-endian without one
    windows_1252 = 3,
    utf_16le = 4, ///< as the converter found it
    utf_16be = 5, ///< as the converter found it
};

/// What converte answers for a text that is not in its encoding.
constexpr std::ptrdiff_t texto_invalido = -1;
/// What converte answers when the automatic choice took UTF-8 and the text proved not to
/// be: the caller starts again, from the first byte, as Windows-1252.
constexpr std::ptrdiff_t recomecar_em_windows_1252 = -2;

/// The most code points held back to be composed with what follows: a longer run of marks is cut.
constexpr int maximo_do_segmento = 32;

/// Bytes of output that a block of n bytes may need: three times its length, as composing
/// may give, and what was held back from the blocks before.
constexpr std::size_t saida_maxima(std::size_t n) noexcept
{
    return 3 * n + std::size_t{4} * (maximo_do_segmento + 4) + 16;
}

/// A run of one filter over a text, from its first block to its last.
struct Conversor {
    std::int16_t filtro[256];  ///< each byte's output, or -1 for a byte dropped
    Codificacao codificacao;   ///< as asked, then as found
    bool pode_voltar;          ///< asked automatica: text that is not UTF-8 is Windows-1252
    bool confirmado;           ///< a character past ASCII was read as UTF-8
    unsigned char pendente[4]; ///< the bytes of a character a block ended in
    int n_pendente;
    std::uint32_t segmento[maximo_do_segmento]; ///< code points held to be composed
    int n_segmento;
    bool decomposto; ///< the segment's first code point was decomposed
};

/// Starts `c` for a run of CIFRA (`cifrar`) or DECIFRA over a text in `codificacao`.
void inicia_conversor(Conversor& c, bool cifrar, Codificacao codificacao);

/// Converts the n bytes at `entrada` into `saida`, which holds saida_maxima(n) bytes; `fim`
/// marks the last block. Returns the bytes written, texto_invalido or recomecar_em_windows_1252.
std::ptrdiff_t converte(Conversor& c, const unsigned char* entrada, std::size_t n, unsigned char* saida, bool fim);

/// The encoding of the text so far: automatica until the converter has found one.
Codificacao codificacao_lida(const Conversor& c);
