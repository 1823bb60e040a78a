#pragma once
// The element-wise loops around the beat features' transforms: the down-mix, the peak level,
// the finiteness check and the positive differences. Each is one plain loop, built for the
// baseline and for AVX2 (eight lanes instead of four) from the same source, so both give the
// same values; the level is picked once from the CPU.

#include <cstdint>

namespace tervan
{
namespace featureLoops
{
enum class Level
{
    kBaseline,
    kAvx2
};
/// The widest level this CPU runs.
Level best();

/// v, or 0 where v is not a number or infinite (x - x is 0 for every finite x only). A sample
/// that is not a number would spread through every later frame of the network (its recurrence
/// carries it on) and leave nothing to decode: it counts as silence.
inline float finiteOrSilence(float v)
{
    return v - v == 0.f ? v : 0.f;
}

/// x[i] = (0 + a[i]) * scale, or 0 where that is not a number.
void mixMono(const float* a, float scale, int n, float* x, Level level = best());
/// x[i] = ((0 + a[i]) + b[i]) * scale, or 0 where that is not a number.
void mixStereo(const float* a, const float* b, float scale, int n, float* x, Level level = best());
/// The largest bit pattern of |x[i]| (0 for n < 1): with no NaN among them, that of the largest
/// magnitude.
uint32_t peakMagnitudeBits(const float* x, int n, Level level = best());
/// Whether no x[i] is infinite or not a number.
bool allFinite(const float* x, int n, Level level = best());
/// out[i] = now[i] - before[i], or 0 where that is below 0.
void positiveDifferences(const float* now, const float* before, int n, float* out, Level level = best());
} // namespace featureLoops
} // namespace tervan
