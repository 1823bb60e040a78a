// The portable function set: the reference semantics of every table entry. Loops run in
// increasing index order and sums accumulate sequentially in single precision; callers and the
// other sets rely on exactly these results.

#include <cmath>
#include <cstring>

#include "trvAllocator.h"
#include "trvVecLibSets.h"

namespace
{
// π, 2π and -1/(2π) in single precision, used only by trvfPrincArg_Generic.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kMinusInvTwoPi = -0.15915494f;
// Start values of the extreme searches: elements beyond them are never chosen.
constexpr float kFindMaxStart = -1e37f;
constexpr float kFindMinStart = 1e37f;
} // namespace

float* trvfMalloc_Generic(int n)
{
    // The byte count is computed in 64 bits, so large n does not overflow int: 600,000,000 floats
    // need 2.4e9 bytes.
    return static_cast<float*>(trvAllocator::malloc64(static_cast<int64_t>(n) * 4, 8));
}

void trvfFree_Generic(float*& p)
{
    // A null input skips the allocator. The pointer is taken by reference and set to null, so a
    // second call on the same variable does nothing.
    if (p)
        trvAllocator::free(p);
    p = nullptr;
}

void trvfSetZero_Generic(float* a, int n)
{
    // Zero or negative n writes nothing, and the size is formed in size_t.
    if (n > 0)
        std::memset(a, 0, static_cast<size_t>(n) * sizeof(float));
}

void trvfRealFindMax_Generic(float* a, float* value, int* index, int n)
{
    float v = kFindMaxStart;
    int idx = 0;
    for (int i = 0; i < n; ++i)
    {
        // The >= test makes the last of equal maxima win: {2, 5, 5} gives 5 at index 2. NaN
        // compares false and is never chosen. With n <= 0, or every element below the start value,
        // the result is -1e37 at index 0.
        if (a[i] >= v)
        {
            v = a[i];
            idx = i;
        }
    }
    *value = v;
    *index = idx;
}

void trvfRealFindMin_Generic(float* a, float* value, int* index, int n)
{
    float v = kFindMinStart;
    int idx = 0;
    for (int i = 0; i < n; ++i)
    {
        // The strict < test keeps the first of equal minima: {4, 1, 1} gives 1 at index 1. With n
        // <= 0 the result is 1e37 at index 0.
        if (a[i] < v)
        {
            v = a[i];
            idx = i;
        }
    }
    *value = v;
    *index = idx;
}

void trvfRealMaxVec_Generic(float* a, float* b, int n)
{
    // Any comparison involving NaN fails, so b[i] is taken in that case.
    for (int i = 0; i < n; ++i)
        a[i] = a[i] > b[i] ? a[i] : b[i];
}

void trvfRealCalcMean_Generic(float* a, float* result, int n)
{
    *result = 0.f;
    // With n = 0 the final division is 0 / 0 and yields NaN.
    float sum = 0.f;
    for (int i = 0; i < n; ++i)
        sum += a[i];
    *result = sum / static_cast<float>(n);
}

void trvfRealCalcRMS_Generic(const float* a, float* result, int n)
{
    *result = 0.f;
    // The mean of the squares is taken before the root: {3, 4} gives sqrt(25 / 2) ≈ 3.5355.
    float sum = 0.f;
    for (int i = 0; i < n; ++i)
        sum += a[i] * a[i];
    *result = std::sqrt(sum / static_cast<float>(n));
}

void trvfRealCalcStd_Generic(float* a, float* result, int n)
{
    *result = 0.f;
    float sum = 0.f;
    for (int i = 0; i < n; ++i)
        sum += a[i];
    // Two passes: the mean first, then the squared deviations, divided by n - 1. {1, 2, 3} has
    // mean 2 and squares 2, so the result is sqrt(2 / 2) = 1. With n = 1 the division is 0 / 0,
    // which gives NaN.
    const float mean = sum / static_cast<float>(n);
    float squares = 0.f;
    for (int i = 0; i < n; ++i)
    {
        const float d = a[i] - mean;
        squares += d * d;
    }
    *result = std::sqrt(squares / static_cast<float>(n - 1));
}

void trvfRealDotProduct_Generic(float* a, float* b, float* result, int n)
{
    *result = 0.f;
    float sum = 0.f;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    *result = sum;
}

void trvfRealAdd_I_Generic(float* a, float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] + b[i];
}

void trvfRealAddC_I_Generic(float* a, float c, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] + c;
}

void trvfRealSub_I_Generic(float* a, float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] - b[i];
}

void trvfRealMul_I_Generic(float* a, float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] * b[i];
}

void trvfRealMulC_I_Generic(float* a, float c, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] * c;
}

void trvfRealDiv_I_Generic(float* a, float* b, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = a[i] / b[i];
}

void trvfRealMac_I_Generic(float* a, float* b, float* c, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float product = b[i] * c[i];
        a[i] = a[i] + product;
    }
}

void trvfRealAbs_I_Generic(float* a, int n)
{
    // Because the test is strict, -0 goes through negation and becomes +0.
    for (int i = 0; i < n; ++i)
        a[i] = a[i] > 0.f ? a[i] : -a[i];
}

void trvfRealExp_I_Generic(float* a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::exp(a[i]);
}

void trvfRealSqrt_I_Generic(float* a, int n)
{
    for (int i = 0; i < n; ++i)
        a[i] = std::sqrt(a[i]);
}

void trvfRealLn_I_Generic(float* a, float threshold, float replacement, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // Values below the threshold are replaced before the logarithm, so with threshold and
        // replacement 1e-10 an input of 0 yields ln(1e-10) ≈ -23.03. NaN fails the comparison and
        // passes through.
        if (threshold > a[i])
            a[i] = replacement;
        a[i] = std::log(a[i]);
    }
}

void trvfRealLThresh_I_Generic(float* a, float threshold, float value, int n)
{
    // Strict comparison, so elements equal to the threshold keep their value.
    for (int i = 0; i < n; ++i)
        if (threshold > a[i])
            a[i] = value;
}

void trvfRealHThresh_I_Generic(float* a, float threshold, float value, int n)
{
    for (int i = 0; i < n; ++i)
        if (a[i] > threshold)
            a[i] = value;
}

void trvfRealSinCos_Generic(float* sinOut, float* cosOut, float* in, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float x = in[i];
        sinOut[i] = std::sin(x);
        cosOut[i] = std::cos(x);
    }
}

void trvfPrincArg_Generic(float* out, float* in, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // Wraps x into about (-π, π]: shift by π, count whole turns with floor, and add them back
        // as multiples of 2π. For x = 4: y ≈ 7.1416 and y·(-1/2π) ≈ -1.137, so floor gives -2 and
        // out ≈ -12.566 + 7.1416 + 3.1416 ≈ -2.2832, which is 4 - 2π.
        const float y = in[i] + kPi;
        const float turns = std::floor(y * kMinusInvTwoPi);
        out[i] = (turns * kTwoPi + y) + kPi;
    }
}

// Interleaved layout: pair 0 = (DC, Nyquist), pair k = (Re k, Im k).

void trvfCompMergeReIm_Generic(float* spectrum, float* re, float* im, int N)
{
    // N is the transform length and h = N/2. re holds bins 0..h, and im holds bins 1..h-1 at
    // im[k-1]. For N = 8: spectrum = [re0, re4, re1, im0, re2, im1, re3, im2].
    const int h = N / 2;
    spectrum[0] = re[0];
    spectrum[1] = re[h];
    for (int k = 1; k < h; ++k)
    {
        spectrum[2 * k] = re[k];
        spectrum[2 * k + 1] = im[k - 1];
    }
}

void trvfCompSplitReIm_Generic(float* re, float* im, float* spectrum, int N)
{
    const int h = N / 2;
    // Inverse of the merge: it writes re[0..h] and im[0..h-2], and the pair at 0..1 is read last.
    for (int k = 1; k < h; ++k)
    {
        re[k] = spectrum[2 * k];
        im[k - 1] = spectrum[2 * k + 1];
    }
    re[0] = spectrum[0];
    re[h] = spectrum[1];
}

void trvfCompAdd_I_Generic(float* a, float* b, int P)
{
    // Goes through the table entry, so whichever real add is dispatched handles all 2P floats, the
    // DC/Nyquist pair included.
    trvfRealAdd_I(a, b, 2 * P);
}

void trvfCompMul_I_Generic(float* a, float* b, int P)
{
    // Pair 0 holds two real values, DC and Nyquist, so they are multiplied separately. Bins 1..P-1
    // are complex products: (1+2i)(3+4i) = -5+10i.
    a[0] = a[0] * b[0];
    a[1] = a[1] * b[1];
    for (int k = 1; k < P; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        a[2 * k] = ar * br - bi * ai;
        a[2 * k + 1] = ar * bi + ai * br;
    }
}

void trvfCompMac_I_Generic(float* a, float* b, float* c, int P)
{
    // Same split as the multiply: pair 0 accumulates as two real products, and bins 1..P-1 as
    // complex ones.
    a[0] = a[0] + b[0] * c[0];
    a[1] = a[1] + b[1] * c[1];
    for (int k = 1; k < P; ++k)
    {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        const float cr = c[2 * k], ci = c[2 * k + 1];
        a[2 * k] = (br * cr - bi * ci) + ar;
        a[2 * k + 1] = ai + (bi * cr + br * ci);
    }
}

void trvfCompDiv_I_Generic(float*, float*, int)
{
}

void trvfCompAbs_Generic(float* magnitude, float* spectrum, int P)
{
    // The output has P entries: magnitude[0] is |DC| and the Nyquist value is not written. Bin k
    // uses sqrt(re² + im²), so (3, 4) gives 5.
    magnitude[0] = spectrum[0] > 0.f ? spectrum[0] : -spectrum[0];
    for (int k = 1; k < P; ++k)
    {
        const float re = spectrum[2 * k], im = spectrum[2 * k + 1];
        magnitude[k] = std::sqrt(im * im + re * re);
    }
}

void trvfCompPhase_Generic(float* phase, float* spectrum, int P)
{
    phase[0] = kPi;
    // atan2(im, re) yields angles in [-π, π].
    for (int k = 1; k < P; ++k)
        phase[k] = std::atan2(spectrum[2 * k + 1], spectrum[2 * k]);
}

void trvfCompConj_I_Generic(float* spectrum, int N)
{
    // Below N = 4 there is no bin with an imaginary part. Otherwise the odd slots 3, 5, ... up to
    // 2(N/2 - 1) + 1 are negated, for example 3, 5 and 7 for N = 8.
    if (N < 4)
        return;
    for (int k = 1; k < N / 2; ++k)
        spectrum[2 * k + 1] = -spectrum[2 * k + 1];
}

void vsqrt_I_Generic(float* a, int n)
{
    // Calls the portable square root directly, not through the table.
    trvfRealSqrt_I_Generic(a, n);
}
