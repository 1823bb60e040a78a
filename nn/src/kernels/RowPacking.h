#pragma once
// The lossless row format of the streaming layer's kept rows, shared by the kernels that write
// and read it. Each float is its 23 mantissa bits and its sign and exponent (nine bits) coded
// against the same column of the row before (a block's first row against zeros): 1 bit when
// they are the same, 3 bits for a step of one, 5 bits for two or three, 12 bits otherwise. A
// float is the code (low bits first), then the mantissa; floats follow each other bit by bit,
// little-endian.

#include <cstdint>

namespace tervan::nn::detail::rowpacking
{
constexpr unsigned kMantissaBits = 23;
constexpr uint32_t kMantissaMask = (1u << kMantissaBits) - 1;
/// The reader may load this far beyond the packed bytes and the writer store this far.
constexpr unsigned kPadBytes = 8;
/// By the step d = -3 .. 3 of the sign-and-exponent bits (index d + 3), and written out (index
/// 7, followed by the nine bits): the code's bits and length.
constexpr uint32_t kCode[8] = {3u | 0u << 3, 3u | 1u << 3, 1u, 0u, 5u, 3u | 2u << 3, 3u | 3u << 3, 7u};
constexpr unsigned kCodeLength[8] = {5, 5, 3, 1, 3, 5, 5, 12};
} // namespace tervan::nn::detail::rowpacking
