// Every table entry of the portable and platform sets against a double-precision reference,
// with not-a-number, infinity and signed-zero rows, and the two sets against each other.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "trvVecLib.h"
#include "trvVecLibSets.h"

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Gathers one set's entries by role. separateLayout selects which index scheme that set's packed
// spectra use.
struct FunctionSet
{
    const char* name;
    bool separateLayout;
    trvfRealFind_t findMax, findMin;
    trvfReal2_t maxVec, add, sub, mul, div;
    trvfRealReduce_t stdDev, mean;
    trvfRealRMS_t rms;
    trvfRealC_t mulC;
    trvfReal3_t mac;
    trvfReal1_t abs, exp, sqrt;
    trvfRealThresh_t ln, lThresh, hThresh;
    trvfRealDot_t dot;
    trvfCompMerge_t merge;
    trvfCompSplit_t split;
    trvfReal2_t compAdd, compMul, compDiv;
    trvfCompOut_t compPhase, compAbs;
    trvfReal3_t compMac;
    trvfCompConj_t compConj;
    trvfPrincArg_t princArg;
    trvfSinCos_t sinCos;
};

// Aggregate initialisation is positional, so the names must follow FunctionSet's member order
// exactly. Swapping two entries of the same type, such as add and sub, would still compile.
#define TRV_SET(S, SEP)                                                                                            \
    FunctionSet                                                                                                    \
    {                                                                                                              \
        #S, SEP, trvfRealFindMax_##S, trvfRealFindMin_##S, trvfRealMaxVec_##S, trvfRealAdd_I_##S,                 \
            trvfRealSub_I_##S, trvfRealMul_I_##S, trvfRealDiv_I_##S, trvfRealCalcStd_##S, trvfRealCalcMean_##S,    \
            trvfRealCalcRMS_##S, trvfRealMulC_I_##S, trvfRealMac_I_##S, trvfRealAbs_I_##S, trvfRealExp_I_##S,      \
            trvfRealSqrt_I_##S, trvfRealLn_I_##S, trvfRealLThresh_I_##S, trvfRealHThresh_I_##S,                    \
            trvfRealDotProduct_##S, trvfCompMergeReIm_##S, trvfCompSplitReIm_##S, trvfCompAdd_I_##S,               \
            trvfCompMul_I_##S, trvfCompDiv_I_##S, trvfCompPhase_##S, trvfCompAbs_##S, trvfCompMac_I_##S,           \
            trvfCompConj_I_##S, trvfPrincArg_##S, trvfRealSinCos_##S                                               \
    }

// Index 0 is the portable interleaved set and index 1 the platform separate set. allCases and
// ComplexEntries pick sets by these indices.
const FunctionSet kSets[] = {TRV_SET(Generic, false), TRV_SET(Accelerate, true)};

// Covers empty input, a single element, counts below, at and just above four, an odd tail, and a
// long run.
const int kLengths[] = {0, 1, 3, 4, 5, 17, 1000};

// Random values in [-2, 2]; when special is set, NaN, infinities and -0 are sprinkled in.
std::vector<float> makeData(int n, unsigned seed, bool special, float lo = -2.f, float hi = 2.f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    // One element more than n: tests compare this guard element to detect writes past the end.
    std::vector<float> v(static_cast<size_t>(n) + 1);
    for (auto& x : v)
        x = dist(rng);
    if (special)
    {
        const float specials[] = {kNaN, kInf, -kInf, -0.f, 0.f};
        // The specials go at every third index and cycle: i=0 NaN, 3 +inf, 6 -inf, 9 -0, 12 +0, 15
        // NaN again.
        for (int i = 0; i < n; i += 3)
            v[i] = specials[(i / 3) % 5];
    }
    return v;
}

// Relative closeness for finite values, exact class agreement for the rest.
::testing::AssertionResult close(double expected, float actual, double relTol, double absTol = 1e-30)
{
    // NaN must meet NaN and an infinity must meet the same signed infinity. A finite value passes
    // when err <= relTol*|expected| + absTol. With relTol 0 and expected 2.0, err may be at most
    // 1e-30, which is effectively exact.
    if (std::isnan(expected))
        return std::isnan(actual) ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "expected NaN, got " << actual;
    if (std::isinf(expected))
        return static_cast<double>(actual) == expected ? ::testing::AssertionSuccess()
                                                       : ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
    const double err = std::fabs(static_cast<double>(actual) - expected);
    if (err <= relTol * std::fabs(expected) + absTol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual << " (error " << err << ")";
}

// Same bits, or both NaN.
bool sameFloat(float a, float b)
{
    // memcmp tells -0 from +0, which == cannot do. Any two NaNs match whatever their payloads.
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

struct Case
{
    int set;
    int length;
    bool special;
};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    // Builds names such as Accelerate_n17_special.
    return std::string(kSets[info.param.set].name) + "_n" + std::to_string(info.param.length) + (info.param.special ? "_special" : "");
}

std::vector<Case> allCases()
{
    // 2 sets x 7 lengths x 2 data kinds = 28 cases.
    std::vector<Case> cases;
    for (int s = 0; s < 2; ++s)
        for (int n : kLengths)
            for (bool special : {false, true})
                cases.push_back({s, n, special});
    return cases;
}

class RealEntries : public ::testing::TestWithParam<Case>
{
protected:
    const FunctionSet& fs() const { return kSets[GetParam().set]; }
    int n() const { return GetParam().length; }
    bool special() const { return GetParam().special; }
};

using Binary = std::function<double(double, double)>;

TEST_P(RealEntries, ElementWiseBinary)
{
    struct Op
    {
        const char* name;
        trvfReal2_t f;
        Binary ref;
        double tol;
    };
    // The references round the double result to float, so tolerance 0 demands the correctly
    // rounded float. The maxvec reference takes b whenever a > b is false, which includes every
    // comparison with a NaN.
    const Op ops[] = {
        {"add", fs().add, [](double a, double b) { return static_cast<double>(static_cast<float>(a + b)); }, 0},
        {"sub", fs().sub, [](double a, double b) { return static_cast<double>(static_cast<float>(a - b)); }, 0},
        {"mul", fs().mul, [](double a, double b) { return static_cast<double>(static_cast<float>(a * b)); }, 0},
        {"div", fs().div, [](double a, double b) { return static_cast<double>(static_cast<float>(a / b)); }, 0},
        {"maxvec", fs().maxVec, [](double a, double b) { return a > b ? a : b; }, 0},
    };
    for (const Op& op : ops)
    {
        // Both inputs put their specials at the same indices, so specials meet specials. For
        // example, a[3] and b[3] are both +inf, and sub must give NaN there.
        auto a = makeData(n(), 1, special());
        const auto b = makeData(n(), 2, special());
        const auto a0 = a;
        op.f(a.data(), const_cast<float*>(b.data()), n());
        for (int i = 0; i < n(); ++i)
            EXPECT_TRUE(close(op.ref(a0[i], b[i]), a[i], op.tol)) << op.name << " at " << i;
        // The guard element past n must keep its bits.
        EXPECT_TRUE(sameFloat(a[n()], a0[n()])) << op.name << " wrote past n";
    }
}

TEST_P(RealEntries, ElementWiseUnaryAndThresholds)
{
    using Unary = std::function<double(double)>;
    // Four float epsilons of relative error, about 4.8e-7.
    const double kUlps = 4 * std::numeric_limits<float>::epsilon();
    struct Op
    {
        const char* name;
        std::function<void(float*, int)> f;
        Unary ref;
        double tol;
    };
    const FunctionSet& s = fs();
    // The ln entry takes a threshold, a replacement and a count, and it runs with threshold 0 when
    // k is 0. lthresh turns values below 0.5 into 9, hthresh turns values above 0.5 into 9. The
    // princarg reference wraps finite values with remainder by 2 pi and expects NaN for non-finite
    // ones.
    const Op ops[] = {
        {"mulC", [&](float* a, int k) { s.mulC(a, -1.5f, k); }, [](double x) { return x * -1.5; }, kUlps},
        {"abs", [&](float* a, int k) { s.abs(a, k); }, [](double x) { return std::fabs(x); }, 0},
        {"exp", [&](float* a, int k) { s.exp(a, k); }, [](double x) { return std::exp(x); }, kUlps},
        {"sqrt", [&](float* a, int k) { s.sqrt(a, k); }, [](double x) { return std::sqrt(x); }, kUlps},
        {"ln", [&](float* a, int k) { s.ln(a, k ? 1e-5f : 0.f, 1e-5f, k); },
         [](double x) { return std::log(1e-5 > x ? static_cast<double>(1e-5f) : x); }, kUlps},
        {"lthresh", [&](float* a, int k) { s.lThresh(a, 0.5f, 9.f, k); }, [](double x) { return 0.5 > x ? 9.0 : x; }, 0},
        {"hthresh", [&](float* a, int k) { s.hThresh(a, 0.5f, 9.f, k); }, [](double x) { return x > 0.5 ? 9.0 : x; }, 0},
        {"princarg", [&](float* a, int k) { s.princArg(a, a, k); },
         [](double x) { return std::isfinite(x) ? std::remainder(x, 2 * M_PI) : std::nan(""); }, 0},
    };
    for (const Op& op : ops)
    {
        // The wider range [-6, 6] reaches e^6 for exp and gives princarg values beyond pi to wrap.
        auto a = makeData(n(), 3, special(), -6.f, 6.f);
        const auto a0 = a;
        op.f(a.data(), n());
        for (int i = 0; i < n(); ++i)
        {
            double expected = op.ref(a0[i]);
            // The princarg result is compared modulo 2 pi, because the single-precision shift may
            // put a value near pi on either end of the interval.
            if (std::string(op.name) == "princarg" && std::isfinite(expected))
            {
                // Wrapped into (-pi, pi] up to single-precision rounding of the shifted input.
                double diff = std::remainder(static_cast<double>(a[i]) - expected, 2 * M_PI);
                EXPECT_NEAR(diff, 0.0, 2e-6) << "princarg at " << i;
                EXPECT_LE(std::fabs(a[i]), 3.1415930f);
                continue;
            }
            EXPECT_TRUE(close(expected, a[i], op.tol)) << op.name << " at " << i << " input " << a0[i];
        }
    }
}

TEST_P(RealEntries, MacAndSinCos)
{
    auto a = makeData(n(), 4, special());
    const auto b = makeData(n(), 5, special());
    // c has no specials, so only a and b carry NaN and infinity into the product.
    const auto c = makeData(n(), 6, false);
    const auto a0 = a;
    fs().mac(a.data(), const_cast<float*>(b.data()), const_cast<float*>(c.data()), n());
    for (int i = 0; i < n(); ++i)
    {
        const float product = b[i] * c[i];
        // The reference rounds the product to float before the add, so tolerance 0 requires that
        // same two-step rounding.
        EXPECT_TRUE(close(static_cast<float>(a0[i] + product), a[i], 0)) << i;
    }

    // n+1 outputs keep data() valid when n is 0.
    std::vector<float> sn(n() + 1), cs(n() + 1);
    auto x = makeData(n(), 7, special(), -10.f, 10.f);
    fs().sinCos(sn.data(), cs.data(), x.data(), n());
    for (int i = 0; i < n(); ++i)
    {
        EXPECT_TRUE(close(std::sin(static_cast<double>(x[i])), sn[i], 1e-6, 1e-7)) << i;
        EXPECT_TRUE(close(std::cos(static_cast<double>(x[i])), cs[i], 1e-6, 1e-7)) << i;
    }
}

TEST_P(RealEntries, Reductions)
{
    const auto a = makeData(n(), 8, special());
    const auto b = makeData(n(), 9, false);
    float* pa = const_cast<float*>(a.data());
    float* pb = const_cast<float*>(b.data());
    // Sums are taken in double, so they stay well clear of the float results under test.
    double sum = 0, sq = 0, dot = 0;
    for (int i = 0; i < n(); ++i)
    {
        sum += a[i];
        sq += static_cast<double>(a[i]) * a[i];
        dot += static_cast<double>(a[i]) * b[i];
    }
    // For n = 0 this is 0/0 = NaN, so mean and rms must return NaN on empty input. Any NaN in the
    // special data also makes every expectation here NaN.
    const double mean = sum / n();
    double dev = 0;
    for (int i = 0; i < n(); ++i)
        dev += (a[i] - mean) * (a[i] - mean);
    const double tol = 1e-5;

    // The sentinel -99 makes an entry that never writes r fail.
    float r = -99.f;
    fs().mean(pa, &r, n());
    EXPECT_TRUE(close(mean, r, tol, 1e-6));
    fs().rms(pa, &r, n());
    EXPECT_TRUE(close(std::sqrt(sq / n()), r, tol, 1e-6));
    fs().dot(pa, pb, &r, n());
    EXPECT_TRUE(close(n() > 0 ? dot : 0.0, r, tol, 1e-5));
    fs().stdDev(pa, &r, n());
    // This is the sample deviation with an n-1 denominator. One element must give NaN, and for n =
    // 0 the reference is -0 within 1e-6.
    EXPECT_TRUE(close(n() == 1 ? std::nan("") : std::sqrt(dev / (n() - 1)), r, tol, 1e-6));
}

TEST_P(RealEntries, ExtremesFollowTheTieAndNaNRules)
{
    auto a = makeData(n(), 10, special());
    // Ties are planted only when n > 4. For n = 5 the value 5 goes at indices 1 and 4, and -5 at
    // indices 2 and 3.
    if (n() > 4)
    {
        a[1] = a[n() - 1] = 5.f;   // maxima: the last one wins
        a[2] = a[n() - 2] = -5.f;  // minima: the first one wins
    }
    // The reference uses >= so the last maximum wins, and < so the first minimum wins. NaN never
    // compares, so it is skipped. The ±1e37 starts mean empty input, or input entirely beyond
    // them, reports the start value at index 0.
    double maxV = -1e37, minV = 1e37;
    int maxI = 0, minI = 0;
    for (int i = 0; i < n(); ++i)
    {
        if (a[i] >= maxV)
            maxV = a[i], maxI = i;
        if (a[i] < minV)
            minV = a[i], minI = i;
    }
    float v = 0.f;
    int idx = -1;
    fs().findMax(a.data(), &v, &idx, n());
    EXPECT_EQ(idx, maxI);
    EXPECT_EQ(v, static_cast<float>(maxV));
    fs().findMin(a.data(), &v, &idx, n());
    EXPECT_EQ(idx, minI);
    EXPECT_EQ(v, static_cast<float>(minV));
}

// One instantiation per case from allCases, 28 in all.
INSTANTIATE_TEST_SUITE_P(Sets, RealEntries, ::testing::ValuesIn(allCases()), caseName);

// Complex entries: each set's layout holds re[0..P] and im[1..P-1]; the reference works on
// std::complex<double> bins.
struct Spectrum
{
    std::vector<double> re, im; // im[0] and im[P] are zero
};

Spectrum randomSpectrum(int P, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-2.f, 2.f);
    // im starts all zero, so bins 0 and P stay purely real.
    Spectrum s{std::vector<double>(P + 1), std::vector<double>(P + 1, 0.0)};
    for (int k = 0; k <= P; ++k)
        s.re[k] = dist(rng);
    for (int k = 1; k < P; ++k)
        s.im[k] = dist(rng);
    return s;
}

std::vector<float> pack(const FunctionSet& fs, const Spectrum& s, int P)
{
    // P+1 reals plus P-1 imaginaries make exactly 2P packed floats. im keeps at least one element,
    // so data() stays usable when P is 1.
    std::vector<float> re(P + 1), im(P > 1 ? P - 1 : 1), out(2 * P);
    for (int k = 0; k <= P; ++k)
        re[k] = static_cast<float>(s.re[k]);
    for (int k = 1; k < P; ++k)
        im[k - 1] = static_cast<float>(s.im[k]);
    // merge and split take the packed length 2P, not the bin count.
    fs.merge(out.data(), re.data(), im.data(), 2 * P);
    return out;
}

Spectrum unpack(const FunctionSet& fs, std::vector<float>& packed, int P)
{
    std::vector<float> re(P + 1), im(P > 1 ? P - 1 : 1);
    fs.split(re.data(), im.data(), packed.data(), 2 * P);
    Spectrum s{std::vector<double>(P + 1), std::vector<double>(P + 1, 0.0)};
    for (int k = 0; k <= P; ++k)
        s.re[k] = re[k];
    for (int k = 1; k < P; ++k)
        s.im[k] = im[k - 1];
    return s;
}

class ComplexEntries : public ::testing::TestWithParam<std::tuple<int, int>>
{
protected:
    const FunctionSet& fs() const { return kSets[std::get<0>(GetParam())]; }
    int P() const { return std::get<1>(GetParam()); }
};

TEST_P(ComplexEntries, MergeSplitRoundTripMatchesTheLayout)
{
    const Spectrum s = randomSpectrum(P(), 11);
    auto packed = pack(fs(), s, P());
    for (int k = 1; k < P(); ++k)
    {
        // For k = 3 and P = 512 the separate scheme gives re 3 and im 515, and the interleaved
        // scheme gives re 6 and im 7.
        const int reIdx = fs().separateLayout ? trvReIdxSeparate(k, P()) : trvReIdxInterleaved(k, P());
        const int imIdx = fs().separateLayout ? trvImIdxSeparate(k, P()) : trvImIdxInterleaved(k, P());
        EXPECT_EQ(packed[reIdx], static_cast<float>(s.re[k]));
        EXPECT_EQ(packed[imIdx], static_cast<float>(s.im[k]));
    }
    // The Nyquist real sits at index P in the separate layout and at index 1 in the interleaved
    // layout, after DC at 0.
    EXPECT_EQ(packed[fs().separateLayout ? P() : 1], static_cast<float>(s.re[P()]));
    const Spectrum back = unpack(fs(), packed, P());
    // The round trip must be exact, because every value began as a float.
    EXPECT_EQ(back.re, s.re);
    EXPECT_EQ(back.im, s.im);
}

TEST_P(ComplexEntries, ArithmeticAgainstComplexReference)
{
    const int p = P();
    const Spectrum sa = randomSpectrum(p, 12), sb = randomSpectrum(p, 13), sc = randomSpectrum(p, 14);
    const double tol = 1e-6;
    auto bin = [](const Spectrum& s, int k) { return std::complex<double>(s.re[k], s.im[k]); };

    {
        auto a = pack(fs(), sa, p), b = pack(fs(), sb, p);
        // Here the count is p, the number of pairs. Bins 0 and P are real and multiply as reals.
        fs().compMul(a.data(), b.data(), p);
        const Spectrum r = unpack(fs(), a, p);
        EXPECT_TRUE(close(sa.re[0] * sb.re[0], static_cast<float>(r.re[0]), tol));
        EXPECT_TRUE(close(sa.re[p] * sb.re[p], static_cast<float>(r.re[p]), tol));
        for (int k = 1; k < p; ++k)
        {
            const auto z = bin(sa, k) * bin(sb, k);
            EXPECT_TRUE(close(z.real(), static_cast<float>(r.re[k]), tol, 1e-6)) << "mul re " << k;
            EXPECT_TRUE(close(z.imag(), static_cast<float>(r.im[k]), tol, 1e-6)) << "mul im " << k;
        }
    }
    {
        auto a = pack(fs(), sa, p), b = pack(fs(), sb, p), c = pack(fs(), sc, p);
        fs().compMac(a.data(), b.data(), c.data(), p);
        const Spectrum r = unpack(fs(), a, p);
        EXPECT_TRUE(close(sa.re[0] + sb.re[0] * sc.re[0], static_cast<float>(r.re[0]), tol, 1e-6));
        EXPECT_TRUE(close(sa.re[p] + sb.re[p] * sc.re[p], static_cast<float>(r.re[p]), tol, 1e-6));
        for (int k = 1; k < p; ++k)
        {
            const auto z = bin(sa, k) + bin(sb, k) * bin(sc, k);
            EXPECT_TRUE(close(z.real(), static_cast<float>(r.re[k]), tol, 1e-6)) << "mac re " << k;
            EXPECT_TRUE(close(z.imag(), static_cast<float>(r.im[k]), tol, 1e-6)) << "mac im " << k;
        }
    }
    {
        auto a = pack(fs(), sa, p), b = pack(fs(), sb, p);
        fs().compAdd(a.data(), b.data(), p);
        const Spectrum r = unpack(fs(), a, p);
        for (int k = 0; k <= p; ++k)
            EXPECT_TRUE(close(sa.re[k] + sb.re[k], static_cast<float>(r.re[k]), tol, 1e-6));
    }
    {
        auto a = pack(fs(), sa, p), b = pack(fs(), sb, p);
        const auto a0 = a, b0 = b;
        fs().compDiv(a.data(), b.data(), 2 * p);
        EXPECT_EQ(a, a0);
        EXPECT_EQ(b, b0);
    }
    {
        auto a = pack(fs(), sa, p);
        // Only bins 1..P-1 change sign. DC and Nyquist keep their values, and their imaginary
        // parts unpack as 0.
        fs().compConj(a.data(), 2 * p);
        const Spectrum r = unpack(fs(), a, p);
        for (int k = 0; k <= p; ++k)
        {
            EXPECT_EQ(r.re[k], sa.re[k]);
            EXPECT_EQ(r.im[k], (k > 0 && k < p) ? -sa.im[k] : 0.0);
        }
    }
    {
        auto a = pack(fs(), sa, p);
        // There are p outputs, bin 0 through bin p-1, and the Nyquist bin gets no magnitude or
        // phase.
        std::vector<float> mag(p), phase(p);
        fs().compAbs(mag.data(), a.data(), p);
        fs().compPhase(phase.data(), a.data(), p);
        EXPECT_EQ(mag[0], std::fabs(static_cast<float>(sa.re[0])));
        // The portable set reports pi for bin 0; the platform set the phase of the DC value.
        const float dcPhase = fs().separateLayout ? (sa.re[0] < 0 ? 3.1415927f : 0.f) : 3.1415927f;
        EXPECT_EQ(phase[0], dcPhase);
        for (int k = 1; k < p; ++k)
        {
            EXPECT_TRUE(close(std::abs(bin(sa, k)), mag[k], tol)) << "abs " << k;
            EXPECT_TRUE(close(std::arg(bin(sa, k)), phase[k], tol, 1e-6)) << "phase " << k;
        }
    }
}

// 2 sets x 5 bin counts. P = 1 has no interior bins, so only the DC and Nyquist handling runs.
INSTANTIATE_TEST_SUITE_P(Sets, ComplexEntries, ::testing::Combine(::testing::Values(0, 1), ::testing::Values(1, 2, 4, 8, 512)));

// Element-wise entries give the same bits in both sets; sums may differ only by rounding.
TEST(FunctionSets, PortableAndPlatformAgreeElementWise)
{
    // Element-wise steps must match bit for bit. abs is checked separately with a looser rule.
    const FunctionSet& g = kSets[0];
    const FunctionSet& p = kSets[1];
    for (int n : kLengths)
    {
        for (bool special : {false, true})
        {
            const auto b = makeData(n, 21, special);
            const auto c = makeData(n, 22, special);
            float* pb = const_cast<float*>(b.data());
            float* pc = const_cast<float*>(c.data());
            struct Step
            {
                const char* name;
                std::function<void(const FunctionSet&, float*)> run;
            };
            const Step steps[] = {
                {"add", [&](const FunctionSet& s, float* a) { s.add(a, pb, n); }},
                {"sub", [&](const FunctionSet& s, float* a) { s.sub(a, pb, n); }},
                {"mul", [&](const FunctionSet& s, float* a) { s.mul(a, pb, n); }},
                {"div", [&](const FunctionSet& s, float* a) { s.div(a, pb, n); }},
                {"mulC", [&](const FunctionSet& s, float* a) { s.mulC(a, 0.3f, n); }},
                {"mac", [&](const FunctionSet& s, float* a) { s.mac(a, pb, pc, n); }},
                {"maxvec", [&](const FunctionSet& s, float* a) { s.maxVec(a, pb, n); }},
                {"sqrt", [&](const FunctionSet& s, float* a) { s.sqrt(a, n); }},
                {"exp", [&](const FunctionSet& s, float* a) { s.exp(a, n); }},
                {"ln", [&](const FunctionSet& s, float* a) { s.ln(a, 1e-5f, 1e-5f, n); }},
                {"lthresh", [&](const FunctionSet& s, float* a) { s.lThresh(a, 0.f, 0.f, n); }},
                {"hthresh", [&](const FunctionSet& s, float* a) { s.hThresh(a, 1.f, 1.f, n); }},
                {"princarg", [&](const FunctionSet& s, float* a) { s.princArg(a, a, n); }},
            };
            for (const Step& step : steps)
            {
                // Each step starts from fresh seed-23 data, so no result feeds the next step.
                auto ag = makeData(n, 23, special);
                auto ap = ag;
                step.run(g, ag.data());
                step.run(p, ap.data());
                for (int i = 0; i < n; ++i)
                    EXPECT_TRUE(sameFloat(ag[i], ap[i])) << step.name << " n=" << n << " i=" << i << ": " << ag[i] << " vs " << ap[i];
            }
            // abs may differ in the sign of zero and NaN results: the portable rule negates
            // everything not above zero, so +0 comes out as -0 there.
            auto ag = makeData(n, 24, special);
            auto ap = ag;
            g.abs(ag.data(), n);
            p.abs(ap.data(), n);
            // == treats -0 and +0 as equal, and any two NaNs also pass.
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE(ag[i] == ap[i] || (std::isnan(ag[i]) && std::isnan(ap[i]))) << "abs n=" << n << " i=" << i << ": " << ag[i] << " vs " << ap[i];
        }
    }
}

// The cases the table documentation lists by value.
TEST(FunctionSets, DocumentedValues)
{
    for (const FunctionSet& s : kSets)
    {
        SCOPED_TRACE(s.name);
        float v;
        int i;
        float a1[] = {1, 3, 3, 2};
        // 3 appears at indices 1 and 2, and the last index, 2, wins. In a2, 1 appears at indices 1
        // and 2, and the first index, 1, wins.
        s.findMax(a1, &v, &i, 4);
        EXPECT_EQ(v, 3.f);
        EXPECT_EQ(i, 2);
        float a2[] = {2, 1, 1, 5};
        s.findMin(a2, &v, &i, 4);
        EXPECT_EQ(v, 1.f);
        EXPECT_EQ(i, 1);
        float tiny[] = {-2e37f};
        // -2e37 is below the starting value -1e37, so the result stays -1e37 at index 0. Length 0
        // gives the same value.
        s.findMax(tiny, &v, &i, 1);
        EXPECT_EQ(v, -1e37f);
        EXPECT_EQ(i, 0);
        s.findMax(tiny, &v, &i, 0);
        EXPECT_EQ(v, -1e37f);

        float a3[] = {1, 2, 3, 4};
        s.stdDev(a3, &v, 4);
        // The mean is 2.5 and the squared deviations are 2.25+0.25+0.25+2.25 = 5. Then 5/3 =
        // 1.6667, and its square root is 1.2909944.
        EXPECT_FLOAT_EQ(v, 1.2909944f);
        s.mean(a3, &v, 4);
        EXPECT_EQ(v, 2.5f);

        float a4[] = {0.f, 1.f};
        // 0 is below the 1e-5 threshold, so it becomes 1e-5 and ln gives -11.512925. 1 is kept and
        // gives 0.
        s.ln(a4, 1e-5f, 1e-5f, 2);
        EXPECT_FLOAT_EQ(a4[0], -11.512925f);
        EXPECT_EQ(a4[1], 0.f);
        float a5[] = {0.25f};
        // 0.25 is below the threshold 1, so it is replaced by 0.5 before the log.
        s.ln(a5, 1.f, 0.5f, 1);
        EXPECT_FLOAT_EQ(a5[0], std::log(0.5f));

        float a6[] = {-1.f, -0.f, 2.f};
        // -1 is below 0 and becomes 0, while -0 is not below 0 and keeps its sign bit.
        s.lThresh(a6, 0.f, 0.f, 3);
        EXPECT_EQ(a6[0], 0.f);
        EXPECT_TRUE(std::signbit(a6[1]));
        EXPECT_EQ(a6[2], 2.f);

        float pa[] = {4.f, 0.f, 3.f, 3.1415927f, -3.1415927f};
        // 4 - 2 pi = -2.2831852, and 3 comes back as 3.0000002 after the float round trip. π stays
        // π, and -π maps to +π, so the interval is (-π, π].
        s.princArg(pa, pa, 5);
        EXPECT_NEAR(pa[0], -2.2831852f, 1e-6);
        EXPECT_EQ(pa[1], 0.f);
        EXPECT_NEAR(pa[2], 3.0000002f, 1e-6);
        EXPECT_EQ(pa[3], 3.1415927f);
        EXPECT_EQ(pa[4], 3.1415927f);
    }
}

TEST(FunctionSets, PlatformDcAndNyquistHandling)
{
    // Separate layout, N = 8: [DC, Re1, Re2, Re3, Nyq, Im1, Im2, Im3].
    float a[8] = {}, b[8] = {2, 0, 0, 0, 3, 0, 0, 0}, c[8] = {4, 0, 0, 0, 5, 0, 0, 0};
    // Only DC and Nyquist are non-zero, and they multiply-accumulate as reals: 0 + 2*4 = 8 at
    // index 0, and 0 + 3*5 = 15 at index 4.
    trvfCompMac_I_Accelerate(a, b, c, 4);
    EXPECT_EQ(a[0], 8.f);
    EXPECT_EQ(a[4], 15.f);

    float spec[8] = {2, 0, 0, 0, 7, 0, 1, 0};
    float phase[4];
    trvfCompPhase_Accelerate(phase, spec, 4);
    EXPECT_EQ(phase[0], 0.f);
    EXPECT_EQ(spec[4], 7.f); // Nyquist value left as it was
    spec[0] = -2;
    trvfCompPhase_Accelerate(phase, spec, 4);
    // With a negative DC value the platform set gives pi, and the portable set gives pi as well.
    EXPECT_EQ(phase[0], 3.1415927f);
    trvfCompPhase_Generic(phase, spec, 4);
    EXPECT_EQ(phase[0], 3.1415927f);

    // Interleaved pair 0 multiplies as two reals.
    float x[4] = {2, 3, 0, 0}, y[4] = {4, 5, 0, 0};
    // Interleaved slots 0 and 1 hold DC and Nyquist, so the first pair yields 2*4 and 3*5 rather
    // than a complex product.
    trvfCompMul_I_Generic(x, y, 2);
    EXPECT_EQ(x[0], 8.f);
    EXPECT_EQ(x[1], 15.f);

    float im[] = {0, -1};
    float ph[2];
    // Slots 2 and 3 hold bin 1, which is 0 - 1i, so its phase is -pi/2.
    float pair[4] = {1, 1, 0, -1};
    trvfCompPhase_Generic(ph, pair, 2);
    EXPECT_FLOAT_EQ(ph[1], -1.5707964f);
    (void)im;
}
} // namespace
