// A fingerprint of a file's bytes, taken block by block as they are read: the web page
// takes one when a file is chosen and one as a run reads it, and refuses the run when the
// two differ, as where the browser reads whatever the file holds by then. Not a
// cryptographic hash: two contents give the same fingerprint only by a chance of 2^-64.
#pragma once

#include <cstddef>
#include <cstdint>

/// The fingerprint of the bytes given so far.
struct Impressao {
    std::uint64_t faixas[4];    ///< one accumulator for each 8 bytes of a stripe of 32
    unsigned char pendente[32]; ///< the bytes of a stripe that a block ended in
    std::size_t n_pendente;
    std::uint64_t total; ///< bytes given in all
};

/// Starts `p` for a new content.
void inicia_impressao(Impressao& p);

/// Takes the n bytes at `bytes`, the next of the content: any split of it gives the same fingerprint.
void acrescenta(Impressao& p, const unsigned char* bytes, std::size_t n);

/// The fingerprint of the content given so far, its length included.
std::uint64_t resumo(const Impressao& p);
