/*
 * Runs the down-mix, peak, finiteness and rectified-difference loops on float arrays, each built
 * twice from one macro body: once plain and once with the avx2 target attribute, in separate
 * anonymous namespaces. The public functions take a Level and call the AVX2 copy for Level::kAvx2
 * and the baseline copy otherwise; best() picks the level from the CPU. The loops keep no state
 * and write only their output arrays, so calls may come in any order.
 */
#include "FeatureLoops.h"

#include <cstring>

#include "CpuFeatures.h"

namespace tervan
{
namespace featureLoops
{
namespace
{
// Clears the sign bit of v's IEEE-754 pattern, read through memcpy rather than a pointer cast. For
// non-negative floats the unsigned patterns order like the values, e.g. 1.0f gives 0x3f800000 and
// 2.0f gives 0x40000000; NaN patterns sort above infinity's.
inline uint32_t magnitudeBits(float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof(bits));
    return bits & 0x7fffffffu;
}

// The loops, inlined into one function per level so that each is vectorised for its own.
#define TERVAN_FEATURE_LOOPS_BODIES(ATTRIBUTES)                                                                        \
    ATTRIBUTES void mixMono(const float* a, float scale, int n, float* x)                                              \
    {                                                                                                                  \
        for (int i = 0; i < n; ++i)                                                                                    \
            x[i] = finiteOrSilence((0.f + a[i]) * scale);                                                              \
    }                                                                                                                  \
    ATTRIBUTES void mixStereo(const float* a, const float* b, float scale, int n, float* x)                            \
    {                                                                                                                  \
        for (int i = 0; i < n; ++i)                                                                                    \
            x[i] = finiteOrSilence(((0.f + a[i]) + b[i]) * scale);                                                     \
    }                                                                                                                  \
    ATTRIBUTES uint32_t peakMagnitudeBits(const float* x, int n)                                                       \
    {                                                                                                                  \
        uint32_t peak = 0;                                                                                             \
        for (int i = 0; i < n; ++i)                                                                                    \
            peak = peak > magnitudeBits(x[i]) ? peak : magnitudeBits(x[i]);                                            \
        return peak;                                                                                                   \
    }                                                                                                                  \
    ATTRIBUTES void positiveDifferences(const float* now, const float* before, int n, float* out)                      \
    {                                                                                                                  \
        for (int i = 0; i < n; ++i)                                                                                    \
        {                                                                                                              \
            const float v = now[i] - before[i];                                                                        \
            out[i] = 0.f > v ? 0.f : v;                                                                                \
        }                                                                                                              \
    }

namespace baseline
{
// Expands with no attribute, for the build's default instruction set.
TERVAN_FEATURE_LOOPS_BODIES()
} // namespace baseline

namespace avx2
{
// The same bodies compiled for AVX2; nothing here checks the CPU again, so kAvx2 must only be
// passed where best() would return it.
TERVAN_FEATURE_LOOPS_BODIES(__attribute__((target("avx2"))))
} // namespace avx2
#undef TERVAN_FEATURE_LOOPS_BODIES
} // namespace

Level best()
{
    return cpuHasAvx2() ? Level::kAvx2 : Level::kBaseline;
}

// Adding 0.f first turns a -0 sample into +0 before scaling; finiteOrSilence then writes 0 where
// the product is NaN or infinite, e.g. for an infinite input.
void mixMono(const float* a, float scale, int n, float* x, Level level)
{
    // Only kAvx2 selects the wide copy; every other level takes the baseline.
    if (level == Level::kAvx2)
        avx2::mixMono(a, scale, n, x);
    else
        baseline::mixMono(a, scale, n, x);
}

// The channels are summed in float before scaling, so a[i] + b[i] can overflow to infinity and is
// then written as 0.
void mixStereo(const float* a, const float* b, float scale, int n, float* x, Level level)
{
    if (level == Level::kAvx2)
        avx2::mixStereo(a, b, scale, n, x);
    else
        baseline::mixStereo(a, b, scale, n, x);
}

// Unsigned comparison of the patterns gives the largest magnitude, or 0 for n < 1; a single NaN
// outranks every finite or infinite value.
uint32_t peakMagnitudeBits(const float* x, int n, Level level)
{
    return level == Level::kAvx2 ? avx2::peakMagnitudeBits(x, n) : baseline::peakMagnitudeBits(x, n);
}

// An empty range has peak 0 and so counts as finite.
bool allFinite(const float* x, int n, Level level)
{
    // Infinities and NaNs are the patterns from the exponent's all-ones on.
    return peakMagnitudeBits(x, n, level) < 0x7f800000u;
}

// The comparison 0.f > v is false for NaN, so a NaN difference passes through unchanged; now 3 and
// before 5 give -2, stored as 0.
void positiveDifferences(const float* now, const float* before, int n, float* out, Level level)
{
    if (level == Level::kAvx2)
        avx2::positiveDifferences(now, before, n, out);
    else
        baseline::positiveDifferences(now, before, n, out);
}
} // namespace featureLoops
} // namespace tervan
