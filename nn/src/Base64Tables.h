#pragma once
// Lookup tables of the base64 alphabet, shared by the decoder and its vector kernels.

#include <cstdint>

namespace tervan::nn::detail::base64
{

constexpr std::uint32_t kBad = 0x80000000u;

struct Tables
{
    /// Per character, its 6-bit value already shifted to its place k in a group of 4 (kBad
    /// outside the alphabet): a group is the OR of four lookups.
    std::uint32_t shifted[4][256];
    bool base64OrPadding[256];
};

constexpr Tables makeTables()
{
    constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Tables t{};
    for (int c = 0; c < 256; ++c)
    {
        for (int k = 0; k < 4; ++k)
            t.shifted[k][c] = kBad;
        t.base64OrPadding[c] = c == '=';
    }
    for (std::uint32_t i = 0; i < 64; ++i)
    {
        const auto c = static_cast<unsigned char>(alphabet[i]);
        for (int k = 0; k < 4; ++k)
            t.shifted[k][c] = i << (18 - 6 * k);
        t.base64OrPadding[c] = true;
    }
    return t;
}

constexpr Tables kTables = makeTables();

} // namespace tervan::nn::detail::base64
