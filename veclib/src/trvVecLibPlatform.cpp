// The platform function set: the one in force after the start-up dispatch. Its complex entries
// use the separate spectrum layout [Re 0..P, Im 1..P-1]. Element-wise loops are written for the
// compiler's vectoriser (this file is built with it on); sums use independent partial
// accumulators, so their rounding differs from the portable set's sequential sums in the last bits.

#include <cmath>
#include <cstring>

#include "trvAllocator.h"
#include "trvVecLibSets.h"

namespace
{
// The same values as the portable set's constants, so trvfPrincArg_Accelerate performs the
// identical operations on identical constants.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kMinusInvTwoPi = -0.15915494f;
constexpr float kFindMaxStart = -1e37f;
constexpr float kFindMinStart = 1e37f;
// Partial sums kept side by side: wide enough for two AVX registers, short enough for tiny n.
constexpr int kLanes = 8;

float sumOf(const float* a, int n)
{
    // Eight running sums over whole blocks are combined in lane order, then the tail is added
    // sequentially. For n = 19, elements 0..15 go through the lanes and 16, 17, 18 are added one
    // by one. Below 8 elements every lane stays 0 and the result is the plain sequential sum.
    float part[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int j = 0; j < kLanes; ++j)
            part[j] += a[i + j];
    float sum = 0.f;
    for (int j = 0; j < kLanes; ++j)
        sum += part[j];
    for (; i < n; ++i)
        sum += a[i];
    return sum;
}

float dotOf(const float* a, const float* b, int n)
{
    // Same blocking as sumOf, but accumulating products, so dotOf(a, a, n) gives the sum of
    // squares.
    float part[kLanes] = {};
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (int j = 0; j < kLanes; ++j)
            part[j] += a[i + j] * b[i + j];
    float sum = 0.f;
    for (int j = 0; j < kLanes; ++j)
        sum += part[j];
    for (; i < n; ++i)
        sum += a[i] * b[i];
    return sum;
}
} // namespace

float* trvfMalloc_Accelerate(int n)
{
    // The byte count is formed in 64 bits as in the portable set; only the second argument
    // differs.
    return static_cast<float*>(trvAllocator::malloc64(static_cast<int64_t>(n) * 4, 16));
}

void trvfFree_Accelerate(float*& p)
{
    // A null input skips the allocator, and the caller's pointer is set to null.
    if (p)
        trvAllocator::free(p);
    p = nullptr;
}

void trvfSetZero_Accelerate(float* a, int n)
{
    if (n > 0)
        std::memset(a, 0, static_cast<size_t>(n) * sizeof(float));
}

// The extreme searches keep the portable set's choice (last of equal maxima, first of equal
// minima, NaN and out-of-range values never chosen): the decoders depend on identical paths.
void trvfRealFindMax_Accelerate(float* a, float* value, int* index, int n)
{
    // The first pass finds the largest value, and the backward scan then stops at its last
    // occurrence: {5, 2, 5} gives index 2.
    float v = kFindMaxStart;
    for (int i = 0; i < n; ++i)
        v = a[i] >= v ? a[i] : v;
    // Elements equal to the start value count as found (the comparison is >=).
    int idx = 0;
    for (int i = n - 1; i >= 0; --i)
    {
        if (a[i] == v)
        {
            idx = i;
            v = a[i];
            break;
        }
    }
    *value = v;
    *index = idx;
}

void trvfRealFindMin_Accelerate(float* a, float* value, int* index, int n)
{
    float v = kFindMinStart;
    for (int i = 0; i < n; ++i)
        v = a[i] < v ? a[i] : v;
    int idx = 0;
    // If no element fell below the start value, or n <= 0, the scan is skipped and 1e37 is
    // returned at index 0. Otherwise the forward scan stops at the first occurrence: {4, 1, 1}
    // gives index 1.
    if (v != kFindMinStart)
    {
        for (int i = 0; i < n; ++i)
        {
            if (a[i] == v)
            {
                idx = i;
                v = a[i];
                break;
            }
        }
    }
    *value = v;
    *index = idx;
}

void trvfRealMaxVec_Accelerate(float* a, float* b, int n)
{
    // NaN comparisons fail, so b[i] is taken, as in the portable set.
    for (int i = 0; i < n; ++i)
        a[i] = a[i] > b[i] ? a[i] : b[i];
}

// With n = 0 the division is 0 / 0, which gives NaN.
void trvfRealCalcMean_Accelerate(float* a, float* result, int n)
{
    *result = sumOf(a, n) / static_cast<float>(n);
}

// For {3, 4}, dotOf gives 25 and the result is sqrt(25 / 2) ≈ 3.5355.
void trvfRealCalcRMS_Accelerate(const float* a, float* result, int n)
{
    *result = std::sqrt(dotOf(a, a, n) / static_cast<float>(n));
}

void trvfRealCalcStd_Accelerate(float* a, float* result, int n)
{
    // Only the mean uses partial sums. The squared deviations are summed sequentially and divided
    // by n - 1, as in the portable set.
    const float mean = sumOf(a, n) / static_cast<float>(n);
    float squares = 0.f;
    for (int i = 0; i < n; ++i)
    {
        const float d = a[i] - mean;
        squares += d * d;
    }
    *result = std::sqrt(squares / static_cast<float>(n - 1));
}

void trvfRealDotProduct_Accelerate(float* a, float* b, float* result, int n)
{
    *result = dotOf(a, b, n);
}

void trvfRealAdd_I_Accelerate(float* a, float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] + b[i];
}

void trvfRealSub_I_Accelerate(float* a, float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] - b[i];
}

void trvfRealMul_I_Accelerate(float* a, float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] * b[i];
}

void trvfRealMulC_I_Accelerate(float* a, float c, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] * c;
}

void trvfRealDiv_I_Accelerate(float* a, float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] / b[i];
}

void trvfRealMac_I_Accelerate(float* a, float* b, float* c, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float product = b[i] * c[i];
        // Float addition is commutative, so swapping the operands gives the same value as the
        // portable set.
        a[i] = product + a[i];
    }
}

void trvfRealAbs_I_Accelerate(float* a, int n)
{
    // fabs clears the sign bit, so -0 becomes +0.
    for (int i = 0; i < n; ++i)
        a[i] = std::fabs(a[i]);
}

void trvfRealExp_I_Accelerate(float* a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::exp(a[i]);
}

void trvfRealSqrt_I_Accelerate(float* a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::sqrt(a[i]);
}

void trvfRealLn_I_Accelerate(float* a, float threshold, float replacement, int n)
{
    // Two passes, clamp then logarithm, give each element the same value as the portable single
    // pass.
    for (int i = 0; i < n; ++i)
        a[i] = threshold > a[i] ? replacement : a[i];
    for (int i = 0; i < n; ++i)
        a[i] = std::log(a[i]);
}

void trvfRealLThresh_I_Accelerate(float* a, float threshold, float value, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = threshold > a[i] ? value : a[i];
}

void trvfRealHThresh_I_Accelerate(float* a, float threshold, float value, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] > threshold ? value : a[i];
}

void trvfRealSinCos_Accelerate(float* sinOut, float* cosOut, float* in, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        sinOut[i] = std::sin(x);
        cosOut[i] = std::cos(x);
    }
}

void trvfPrincArg_Accelerate(float* out, float* in, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float y = in[i] + kPi;
        const float turns = std::floor(y * kMinusInvTwoPi);
        out[i] = (turns * kTwoPi + y) + kPi;
    }
}

// Separate layout: spectrum[0..P] real parts (DC .. Nyquist), spectrum[P+1..2P-1] imaginary
// parts of bins 1..P-1.

void trvfCompMergeReIm_Accelerate(float* spectrum, float* re, float* im, int N)
{
    const int h = N / 2;
    // h + 1 real parts (bins 0..h) go to the front, then h - 1 imaginary parts follow at h + 1.
    // For N = 8 the result is [re0..re4, im0..im2]. memmove allows the source and destination
    // ranges to overlap.
    std::memmove(spectrum, re, static_cast<size_t>(h + 1) * sizeof(float));
    // The guard stops a negative count: for N < 2, h - 1 is -1 and would turn into a huge size_t.
    // N = 2 or 3 has no imaginary parts.
    if (h > 1)
        std::memmove(spectrum + h + 1, im, static_cast<size_t>(h - 1) * sizeof(float));
}

void trvfCompSplitReIm_Accelerate(float* re, float* im, float* spectrum, int N)
{
    const int h = N / 2;
    // Inverse of the merge, with the same guard on the imaginary part.
    std::memmove(re, spectrum, static_cast<size_t>(h + 1) * sizeof(float));
    if (h > 1)
        std::memmove(im, spectrum + h + 1, static_cast<size_t>(h - 1) * sizeof(float));
}

void trvfCompAdd_I_Accelerate(float* a, float* b, int P)
{
    trvfRealAdd_I(a, b, 2 * P);
}

void trvfCompMul_I_Accelerate(float* a, float* b, int P)
{
    // DC at 0 and Nyquist at P are real, so each is multiplied alone. Bin k's real part is at k
    // and its imaginary part at P + k, matching trvImIdxSeparate.
    a[0] = a[0] * b[0];
    a[P] = a[P] * b[P];
    float* are = a;
    float* aim = a + P;
    const float* bre = b;
    const float* bim = b + P;
    for (int k = 1; k < P; ++k)
    {
        const float ar = are[k], ai = aim[k];
        const float br = bre[k], bi = bim[k];
        are[k] = ar * br - bi * ai;
        aim[k] = ar * bi + ai * br;
    }
}

void trvfCompMac_I_Accelerate(float* a, float* b, float* c, int P)
{
    a[0] = a[0] + b[0] * c[0];
    a[P] = a[P] + b[P] * c[P];
    float* are = a;
    float* aim = a + P;
    for (int k = 1; k < P; ++k)
    {
        const float ar = are[k], ai = aim[k];
        // b and c are indexed directly in the same separate layout: real part at k, imaginary part
        // at P + k.
        const float br = b[k], bi = b[P + k];
        const float cr = c[k], ci = c[P + k];
        are[k] = (br * cr - bi * ci) + ar;
        aim[k] = ai + (bi * cr + br * ci);
    }
}

void trvfCompDiv_I_Accelerate(float*, float*, int)
{
}

// Bin 0 is the DC value seen as a complex number with imaginary part 0.
void trvfCompAbs_Accelerate(float* magnitude, float* spectrum, int P)
{
    // The Nyquist value at P is not written, so P entries come out, as in the portable set.
    magnitude[0] = std::fabs(spectrum[0]);
    for (int k = 1; k < P; ++k)
    {
        const float re = spectrum[k], im = spectrum[P + k];
        magnitude[k] = std::sqrt(re * re + im * im);
    }
}

void trvfCompPhase_Accelerate(float* phase, float* spectrum, int P)
{
    // atan2(0, DC) gives 0 for a positive DC value and π for a negative one.
    phase[0] = std::atan2(0.f, spectrum[0]);
    for (int k = 1; k < P; ++k)
        phase[k] = std::atan2(spectrum[P + k], spectrum[k]);
}

void trvfCompConj_I_Accelerate(float* spectrum, int N)
{
    const int h = N / 2;
    // Negates the h - 1 imaginary parts starting at h + 1 through the table's MulC. For N < 4 the
    // count is 0 or less, and the shown MulC loops then leave the data unchanged.
    trvfRealMulC_I(spectrum + h + 1, -1.f, h - 1);
}

void vsqrt_I_Accelerate(float* a, int n)
{
    // Forwards straight to the platform square root; dispatchToAccelerate stores this function in
    // vsqrt_I_MAC.
    trvfRealSqrt_I_Accelerate(a, n);
}
