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
typedef float PairOfLanes __attribute__((vector_size(8 * sizeof(float))));
typedef int PairOfLaneBits __attribute__((vector_size(8 * sizeof(int))));
typedef double WideLanes __attribute__((vector_size(4 * sizeof(double))));

/// total += the float sum of |p[0 .. kChunk)|. Lanes a and b share one eight-lane register, c and
/// d another (one AVX operation where two SSE ones would do): the same sums, half the operations.
/// With bClearSigns the caller knows every sign bit clear: |x| is x, and the mask goes.
template <bool bClearSigns = false>
__attribute__((always_inline)) inline void addChunk(WideLanes& total, const float* p)
{
    const PairOfLaneBits absMask = PairOfLaneBits{} + (bClearSigns ? -1 : 0x7fffffff);
    PairOfLanes ab = {}, cd = {};
#pragma GCC unroll 8
    for (int k = 0; k < kChunk; k += 16)
    {
        PairOfLaneBits x, y;
        std::memcpy(&x, p + k, sizeof(x));
        std::memcpy(&y, p + k + 8, sizeof(y));
        if (!bClearSigns)
        {
            x &= absMask;
            y &= absMask;
        }
        ab += reinterpret_cast<PairOfLanes>(x);
        cd += reinterpret_cast<PairOfLanes>(y);
    }
    Lanes a, b, c, d;
    std::memcpy(&a, &ab, sizeof(a));
    std::memcpy(&b, reinterpret_cast<const char*>(&ab) + sizeof(a), sizeof(b));
    std::memcpy(&c, &cd, sizeof(c));
    std::memcpy(&d, reinterpret_cast<const char*>(&cd) + sizeof(c), sizeof(d));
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
