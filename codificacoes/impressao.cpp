/*
 * Hashes a byte stream in stripes of 32 bytes, each 8-byte word feeding its own accumulator.
 * inicia_impressao must come first; acrescenta mixes whole stripes and holds the rest, which
 * resumo folds in without changing the state.
 */
#include "impressao.h"

#include <cstring>

namespace {

constexpr std::uint64_t primo_1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t primo_2 = 0xC2B2AE3D27D4EB4Fu;
constexpr std::uint64_t primo_3 = 0x165667B19E3779F9u;

// n must lie between 1 and 63: shifting by 64 is undefined.
constexpr std::uint64_t gira(std::uint64_t x, int n)
{
    return (x << n) | (x >> (64 - n));
}

/// Mixes 8 bytes into one accumulator.
constexpr std::uint64_t mistura(std::uint64_t acumulado, std::uint64_t palavra)
{
    return gira(acumulado + palavra * primo_2, 31) * primo_1;
}

/// Reads 8 bytes as one word, the same on every byte order.
std::uint64_t palavra_em(const unsigned char* b)
{
    // The first byte ends up lowest: 01 02 and six zeros give 0x0201.
    std::uint64_t p = 0;
    for (int i = 7; i >= 0; --i)
        p = (p << 8) | b[i];
    return p;
}

void faixa(Impressao& p, const unsigned char* b)
{
    for (std::size_t i = 0; i < 4; ++i)
        p.faixas[i] = mistura(p.faixas[i], palavra_em(b + 8 * i));
}

} // namespace

void inicia_impressao(Impressao& p)
{
    for (int i = 0; i < 4; ++i)
        p.faixas[i] = primo_1 * static_cast<std::uint64_t>(i + 1);
    p.n_pendente = 0;
    p.total = 0;
}

void acrescenta(Impressao& p, const unsigned char* bytes, std::size_t n)
{
    p.total += n;
    if (p.n_pendente) {
        // With 20 bytes held and 50 given, 12 complete the stripe, the loop takes 32 and 6 stay
        // held.
        const std::size_t falta = sizeof p.pendente - p.n_pendente;
        const std::size_t k = n < falta ? n : falta;
        std::memcpy(p.pendente + p.n_pendente, bytes, k);
        p.n_pendente += k;
        bytes += k;
        n -= k;
        // Going on would set n_pendente to 0 and lose the bytes held.
        if (p.n_pendente < sizeof p.pendente)
            return;
        faixa(p, p.pendente);
        p.n_pendente = 0;
    }
    for (; n >= sizeof p.pendente; bytes += sizeof p.pendente, n -= sizeof p.pendente)
        faixa(p, bytes);
    std::memcpy(p.pendente, bytes, n);
    p.n_pendente = n;
}

std::uint64_t resumo(const Impressao& p)
{
    std::uint64_t r = p.total * primo_3;
    for (int i = 0; i < 4; ++i)
        r = mistura(r, p.faixas[i]);
    for (std::size_t i = 0; i < p.n_pendente; ++i)
        r = gira(r ^ (p.pendente[i] * primo_3), 11) * primo_1;
    // Multiplication carries only upward, so these shifts bring high bits down.
    r ^= r >> 33;
    r *= primo_2;
    r ^= r >> 29;
    return r;
}
