#pragma once
// Sum of |v| in one fixed order: float partial sums over chunks of 128 values (16 lanes, eight
// values each), gathered in double precision, then the tail value by value in double. The
// decoder's normalisation pass and its fused frame update both add this way, so their sums
// agree to the bit. The vectors never cross a call (always inlined), whatever the instruction set.

#include <cmath>
#include <cstring>

namespace tervan
{
namespace magnitudes
{
constexpr int kChunk = 128;

typedef float Lanes __attribute__((vector_size(4 * sizeof(float))));
typedef int LaneBits __attribute__((vector_size(4 * sizeof(int))));
typedef double WideLanes __attribute__((vector_size(4 * sizeof(double))));

/// total += the float sum of |p[0 .. kChunk)|.
__attribute__((always_inline)) inline void addChunk(WideLanes& total, const float* p)
{
    const LaneBits absMask = LaneBits{} + 0x7fffffff;
    auto magnitudes = [&absMask](const float* q) {
        LaneBits x;
        std::memcpy(&x, q, sizeof(x));
        return reinterpret_cast<Lanes>(x & absMask);
    };
    Lanes a = {}, b = {}, c = {}, d = {};
    for (int k = 0; k < kChunk; k += 16)
    {
        a += magnitudes(p + k);
        b += magnitudes(p + k + 4);
        c += magnitudes(p + k + 8);
        d += magnitudes(p + k + 12);
    }
    total += __builtin_convertvector((a + b) + (c + d), WideLanes);
}

/// The chunks' total plus the n values of the tail that follows them.
__attribute__((always_inline)) inline double finish(const WideLanes& total, const float* tail, int n)
{
    double sum = (total[0] + total[1]) + (total[2] + total[3]);
    for (int i = 0; i < n; ++i)
        sum += std::fabs(static_cast<double>(tail[i]));
    return sum;
}
} // namespace magnitudes
} // namespace tervan
