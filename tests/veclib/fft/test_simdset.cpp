// The 4-wide function set, called directly (a dispatch never leaves it active), against the
// portable set: identical results where they must be, bounded differences where estimates and
// polynomials stand in for exact operations.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "trvAllocator.h"
#include "trvVecLibSets.h"

namespace
{
typedef std::vector<float> Floats;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
const float kPi = 3.1415927f;

// Counts that cover: nothing, only a remainder, whole groups, groups plus a remainder.
const int kCounts[] = {0, 3, 4, 16, 37};

Floats randomFloats(int n, unsigned seed, float lo, float hi)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(lo, hi);
    // The extra element also lets expectSameBits compare one slot past the count, which shows the
    // functions write nothing beyond n.
    Floats v(static_cast<size_t>(n) + 1); // never empty, so data() is usable for n = 0
    for (float& x : v)
        x = u(rng);
    return v;
}

// Random values with the special ones sprinkled in.
Floats mixedFloats(int n, unsigned seed)
{
    Floats v = randomFloats(n, seed, -4.f, 4.f);
    const float specials[] = {0.f, -0.f, kNaN, kInf, -kInf, 1e-40f, 2.f};
    for (int i = 0; i < n; i += 5)
        v[i] = specials[(i / 5 + seed) % 7];
    return v;
}

bool sameBits(float a, float b)
{
    // memcmp separates +0 from -0 and treats two NaNs with the same bits as equal, which == does
    // not do.
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

void expectSameBits(const Floats& simd, const Floats& generic, const char* what, int n)
{
    for (size_t i = 0; i < simd.size(); ++i)
        EXPECT_TRUE(sameBits(simd[i], generic[i])) << what << " n " << n << " i " << i << ": " << simd[i] << " vs " << generic[i];
}

typedef void (*Binary)(float*, float*, int);
typedef void (*Ternary)(float*, float*, float*, int);
typedef void (*WithConstant)(float*, float, int);
typedef void (*Threshold)(float*, float, float, int);
typedef void (*Reduce)(float*, float*, int);

TEST(SimdSet, IdenticalEntriesMatchThePortableSetBitForBit)
{
    struct BinaryCase
    {
        const char* name;
        Binary simd, generic;
        bool pairs; // count in complex pairs
    };
    const BinaryCase binaries[] = {
        {"Add", trvfRealAdd_I_ARMNeon, trvfRealAdd_I_Generic, false},
        {"Sub", trvfRealSub_I_ARMNeon, trvfRealSub_I_Generic, false},
        {"Mul", trvfRealMul_I_ARMNeon, trvfRealMul_I_Generic, false},
        {"MaxVec", trvfRealMaxVec_ARMNeon, trvfRealMaxVec_Generic, false},
        {"CompAdd", trvfCompAdd_I_ARMNeon, trvfCompAdd_I_Generic, true},
        {"CompMul", trvfCompMul_I_ARMNeon, trvfCompMul_I_Generic, true},
        {"CompDiv", trvfCompDiv_I_ARMNeon, trvfCompDiv_I_Generic, true},
    };
    for (int n : kCounts)
    {
        const Floats a0 = mixedFloats(n, 1), b0 = mixedFloats(n, 2), c0 = mixedFloats(n, 3);
        for (const BinaryCase& c : binaries)
        {
            // Complex entries take a count of pairs: n=37 gives 18 pairs over 36 floats, and n=0
            // or n=1 gives none, which is skipped.
            const int count = c.pairs ? n / 2 : n;
            if (c.pairs && count < 1)
                continue;
            Floats a1 = a0, b1 = b0, a2 = a0, b2 = b0;
            c.simd(a1.data(), b1.data(), count);
            c.generic(a2.data(), b2.data(), count);
            expectSameBits(a1, a2, c.name, n);
            // The second operand must come back unchanged.
            expectSameBits(b1, b0, c.name, n);
        }
        const struct
        {
            const char* name;
            Ternary simd, generic;
            bool pairs;
        } ternaries[] = {{"Mac", trvfRealMac_I_ARMNeon, trvfRealMac_I_Generic, false},
                         {"CompMac", trvfCompMac_I_ARMNeon, trvfCompMac_I_Generic, true}};
        for (const auto& c : ternaries)
        {
            const int count = c.pairs ? n / 2 : n;
            if (c.pairs && count < 1)
                continue;
            Floats a1 = a0, b1 = b0, c1 = c0, a2 = a0, b2 = b0, c2 = c0;
            c.simd(a1.data(), b1.data(), c1.data(), count);
            c.generic(a2.data(), b2.data(), c2.data(), count);
            // Only the accumulator is compared; the two sources are read only.
            expectSameBits(a1, a2, c.name, n);
        }
        const struct
        {
            const char* name;
            WithConstant simd, generic;
        } constants[] = {{"MulC", trvfRealMulC_I_ARMNeon, trvfRealMulC_I_Generic},
                         {"AddC", trvfRealAddC_I_ARMNeon, trvfRealAddC_I_Generic}};
        for (const auto& c : constants)
        {
            Floats a1 = a0, a2 = a0;
            c.simd(a1.data(), -1.5f, n);
            c.generic(a2.data(), -1.5f, n);
            expectSameBits(a1, a2, c.name, n);
        }
        const struct
        {
            const char* name;
            Threshold simd, generic;
        } thresholds[] = {{"LThresh", trvfRealLThresh_I_ARMNeon, trvfRealLThresh_I_Generic},
                          {"HThresh", trvfRealHThresh_I_ARMNeon, trvfRealHThresh_I_Generic},
                          {"Ln", trvfRealLn_I_ARMNeon, trvfRealLn_I_Generic}};
        for (const auto& c : thresholds)
        {
            Floats a1 = a0, a2 = a0;
            c.simd(a1.data(), 0.f, 1e-5f, n);
            c.generic(a2.data(), 0.f, 1e-5f, n);
            expectSameBits(a1, a2, c.name, n);
        }
        const struct
        {
            const char* name;
            Reduce simd, generic;
        } reductions[] = {{"Mean", trvfRealCalcMean_ARMNeon, trvfRealCalcMean_Generic},
                          {"Std", trvfRealCalcStd_ARMNeon, trvfRealCalcStd_Generic}};
        const Floats finite = randomFloats(n, 4, -2.f, 2.f);
        for (const auto& c : reductions)
        {
            Floats x = finite;
            // Different starting values, so an output left unwritten fails the comparison.
            float r1 = 1.f, r2 = 2.f;
            c.simd(x.data(), &r1, n);
            c.generic(x.data(), &r2, n);
            EXPECT_TRUE(sameBits(r1, r2)) << c.name << " n " << n;
        }
        {
            Floats x = finite, y = randomFloats(n, 5, -2.f, 2.f);
            float r1 = 1.f, r2 = 2.f, v1 = 0.f, v2 = 1.f;
            // Starting indices differ for the same reason: a missed write cannot match by
            // accident.
            int i1 = -1, i2 = -2;
            trvfRealDotProduct_ARMNeon(x.data(), y.data(), &r1, n);
            trvfRealDotProduct_Generic(x.data(), y.data(), &r2, n);
            EXPECT_TRUE(sameBits(r1, r2)) << "Dot n " << n;
            trvfRealFindMax_ARMNeon(x.data(), &v1, &i1, n);
            trvfRealFindMax_Generic(x.data(), &v2, &i2, n);
            EXPECT_EQ(v1, v2);
            EXPECT_EQ(i1, i2);
            // Finite inputs only, since the specials are not part of this comparison.
            Floats e1 = finite, e2 = finite;
            trvfRealExp_I_ARMNeon(e1.data(), n);
            trvfRealExp_I_Generic(e2.data(), n);
            expectSameBits(e1, e2, "Exp", n);
        }
        {
            // Abs: equal values; groups of four clear the sign bit, so +0 and not-a-number come
            // out positive there (the portable comparison turns +0 into -0).
            Floats a1 = a0, a2 = a0;
            trvfRealAbs_I_ARMNeon(a1.data(), n);
            trvfRealAbs_I_Generic(a2.data(), n);
            for (int i = 0; i < n; ++i)
            {
                EXPECT_TRUE(std::isnan(a2[i]) ? std::isnan(a1[i]) : a1[i] == a2[i]) << "Abs " << i;
                if (i < n - n % 4)
                {
                    EXPECT_FALSE(std::signbit(a1[i])) << "Abs " << i;
                }
            }
        }
        if (n >= 4)
        {
            // Spectrum layout helpers on an even size.
            const int size = n & ~1;
            Floats re = randomFloats(size / 2 + 1, 6, -1.f, 1.f), im = randomFloats(size / 2, 7, -1.f, 1.f);
            Floats s1(size, 0.f), s2(size, 0.f);
            trvfCompMergeReIm_ARMNeon(s1.data(), re.data(), im.data(), size);
            trvfCompMergeReIm_Generic(s2.data(), re.data(), im.data(), size);
            expectSameBits(s1, s2, "Merge", n);
            Floats r1(re.size()), i1(im.size()), r2(re.size()), i2(im.size());
            // Split runs on the merged buffers, so Merge and Split are checked as a pair on the
            // same data.
            trvfCompSplitReIm_ARMNeon(r1.data(), i1.data(), s1.data(), size);
            trvfCompSplitReIm_Generic(r2.data(), i2.data(), s2.data(), size);
            expectSameBits(r1, r2, "Split", n);
            expectSameBits(i1, i2, "Split", n);
            trvfCompConj_I_ARMNeon(s1.data(), size);
            trvfCompConj_I_Generic(s2.data(), size);
            expectSameBits(s1, s2, "Conj", n);
        }
    }
}

TEST(SimdSet, DivisionAndSquareRootFromRefinedEstimates)
{
    for (int n : kCounts)
    {
        const Floats a0 = randomFloats(n, 10, -100.f, 100.f);
        // Divisors stay in [0.01, 100], away from zero, and double as positive inputs for the
        // square root below.
        Floats b0 = randomFloats(n, 11, 0.01f, 100.f);
        Floats a1 = a0, a2 = a0;
        trvfRealDiv_I_ARMNeon(a1.data(), b0.data(), n);
        trvfRealDiv_I_Generic(a2.data(), b0.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(a1[i], a2[i], 3e-7f * std::fabs(a2[i])) << "Div " << i;

        Floats s1 = b0, s2 = b0;
        trvfRealSqrt_I_ARMNeon(s1.data(), n);
        trvfRealSqrt_I_Generic(s2.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(s1[i], s2[i], 3e-7f * s2[i]) << "Sqrt " << i;
    }
    float third[4] = {1.f, 1.f, 1.f, 1.f}, three[4] = {3.f, 3.f, 3.f, 3.f};
    trvfRealDiv_I_ARMNeon(third, three, 4);
    EXPECT_NEAR(third[0], 0.33333334f, 2e-7f);

    // Zero, infinity and a negative input are the ends of the square root's range, checked one by
    // one beside an exact square.
    float edges[4] = {0.f, kInf, -1.f, 16.f};
    trvfRealSqrt_I_ARMNeon(edges, 4);
    EXPECT_EQ(edges[0], 0.f);
    EXPECT_EQ(edges[1], kInf);
    EXPECT_TRUE(std::isnan(edges[2]));
    EXPECT_FLOAT_EQ(edges[3], 4.f);
}

TEST(SimdSet, SpectrumMagnitudesAndPhases)
{
    for (int pairs : {1, 2, 4, 8, 13})
    {
        const Floats spectrum = randomFloats(2 * pairs, 20 + pairs, -10.f, 10.f);
        Floats m1(pairs), m2(pairs), p1(pairs), p2(pairs);
        Floats s = spectrum;
        trvfCompAbs_ARMNeon(m1.data(), s.data(), pairs);
        trvfCompAbs_Generic(m2.data(), s.data(), pairs);
        for (int k = 0; k < pairs; ++k)
            EXPECT_NEAR(m1[k], m2[k], 3e-7f * m2[k] + 1e-30f) << "Abs pair " << k << " of " << pairs;
        trvfCompPhase_ARMNeon(p1.data(), s.data(), pairs);
        trvfCompPhase_Generic(p2.data(), s.data(), pairs);
        // Pair 0 is checked for exactly pi rather than against the portable result.
        EXPECT_EQ(p1[0], kPi);
        for (int k = 1; k < pairs; ++k)
            EXPECT_NEAR(p1[k], p2[k], 2e-5f) << "Phase pair " << k << " of " << pairs;
    }

    // Pairs (re, im) at positions 1..7 after a dummy pair 0: signed zeros and infinities.
    struct Case
    {
        float re, im, phase;
    };
    // Each expected phase follows the atan2 conventions, including the sign of zero: (0, 0) gives
    // +0 and (-0, 0) gives pi, while (-1, -0) gives -pi. The last row has phase atan2(-1e3, 1e-3),
    // which is -pi/2 + 1e-6.
    const Case cases[] = {
        {0.f, -1.f, -kPi / 2},  {0.f, 0.f, 0.f},           {-0.f, 0.f, kPi},        {-1.f, -0.f, -kPi},
        {kInf, kInf, kPi / 4},  {-kInf, kInf, 3 * kPi / 4}, {-kInf, -kInf, -3 * kPi / 4}, {kInf, 1.f, 0.f},
        {2.f, kInf, kPi / 2},   {-3.f, 3.f, 3 * kPi / 4},  {1e-3f, -1e3f, -kPi / 2 + 1e-6f},
    };
    const int pairs = 12;
    // Pair 0 keeps the fill value 1 as a placeholder; the cases occupy pairs 1..11.
    Floats spectrum(2 * pairs, 1.f), phase(pairs);
    for (int i = 0; i < 11; ++i)
    {
        spectrum[2 * (i + 1)] = cases[i].re;
        spectrum[2 * (i + 1) + 1] = cases[i].im;
    }
    trvfCompPhase_ARMNeon(phase.data(), spectrum.data(), pairs);
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_NEAR(phase[i + 1], cases[i].phase, 2e-5f) << "(" << cases[i].re << ", " << cases[i].im << ")";
        // The sign is checked on its own, since a tolerance alone cannot tell pi from -pi, or +0
        // from -0, apart.
        EXPECT_EQ(std::signbit(phase[i + 1]), std::signbit(cases[i].phase)) << "(" << cases[i].re << ", " << cases[i].im << ")";
    }
}

TEST(SimdSet, PhaseWrappingAndSineCosine)
{
    float values[8] = {kPi, 4.f, 0.f, -kPi, 3.f, 10.f, -7.5f, 100.f};
    float wrapped[8], reference[8];
    trvfPrincArg_ARMNeon(wrapped, values, 8);
    trvfPrincArg_Generic(reference, values, 8);
    // Wrapping maps into (-pi, pi]: pi stays pi, -pi becomes pi, and 4 becomes 4 - 2pi.
    EXPECT_EQ(wrapped[0], kPi);
    EXPECT_NEAR(wrapped[1], 4.f - 2 * kPi, 1e-6f);
    EXPECT_EQ(wrapped[2], 0.f);
    EXPECT_EQ(wrapped[3], kPi);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(wrapped[i], reference[i]) << values[i];

    for (int n : kCounts)
    {
        Floats x = randomFloats(n, 30, -10.f, 10.f);
        Floats p1(x.size()), p2(x.size());
        trvfPrincArg_ARMNeon(p1.data(), x.data(), n);
        trvfPrincArg_Generic(p2.data(), x.data(), n);
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(p1[i], p2[i], 1e-6f) << x[i];

        Floats s(x.size()), c(x.size());
        // Checked against double-precision sine and cosine instead of the portable set, over
        // inputs in [-10, 10].
        trvfRealSinCos_ARMNeon(s.data(), c.data(), x.data(), n);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_NEAR(s[i], std::sin(static_cast<double>(x[i])), 1e-6) << x[i];
            EXPECT_NEAR(c[i], std::cos(static_cast<double>(x[i])), 1e-6) << x[i];
        }
    }
}

TEST(SimdSet, AllocatesSixteenByteAlignedStorage)
{
    const int64_t before = trvAllocator::getNumOfBytesAllocated();
    float* p = trvfMalloc_ARMNeon(10);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // The counter grows by exactly the requested bytes: 10 floats are 40 bytes.
    EXPECT_EQ(trvAllocator::getNumOfBytesAllocated() - before, 40);
    trvfFree_ARMNeon(p);
    // trvfFree_ARMNeon takes the pointer by reference and sets it to null.
    EXPECT_EQ(p, nullptr);
}
} // namespace
