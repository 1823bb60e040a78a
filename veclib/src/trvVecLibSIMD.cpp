// The 4-wide SIMD function set (interleaved spectra), written over the vector-type layer's SSE2
// type. Where its results equal the portable set's it calls the portable code; the element-wise
// kernels take groups of four and finish the remainder one by one; division, square roots,
// magnitudes, phases, phase wrapping and sine/cosine use the refined estimates and polynomials
// described beside each function. A dispatch never leaves this set active; it is reached by
// direct calls (and by the dispatcher's intermediate step).

#include <cmath>

#include "trvAllocator.h"
#include "trvSimdVec.h"
#include "trvVecLibSets.h"

namespace
{
typedef trvVecSSE2 V;
typedef V::reg reg;
constexpr int kLanes = V::width;

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kInvTwoPi = 0.15915494f;
constexpr float kMinusInvTwoPi = -0.15915494f;
// Shifts t so that rounding to nearest lands on floor(t) except within 3e-6 below an integer.
constexpr float kFloorOffset = 0.49999714f;

// Abramowitz-Stegun 4.4.49: atan(z) on [-1, 1], error below 1e-5.
constexpr float kAtan1 = 0.999866f;
constexpr float kAtan3 = -0.3302995f;
constexpr float kAtan5 = 0.180141f;
constexpr float kAtan7 = -0.085133f;
constexpr float kAtan9 = 0.0208351f;

// Minimax sine and cosine on [-pi/2, pi/2].
constexpr float kSin3 = -0.16666667f;
constexpr float kSin5 = 0.008333331f;
constexpr float kSin7 = -0.00019840874f;
constexpr float kSin9 = 2.7525562e-6f;
constexpr float kSin11 = -2.3889859e-8f;
constexpr float kCos2 = -0.5f;
constexpr float kCos4 = 0.041666638f;
constexpr float kCos6 = -0.0013888378f;
constexpr float kCos8 = 2.4760495e-5f;
constexpr float kCos10 = -2.6051615e-7f;

int numGrouped(int n)
{
    return n > 0 ? n - n % kLanes : 0;
}

// 1/b from the 12-bit estimate and two Newton steps r = r (2 - b r).
inline reg reciprocal(reg b)
{
    const reg two = V::set1(2.f);
    reg r = V::reciprocalEstimate(b);
    r = V::mul(r, V::sub(two, V::mul(b, r)));
    r = V::mul(r, V::sub(two, V::mul(b, r)));
    return r;
}

// sqrt(x) as x / sqrt(x) from the estimate and three steps y = (3 - x y y) 0.5 y; 0 and +inf
// pass unchanged (the estimate would turn them into not-a-number).
inline reg squareRoot(reg x)
{
    const reg three = V::set1(3.f);
    const reg half = V::set1(0.5f);
    reg y = V::rsqrtEstimate(x);
    for (int i = 0; i < 3; ++i)
        y = V::mul(V::mul(V::sub(three, V::mul(V::mul(x, y), y)), half), y);
    const reg keep = V::bitOr(V::cmpEq(x, V::zero()), V::cmpEq(x, V::set1(INFINITY)));
    return V::select(keep, x, V::mul(x, y));
}

inline reg atanPolynomial(reg z)
{
    const reg z2 = V::mul(z, z);
    reg p = V::add(V::set1(kAtan7), V::mul(z2, V::set1(kAtan9)));
    p = V::add(V::set1(kAtan5), V::mul(z2, p));
    p = V::add(V::set1(kAtan3), V::mul(z2, p));
    p = V::add(V::set1(kAtan1), V::mul(z2, p));
    return V::mul(z, p);
}

// Approximate atan2(y, x) with the signed-zero and infinity rules of the C library.
inline reg atan2Approx(reg y, reg x)
{
    const reg sign = V::signMask();
    const reg ax = V::abs(x), ay = V::abs(y);
    const reg inf = V::set1(INFINITY);
    const reg steep = V::cmpGt(ay, ax); // use x / y and reflect about pi/2
    const reg num = V::select(steep, x, y);
    const reg den = V::select(steep, y, x);
    const reg quotientSign = V::bitAnd(V::bitXor(num, den), sign);
    reg z = V::mul(num, reciprocal(den));
    // A zero or infinite denominator leaves a signed zero; two infinities give +-1.
    const reg aden = V::abs(den);
    const reg denEdge = V::bitOr(V::cmpEq(aden, V::zero()), V::cmpEq(aden, inf));
    z = V::select(denEdge, quotientSign, z);
    const reg bothInf = V::bitAnd(V::cmpEq(ax, inf), V::cmpEq(ay, inf));
    z = V::select(bothInf, V::bitOr(V::set1(1.f), quotientSign), z);

    const reg a = atanPolynomial(z);
    const reg ySign = V::bitAnd(y, sign);
    // |y| > |x|: +-pi/2 - atan(x / y)
    const reg steepResult = V::sub(V::bitOr(V::set1(kHalfPi), ySign), a);
    // |y| <= |x|: atan(y / x), plus +-pi (sign of y) when x has its sign bit set; both infinite
    // ends at +-pi/4 or +-3pi/4 this way.
    const reg shallowResult = V::select(V::signBitSet(x), V::add(a, V::bitOr(V::set1(kPi), ySign)), a);
    return V::select(steep, steepResult, shallowResult);
}

inline reg roundToInteger(reg t)
{
    return V::roundHalfAway(t);
}

inline void sinCos(reg x, reg& s, reg& c)
{
    const reg q = roundToInteger(V::mul(x, V::set1(kInvTwoPi)));
    reg r = V::sub(x, V::mul(q, V::set1(kTwoPi)));
    const reg sign = V::signMask();
    const reg rSign = V::bitAnd(r, sign);
    // Beyond pi/2 reflect to (+-pi) - r, which keeps the sine and flips the cosine's sign.
    const reg reflect = V::cmpGt(V::abs(r), V::set1(kHalfPi));
    r = V::select(reflect, V::sub(V::bitOr(V::set1(kPi), rSign), r), r);
    const reg s2 = V::mul(r, r);
    reg ps = V::add(V::set1(kSin9), V::mul(s2, V::set1(kSin11)));
    ps = V::add(V::set1(kSin7), V::mul(s2, ps));
    ps = V::add(V::set1(kSin5), V::mul(s2, ps));
    ps = V::add(V::set1(kSin3), V::mul(s2, ps));
    ps = V::add(V::set1(1.f), V::mul(s2, ps));
    s = V::mul(r, ps);
    reg pc = V::add(V::set1(kCos8), V::mul(s2, V::set1(kCos10)));
    pc = V::add(V::set1(kCos6), V::mul(s2, pc));
    pc = V::add(V::set1(kCos4), V::mul(s2, pc));
    pc = V::add(V::set1(kCos2), V::mul(s2, pc));
    pc = V::add(V::set1(1.f), V::mul(s2, pc));
    c = V::bitXor(pc, V::bitAnd(reflect, sign));
}

// Pairs p..p+3 of an interleaved spectrum as real and imaginary registers.
inline void loadPairs(const float* spectrum, int p, reg& re, reg& im)
{
    V::loadDeinterleave(spectrum + 2 * p, re, im);
}

inline float scalarAtan2Approx(float y, float x)
{
    float out[kLanes];
    V::store(out, atan2Approx(V::set1(y), V::set1(x)));
    return out[0];
}

inline float scalarMagnitude(float re, float im)
{
    return std::sqrt(im * im + re * re);
}
} // namespace

float* trvfMalloc_ARMNeon(int n)
{
    return static_cast<float*>(trvAllocator::malloc64(static_cast<int64_t>(n) * 4, 16));
}

void trvfFree_ARMNeon(float*& p)
{
    trvfFree_Generic(p);
}

void trvfSetZero_ARMNeon(float* a, int n)
{
    trvfSetZero_Generic(a, n);
}

// Sequential single-precision sums and searches: the portable code is the definition.
void trvfRealFindMax_ARMNeon(float* a, float* value, int* index, int n)
{
    trvfRealFindMax_Generic(a, value, index, n);
}

void trvfRealCalcStd_ARMNeon(float* a, float* result, int n)
{
    trvfRealCalcStd_Generic(a, result, n);
}

void trvfRealCalcMean_ARMNeon(float* a, float* result, int n)
{
    trvfRealCalcMean_Generic(a, result, n);
}

void trvfRealDotProduct_ARMNeon(float* a, float* b, float* result, int n)
{
    trvfRealDotProduct_Generic(a, b, result, n);
}

void trvfRealExp_I_ARMNeon(float* a, int n)
{
    trvfRealExp_I_Generic(a, n);
}

void trvfRealLn_I_ARMNeon(float* a, float threshold, float replacement, int n)
{
    trvfRealLn_I_Generic(a, threshold, replacement, n);
}

// Element-wise: groups of four, then the remainder one by one with the same operation.

void trvfRealMaxVec_ARMNeon(float* a, float* b, int n)
{
    const int g = numGrouped(n);
    // The instruction keeps a only when a > b, so a not-a-number gives b, as in the portable set.
    for (int i = 0; i < g; i += kLanes)
        V::store(a + i, V::max(V::load(a + i), V::load(b + i)));
    trvfRealMaxVec_Generic(a + g, b + g, n - g);
}

void trvfRealAdd_I_ARMNeon(float* a, float* b, int n)
{
    const int g = numGrouped(n);
    for (int i = 0; i < g; i += kLanes)
        V::store(a + i, V::add(V::load(a + i), V::load(b + i)));
    trvfRealAdd_I_Generic(a + g, b + g, n - g);
}

void trvfRealAddC_I_ARMNeon(float* a, float c, int n)
{
    const int g = numGrouped(n);
    const reg vc = V::set1(c);
    for (int i = 0; i < g; i += kLanes)
        V::store(a + i, V::add(V::load(a + i), vc));
    trvfRealAddC_I_Generic(a + g, c, n - g);
}

void trvfRealSub_I_ARMNeon(float* a, float* b, int n)
{
    const int g = numGrouped(n);
    for (int i = 0; i < g; i += kLanes)
        V::store(a + i, V::sub(V::load(a + i), V::load(b + i)));
    trvfRealSub_I_Generic(a + g, b + g, n - g);
}

void trvfRealMul_I_ARMNeon(float* a, float* b, int n)
{
    const int g = numGrouped(n);
    for (int i = 0; i < g; i += kLanes)
        V::store(a + i, V::mul(V::load(a + i), V::load(b + i)));
    trvfRealMul_I_Generic(a + g, b + g, n - g);
}

void trvfRealMulC_I_ARMNeon(float* a, float c, int n)
{
    const int g = numGrouped(n);
    const reg vc = V::set1(c);
    for (int i = 0; i < g; i += kLanes)
        V::store(a + i, V::mul(V::load(a + i), vc));
    trvfRealMulC_I_Generic(a + g, c, n - g);
}

void trvfRealMac_I_ARMNeon(float* a, float* b, float* c, int n)
{
    const int g = numGrouped(n);
    for (int i = 0; i < g; i += kLanes)
        V::store(a + i, V::add(V::load(a + i), V::mul(V::load(b + i), V::load(c + i))));
    trvfRealMac_I_Generic(a + g, b + g, c + g, n - g);
}

void trvfRealAbs_I_ARMNeon(float* a, int n)
{
    const int g = numGrouped(n);
    for (int i = 0; i < g; i += kLanes)
        V::store(a + i, V::abs(V::load(a + i)));
    trvfRealAbs_I_Generic(a + g, n - g);
}

void trvfRealDiv_I_ARMNeon(float* a, float* b, int n)
{
    const int g = numGrouped(n);
    for (int i = 0; i < g; i += kLanes)
        V::store(a + i, V::mul(reciprocal(V::load(b + i)), V::load(a + i)));
    trvfRealDiv_I_Generic(a + g, b + g, n - g);
}

void trvfRealSqrt_I_ARMNeon(float* a, int n)
{
    const int g = numGrouped(n);
    for (int i = 0; i < g; i += kLanes)
        V::store(a + i, squareRoot(V::load(a + i)));
    trvfRealSqrt_I_Generic(a + g, n - g);
}

void trvfRealLThresh_I_ARMNeon(float* a, float threshold, float value, int n)
{
    const int g = numGrouped(n);
    const reg t = V::set1(threshold), v = V::set1(value);
    for (int i = 0; i < g; i += kLanes)
    {
        const reg x = V::load(a + i);
        V::store(a + i, V::select(V::cmpGt(t, x), v, x));
    }
    trvfRealLThresh_I_Generic(a + g, threshold, value, n - g);
}

void trvfRealHThresh_I_ARMNeon(float* a, float threshold, float value, int n)
{
    const int g = numGrouped(n);
    const reg t = V::set1(threshold), v = V::set1(value);
    for (int i = 0; i < g; i += kLanes)
    {
        const reg x = V::load(a + i);
        V::store(a + i, V::select(V::cmpGt(x, t), v, x));
    }
    trvfRealHThresh_I_Generic(a + g, threshold, value, n - g);
}

void trvfPrincArg_ARMNeon(float* out, float* in, int n)
{
    const int g = numGrouped(n);
    const reg pi = V::set1(kPi);
    for (int i = 0; i < g; i += kLanes)
    {
        const reg y = V::add(V::load(in + i), pi);
        const reg t = V::mul(y, V::set1(kMinusInvTwoPi));
        const reg turns = roundToInteger(V::sub(t, V::set1(kFloorOffset)));
        V::store(out + i, V::add(V::add(V::mul(turns, V::set1(kTwoPi)), y), pi));
    }
    trvfPrincArg_Generic(out + g, in + g, n - g);
}

void trvfRealSinCos_ARMNeon(float* sinOut, float* cosOut, float* in, int n)
{
    const int g = numGrouped(n);
    for (int i = 0; i < g; i += kLanes)
    {
        reg s, c;
        sinCos(V::load(in + i), s, c);
        V::store(sinOut + i, s);
        V::store(cosOut + i, c);
    }
    trvfRealSinCos_Generic(sinOut + g, cosOut + g, in + g, n - g);
}

// Interleaved spectra.

void trvfCompMergeReIm_ARMNeon(float* spectrum, float* re, float* im, int N)
{
    trvfCompMergeReIm_Generic(spectrum, re, im, N);
}

void trvfCompSplitReIm_ARMNeon(float* re, float* im, float* spectrum, int N)
{
    trvfCompSplitReIm_Generic(re, im, spectrum, N);
}

void trvfCompAdd_I_ARMNeon(float* a, float* b, int P)
{
    trvfRealAdd_I_ARMNeon(a, b, 2 * P);
}

void trvfCompDiv_I_ARMNeon(float*, float*, int)
{
}

void trvfCompMac_I_ARMNeon(float* a, float* b, float* c, int P)
{
    trvfCompMac_I_Generic(a, b, c, P);
}

void trvfCompConj_I_ARMNeon(float* spectrum, int N)
{
    trvfCompConj_I_Generic(spectrum, N);
}

// Pair 0 (DC, Nyquist) as two reals; pairs 1..3 one by one, then groups of four pairs; pairs
// after the last complete group one by one.
void trvfCompMul_I_ARMNeon(float* a, float* b, int P)
{
    a[0] = a[0] * b[0];
    a[1] = a[1] * b[1];
    const int firstGroup = P < kLanes ? P : kLanes;
    const int groupEnd = P >= kLanes ? kLanes + numGrouped(P - kLanes) : firstGroup;
    auto pair = [a, b](int k) {
        const float ar = a[2 * k], ai = a[2 * k + 1];
        const float br = b[2 * k], bi = b[2 * k + 1];
        a[2 * k] = ar * br - bi * ai;
        a[2 * k + 1] = ar * bi + ai * br;
    };
    for (int k = 1; k < firstGroup; ++k)
        pair(k);
    for (int k = kLanes; k < groupEnd; k += kLanes)
    {
        reg ar, ai, br, bi;
        loadPairs(a, k, ar, ai);
        loadPairs(b, k, br, bi);
        const reg re = V::sub(V::mul(ar, br), V::mul(bi, ai));
        const reg im = V::add(V::mul(ar, bi), V::mul(ai, br));
        V::storeInterleave(a + 2 * k, re, im);
    }
    for (int k = groupEnd; k < P; ++k)
        pair(k);
}

void trvfCompAbs_ARMNeon(float* magnitude, float* spectrum, int P)
{
    magnitude[0] = spectrum[0] > 0.f ? spectrum[0] : -spectrum[0];
    const int firstGroup = P < kLanes ? P : kLanes;
    const int groupEnd = P >= kLanes ? kLanes + numGrouped(P - kLanes) : firstGroup;
    for (int k = 1; k < firstGroup; ++k)
        magnitude[k] = scalarMagnitude(spectrum[2 * k], spectrum[2 * k + 1]);
    for (int k = kLanes; k < groupEnd; k += kLanes)
    {
        reg re, im;
        loadPairs(spectrum, k, re, im);
        V::store(magnitude + k, squareRoot(V::add(V::mul(im, im), V::mul(re, re))));
    }
    for (int k = groupEnd; k < P; ++k)
        magnitude[k] = scalarMagnitude(spectrum[2 * k], spectrum[2 * k + 1]);
}

// Groups of four from pair 0 (its phase is overwritten with pi afterwards), then the pairs after
// the last complete group with the same approximation.
void trvfCompPhase_ARMNeon(float* phase, float* spectrum, int P)
{
    const int g = numGrouped(P);
    for (int k = 0; k < g; k += kLanes)
    {
        reg re, im;
        loadPairs(spectrum, k, re, im);
        V::store(phase + k, atan2Approx(im, re));
    }
    for (int k = g; k < P; ++k)
        phase[k] = scalarAtan2Approx(spectrum[2 * k + 1], spectrum[2 * k]);
    if (P > 0)
        phase[0] = kPi;
}
