// Setup of the fast real FFT: the plan, its twiddle tables and the choice of kernels.

#include "trvRealFft.h"

#include <cmath>
#include <new>

#include "trvAllocator.h"

namespace
{
// Tables are read by vector loads; 32 bytes suits the widest kernels.
constexpr int kTableAlignment = 32;
constexpr double kTwoPi = 6.283185307179586476925286766559;

bool cpuRunsAVX2()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
    return false;
#endif
}

// The vector kernels need at least one full W x W block: M >= W^2.
const trvRealFftKernels* chooseKernels(int m, trvRealFftIsa isa)
{
    // The CPU is probed once per process. The width check rejects the AVX2 table when its build
    // had no AVX2 unit (width 0).
    static const bool bHasAVX2 = cpuRunsAVX2() && kTrvRealFftKernelsAVX2.width == 8;
    // M >= 64 = 8 x 8 means at least one full block. For example, n = 64 gives m = 32, which fails
    // here and falls to SSE2 because 32 >= 16.
    if ((isa == kTrvRealFftIsaAuto || isa == kTrvRealFftIsaAVX2) && bHasAVX2 && m >= 64)
        return &kTrvRealFftKernelsAVX2;
    // When the SSE2 file was built without SSE2, its table holds 1-lane kernels, and the width
    // check skips them.
    if (isa != kTrvRealFftIsaScalar && kTrvRealFftKernelsSSE2.width == 4 && m >= 16)
        return &kTrvRealFftKernelsSSE2;
    return &kTrvRealFftKernelsScalar;
}

// e^(-2 pi i k / n), evaluated in double and rounded once.
void twiddle(long long k, long long n, float& re, float& im)
{
    // The caller passes k as a long long product, so k * p or n1 * k2 does not overflow int.
    const double a = kTwoPi * static_cast<double>(k) / static_cast<double>(n);
    re = static_cast<float>(std::cos(a));
    im = static_cast<float>(-std::sin(a));
}

bool isPowerOfTwo(int n)
{
    // n & (n - 1) clears the lowest set bit: 8 & 7 = 0, but 12 & 11 = 8.
    return n > 0 && (n & (n - 1)) == 0;
}
} // namespace

trvRealFftSetup* trvRealFftNewSetup(int n, trvRealFftIsa isa)
{
    if (n < 4 || !isPowerOfTwo(n))
        return nullptr;
    const int m = n / 2;
    const trvRealFftKernels* kernels = chooseKernels(m, isa);
    const int w = kernels->width;

    trvRealFftPlan plan = {};
    plan.n = n;
    plan.m = m;
    plan.width = w;
    // For n = 1024 on AVX2: m = 512 and len = 64.
    plan.len = m / w;

    // Stockham passes over L: radix 4 while possible, a final radix 2 when log2 L is odd.
    long long numTableFloats = 0;
    // For len = 64, the passes are radix 4 at (n 64, s 1), (16, 4) and (4, 16). For len = 32, they
    // are (32, 1), (8, 4), then radix 2 at (2, 16).
    for (int len = plan.len, stride = 1; len >= 2;)
    {
        const int radix = len >= 4 ? 4 : 2;
        trvRealFftPass& pass = plan.passes[plan.numPasses++];
        pass.radix = radix;
        pass.n = len;
        pass.stride = stride;
        if (radix == 4)
            numTableFloats += 6LL * (len / 4);
        len /= radix;
        stride *= radix;
    }
    // The lane table holds 2W floats per k2.
    const long long laneFloats = 2LL * w * plan.len;
    const long long postFloats = m / 2 + 1;
    // The post tables hold a real row and an imaginary row, each with M/2 + 1 entries.
    numTableFloats += laneFloats + 2 * postFloats;

    void* mem = trvAllocator::malloc(static_cast<int>(sizeof(trvRealFftSetup)), 8);
    trvRealFftSetup* setup = static_cast<trvRealFftSetup*>(mem);
    // If the table allocation throws, the setup block is freed before the exception goes on.
    try
    {
        // The size is in bytes, four per float.
        setup->tables = static_cast<float*>(trvAllocator::malloc64(numTableFloats * 4, kTableAlignment));
    }
    catch (...)
    {
        trvAllocator::free(mem);
        throw;
    }
    setup->kernels = kernels;

    float* t = setup->tables;
    for (int i = 0; i < plan.numPasses; ++i)
    {
        trvRealFftPass& pass = plan.passes[i];
        if (pass.radix != 4)
        {
            pass.tw = nullptr;
            continue;
        }
        pass.tw = t;
        // For each p < n/4, this writes w^p, w^2p, w^3p as re/im pairs with w = e^(-2 pi i/n), the
        // layout that radix4Columns reads via tw + 6p.
        for (int p = 0; p < pass.n / 4; ++p, t += 6)
            for (int k = 1; k <= 3; ++k)
                twiddle(static_cast<long long>(k) * p, pass.n, t[2 * (k - 1)], t[2 * (k - 1) + 1]);
    }
    // The lane table follows the pass tables in the same block, and the post tables follow it.
    plan.twLanes = t;
    for (int k2 = 0; k2 < plan.len; ++k2, t += 2 * w)
        for (int n1 = 0; n1 < w; ++n1)
            twiddle(static_cast<long long>(n1) * k2, m, t[n1], t[w + n1]);
    float* postRe = t;
    float* postIm = t + postFloats;
    for (int k = 0; k < postFloats; ++k)
        twiddle(k, n, postRe[k], postIm[k]);
    plan.twPostRe = postRe;
    plan.twPostIm = postIm;

    // The plan is copied only after all its table pointers are set.
    setup->plan = plan;
    return setup;
}

void trvRealFftDestroySetup(trvRealFftSetup* setup)
{
    // A null setup is accepted and does nothing.
    if (!setup)
        return;
    trvAllocator::free(setup->tables);
    trvAllocator::free(setup);
}

void trvRealFftTransformOrdered(const trvRealFftSetup* setup, const float* in, float* out, float* work,
                                trvRealFftDirection direction, trvRealFftLayout layout)
{
    // Any layout other than Separate is passed to the kernels as interleaved.
    const bool separate = layout == kTrvRealFftSeparate;
    if (direction == kTrvRealFftForward)
        setup->kernels->forward(setup->plan, in, out, work, separate);
    else
        setup->kernels->backward(setup->plan, in, out, work, separate);
}

void trvRealFftForwardWindowed(const trvRealFftSetup* setup, const float* in, const float* window, float* out, float* work,
                               trvRealFftLayout layout)
{
    setup->kernels->forwardWindowed(setup->plan, in, window, out, work, layout == kTrvRealFftSeparate);
}

int trvRealFftGetWidth(const trvRealFftSetup* setup)
{
    return setup->kernels->width;
}
