// The filters over a text in UTF-8, UTF-16 or Windows-1252: decoding, composing (NFC),
// the filter's byte table, encoding again.
#include "codificacoes.h"

#include <algorithm>
#include <iterator>

#include "caracteres.h"
#include "tabelas_nfc.h"

namespace {

// The Hangul syllables are composed and decomposed by rule, not by table.
constexpr std::uint32_t hangul_s = 0xAC00, hangul_l = 0x1100, hangul_v = 0x1161, hangul_t = 0x11A7;
constexpr std::uint32_t n_l = 19, n_v = 21, n_t = 28, n_s = n_l * n_v * n_t;

int classe(std::uint32_t p)
{
    // Nothing below U+0300 is a mark: most text never reaches the search.
    if (p < 0x300)
        return 0;
    const Classe_nfc* const fim = std::end(classes_nfc);
    const Classe_nfc* const c = std::lower_bound(std::begin(classes_nfc), fim, p,
                                                 [](const Classe_nfc& k, std::uint32_t q) { return k.ultimo < q; });
    return c != fim && c->primeiro <= p ? c->classe : 0;
}

// The full decomposition of p, zero-padded, or null for a code point that has none.
const std::uint32_t* decomposicao(std::uint32_t p)
{
    if (p < 0xC0)
        return nullptr;
    const Decomposicao_nfc* const fim = std::end(decomposicoes_nfc);
    const Decomposicao_nfc* const d = std::lower_bound(
        std::begin(decomposicoes_nfc), fim, p, [](const Decomposicao_nfc& k, std::uint32_t q) { return k.ponto < q; });
    return d != fim && d->ponto == p ? d->partes : nullptr;
}

// What `primeiro` and `segundo` compose to, or zero.
std::uint32_t composto(std::uint32_t primeiro, std::uint32_t segundo)
{
    if (primeiro - hangul_l < n_l && segundo - hangul_v < n_v)
        return hangul_s + ((primeiro - hangul_l) * n_v + (segundo - hangul_v)) * n_t;
    if (primeiro - hangul_s < n_s && (primeiro - hangul_s) % n_t == 0 && segundo - hangul_t - 1 < n_t - 1)
        return primeiro + (segundo - hangul_t);
    const Par_nfc* const fim = std::end(pares_nfc);
    const Par_nfc* const q = std::lower_bound(
        std::begin(pares_nfc), fim, Par_nfc{primeiro, segundo, 0}, [](const Par_nfc& x, const Par_nfc& y) {
            return x.primeiro < y.primeiro || (x.primeiro == y.primeiro && x.segundo < y.segundo);
        });
    return q != fim && q->primeiro == primeiro && q->segundo == segundo ? q->composto : 0;
}

// A code point through the filter, then in the text's encoding.
void escreve(const Conversor& c, unsigned char*& s, std::uint32_t p)
{
    if (p < 256) {
        const int f = c.filtro[p];
        if (f < 0)
            return;
        p = static_cast<std::uint32_t>(f);
    }
    switch (c.codificacao) {
    case utf_16le:
    case utf_16be: {
        std::uint32_t u[2] = {p, 0};
        int n = 1;
        if (p >= 0x10000) {
            u[0] = 0xD800 + ((p - 0x10000) >> 10);
            u[1] = 0xDC00 + ((p - 0x10000) & 0x3FF);
            n = 2;
        }
        const bool le = c.codificacao == utf_16le;
        for (int k = 0; k < n; ++k) {
            *s++ = static_cast<unsigned char>(le ? u[k] : u[k] >> 8);
            *s++ = static_cast<unsigned char>(le ? u[k] >> 8 : u[k]);
        }
        return;
    }
    case windows_1252:
        *s++ = static_cast<unsigned char>(p);
        return;
    default:
        break;
    }
    if (p < 0x80) {
        *s++ = static_cast<unsigned char>(p);
    } else if (p < 0x800) {
        *s++ = static_cast<unsigned char>(0xC0 | p >> 6);
        *s++ = static_cast<unsigned char>(0x80 | (p & 0x3F));
    } else if (p < 0x10000) {
        *s++ = static_cast<unsigned char>(0xE0 | p >> 12);
        *s++ = static_cast<unsigned char>(0x80 | (p >> 6 & 0x3F));
        *s++ = static_cast<unsigned char>(0x80 | (p & 0x3F));
    } else {
        *s++ = static_cast<unsigned char>(0xF0 | p >> 18);
        *s++ = static_cast<unsigned char>(0x80 | (p >> 12 & 0x3F));
        *s++ = static_cast<unsigned char>(0x80 | (p >> 6 & 0x3F));
        *s++ = static_cast<unsigned char>(0x80 | (p & 0x3F));
    }
}

// The segment, in canonical order, composed: each code point that composes with the last
// starter before it, with nothing between that blocks it, joins that starter.
void compoe(Conversor& c)
{
    std::uint32_t* const g = c.segmento;
    int inicial = classe(g[0]) == 0 ? 0 : -1;
    int k = 1;
    for (int i = 1; i < c.n_segmento; ++i) {
        const std::uint32_t p = g[i];
        const int cl = classe(p);
        const bool bloqueado = k - 1 != inicial && classe(g[k - 1]) >= cl;
        if (inicial >= 0 && !bloqueado) {
            const std::uint32_t q = composto(g[inicial], p);
            if (q) {
                g[inicial] = q;
                continue;
            }
        }
        if (cl == 0)
            inicial = k;
        g[k++] = p;
    }
    c.n_segmento = k;
}

void esvazia(Conversor& c, unsigned char*& s)
{
    if (c.decomposto)
        compoe(c);
    for (int i = 0; i < c.n_segmento; ++i)
        escreve(c, s, c.segmento[i]);
    c.n_segmento = 0;
    c.decomposto = false;
}

// A code point that has no decomposition, into the segment.
void chega_decomposto(Conversor& c, unsigned char*& s, std::uint32_t p)
{
    const int cl = classe(p);
    if (cl == 0) {
        if (c.decomposto)
            compoe(c);
        if (c.n_segmento == 1 && classe(c.segmento[0]) == 0) {
            const std::uint32_t q = composto(c.segmento[0], p);
            if (q) {
                c.segmento[0] = q;
                c.decomposto = false;
                return;
            }
        }
        c.decomposto = false;
        esvazia(c, s);
        c.segmento[0] = p;
        c.n_segmento = 1;
        return;
    }
    // A mark: the starter it follows was kept as it came, and is decomposed now, so that
    // its own marks and this one are put in order.
    if (c.n_segmento == 1 && !c.decomposto) {
        if (const std::uint32_t* d = decomposicao(c.segmento[0])) {
            c.n_segmento = 0;
            for (int k = 0; k < 4 && d[k]; ++k)
                c.segmento[c.n_segmento++] = d[k];
        }
    }
    // A longer run of marks than any text needs is cut where it got to, as Unicode's
    // stream-safe form cuts it: the memory stays what it is.
    if (c.n_segmento == maximo_do_segmento)
        esvazia(c, s);
    int j = c.n_segmento++;
    while (j > 0 && classe(c.segmento[j - 1]) > cl) {
        c.segmento[j] = c.segmento[j - 1];
        --j;
    }
    c.segmento[j] = p;
    c.decomposto = true;
}

// A code point read from the text, in composed form as far as it can yet be told.
inline void chega(Conversor& c, unsigned char*& s, std::uint32_t p)
{
    if (p < 0x300) {
        // A starter that nothing composes with: what was held goes out, and it is held.
        if (c.n_segmento == 1 && !c.decomposto)
            escreve(c, s, c.segmento[0]);
        else
            esvazia(c, s);
        c.segmento[0] = p;
        c.n_segmento = 1;
        return;
    }
    if (const std::uint32_t* d = decomposicao(p)) {
        for (int k = 0; k < 4 && d[k]; ++k)
            chega_decomposto(c, s, d[k]);
        return;
    }
    chega_decomposto(c, s, p);
}

// The bytes of a UTF-8 character that begins with `b`, or 0 for a byte no character begins with.
int comprimento_utf8(unsigned char b)
{
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

// The code point of the n bytes of a UTF-8 character at `b`, or -1 when they are none
// (a byte that does not continue it, an overlong form, a surrogate, past U+10FFFF).
long ponto_utf8(const unsigned char* b, int n)
{
    for (int k = 1; k < n; ++k)
        if ((b[k] & 0xC0) != 0x80)
            return -1;
    switch (n) {
    case 2:
        return (b[0] & 0x1F) << 6 | (b[1] & 0x3F);
    case 3:
        if ((b[0] == 0xE0 && b[1] < 0xA0) || (b[0] == 0xED && b[1] >= 0xA0))
            return -1;
        return (b[0] & 0x0F) << 12 | (b[1] & 0x3F) << 6 | (b[2] & 0x3F);
    case 4:
        if ((b[0] == 0xF0 && b[1] < 0x90) || (b[0] == 0xF4 && b[1] >= 0x90))
            return -1;
        return static_cast<long>(b[0] & 0x07) << 18 | (b[1] & 0x3F) << 12 | (b[2] & 0x3F) << 6 | (b[3] & 0x3F);
    default:
        return -1;
    }
}

unsigned char* bytes_1252(const Conversor& c, const unsigned char* e, std::size_t n, unsigned char* s)
{
    for (std::size_t i = 0; i < n; ++i) {
        const int f = c.filtro[e[i]];
        *s = static_cast<unsigned char>(f);
        s += f >= 0;
    }
    return s;
}

// Text that proved not to be UTF-8: what was held goes out (all of it ASCII, read alike in
// both), and from `de` on, the text is Windows-1252.
std::ptrdiff_t volta_a_1252(Conversor& c, const unsigned char* e, std::size_t n, const unsigned char* s0,
                            unsigned char* s)
{
    if (!c.pode_voltar)
        return texto_invalido;
    if (c.confirmado)
        return recomecar_em_windows_1252;
    c.codificacao = windows_1252;
    esvazia(c, s);
    s = bytes_1252(c, c.pendente, static_cast<std::size_t>(c.n_pendente), s);
    c.n_pendente = 0;
    s = bytes_1252(c, e, n, s);
    return s - s0;
}

std::ptrdiff_t utf8(Conversor& c, const unsigned char* e, std::size_t n, unsigned char* s0, bool fim)
{
    unsigned char* s = s0;
    std::size_t i = 0;
    // A character that the block before ended in, completed from this one.
    if (c.n_pendente > 0) {
        const int m = comprimento_utf8(c.pendente[0]);
        while (c.n_pendente < m && i < n && (e[i] & 0xC0) == 0x80)
            c.pendente[c.n_pendente++] = e[i++];
        if (c.n_pendente < m && i == n && !fim)
            return 0;
        const long p = c.n_pendente == m ? ponto_utf8(c.pendente, m) : -1;
        if (p < 0)
            return volta_a_1252(c, e + i, n - i, s0, s);
        c.n_pendente = 0;
        c.confirmado = true;
        chega(c, s, static_cast<std::uint32_t>(p));
    }
    while (i < n) {
        const unsigned char b = e[i];
        if (b < 0x80) {
            // A run of ASCII, most of any text: each character is a starter that nothing
            // composes with, so all but the run's last go out as the filter makes them,
            // one byte each, and the last is held for a mark that may follow it.
            // The one held stays in a local for the run: kept in the segment, it would be
            // stored and loaded again after each byte written, which may be any memory.
            chega(c, s, b);
            std::uint32_t retido = b;
            for (++i; i < n && e[i] < 0x80; ++i) {
                const int f = c.filtro[retido];
                *s = static_cast<unsigned char>(f);
                s += f >= 0;
                retido = e[i];
            }
            c.segmento[0] = retido;
            continue;
        }
        const int m = comprimento_utf8(b);
        if (m > 0 && i + static_cast<std::size_t>(m) > n && !fim) {
            while (i < n)
                c.pendente[c.n_pendente++] = e[i++];
            break;
        }
        const long p = m > 0 && i + static_cast<std::size_t>(m) <= n ? ponto_utf8(e + i, m) : -1;
        if (p < 0)
            return volta_a_1252(c, e + i, n - i, s0, s);
        c.confirmado = true;
        chega(c, s, static_cast<std::uint32_t>(p));
        i += static_cast<std::size_t>(m);
    }
    return s - s0;
}

std::ptrdiff_t utf16(Conversor& c, const unsigned char* e, std::size_t n, unsigned char* s0, bool fim)
{
    unsigned char* s = s0;
    const bool le = c.codificacao == utf_16le;
    std::size_t i = 0;
    for (;;) {
        // Two units for a surrogate pair, one for any other character: a pending one's
        // bytes come first.
        while (c.n_pendente < 2 && i < n)
            c.pendente[c.n_pendente++] = e[i++];
        if (c.n_pendente < 2)
            break;
        const auto unidade = [le](const unsigned char* b) { return le ? b[0] | b[1] << 8 : b[0] << 8 | b[1]; };
        const std::uint32_t u = static_cast<std::uint32_t>(unidade(c.pendente));
        std::uint32_t p = u;
        if (u >= 0xD800 && u < 0xDC00) {
            while (c.n_pendente < 4 && i < n)
                c.pendente[c.n_pendente++] = e[i++];
            if (c.n_pendente < 4)
                break;
            const std::uint32_t v = static_cast<std::uint32_t>(unidade(c.pendente + 2));
            if (v < 0xDC00 || v >= 0xE000)
                return texto_invalido;
            p = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
        } else if (u >= 0xDC00 && u < 0xE000) {
            return texto_invalido;
        }
        c.n_pendente = 0;
        chega(c, s, p);
    }
    if (fim && c.n_pendente > 0)
        return texto_invalido;
    return s - s0;
}

std::ptrdiff_t converte_bloco(Conversor& c, const unsigned char* e, std::size_t n, unsigned char* s, bool fim)
{
    switch (c.codificacao) {
    case windows_1252:
        return bytes_1252(c, e, n, s) - s;
    case utf_16le:
    case utf_16be:
        return utf16(c, e, n, s, fim);
    default:
        return utf8(c, e, n, s, fim);
    }
}

} // namespace

void inicia_conversor(Conversor& c, bool cifrar, Codificacao codificacao)
{
    for (int b = 0; b < 256; ++b)
        c.filtro[b] = static_cast<std::int16_t>(cifrar ? cifra_caractere(b) : decifra_caractere(b));
    c.codificacao = codificacao;
    c.pode_voltar = codificacao == automatica;
    c.confirmado = false;
    c.n_pendente = 0;
    c.n_segmento = 0;
    c.decomposto = false;
}

std::ptrdiff_t converte(Conversor& c, const unsigned char* entrada, std::size_t n, unsigned char* saida, bool fim)
{
    unsigned char* s = saida;
    std::size_t i = 0;
    // Automatic, or UTF-16 of either order: the first two bytes tell, by a byte order mark.
    if (c.codificacao == automatica || c.codificacao == utf_16) {
        while (c.n_pendente < 2 && i < n)
            c.pendente[c.n_pendente++] = entrada[i++];
        if (c.n_pendente < 2 && !fim)
            return 0;
        const bool le = c.n_pendente == 2 && c.pendente[0] == 0xFF && c.pendente[1] == 0xFE;
        const bool be = c.n_pendente == 2 && c.pendente[0] == 0xFE && c.pendente[1] == 0xFF;
        if (le || be)
            c.pode_voltar = false;
        c.codificacao = le ? utf_16le : be ? utf_16be : c.codificacao == utf_16 ? utf_16le : utf_8;
        // UTF-16 reads them where they are; UTF-8 as the text's first block.
        if (c.codificacao == utf_8) {
            const std::size_t k = c.n_pendente < 2 ? static_cast<std::size_t>(c.n_pendente) : 2;
            const unsigned char primeiros[2] = {c.pendente[0], k > 1 ? c.pendente[1] : static_cast<unsigned char>(0)};
            c.n_pendente = 0;
            const std::ptrdiff_t r = converte_bloco(c, primeiros, k, s, false);
            if (r < 0)
                return r;
            s += r;
        }
    }
    const std::ptrdiff_t r = converte_bloco(c, entrada + i, n - i, s, fim);
    if (r < 0)
        return r;
    s += r;
    if (fim) {
        esvazia(c, s);
        // A text of ASCII alone is Windows-1252, as the automatic choice reads it.
        if (c.pode_voltar && !c.confirmado)
            c.codificacao = windows_1252;
    }
    return s - saida;
}

Codificacao codificacao_lida(const Conversor& c)
{
    if (c.codificacao == utf_8 && c.pode_voltar && !c.confirmado)
        return automatica;
    return c.codificacao;
}
