// FFT objects of the three back-ends and the fast real FFT under them, checked against a naive
// double-precision DFT.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "ComplexVector.h"
#include "CtrvFFTpffft.h"
#include "CtrvfFFTAltiVec.h"
#include "CtrvfFFTGen.h"
#include "trvAllocator.h"
#include "trvErrorCodes.h"
#include "trvFFT_If.h"
#include "trvRealFft.h"
#include "trvVecLib.h"

namespace
{
typedef CtrvfFFT_If::_Fft_Windows_ Window;
typedef int (*CreateFn)(CtrvfFFT_If*&, int, int, Window);
typedef int (*DestroyFn)(CtrvfFFT_If*&);

struct BackEnd
{
    const char* name;
    CreateFn create;
    DestroyFn destroy;
    // True when the back-end writes the spectrum as all real parts then the imaginary parts (see
    // binOf), false when it writes them interleaved.
    bool separate; // spectrum layout
};

// Each back-end appears here with its own create and destroy pair, so the tests can loop over all
// three and also cross-check that one back-end's destroy rejects another's object.
const BackEnd kBackEnds[] = {
    {"portable", trvfFFTCreateInstance_Generic, trvfFFTDestroyInstance_Generic, false},
    {"simd", trvfFFTCreateInstance_pffft, trvfFFTDestroyInstance_pffft, false},
    {"platform", trvfFFTCreateInstance_Accelerate, trvfFFTDestroyInstance_Accelerate, true},
};

struct Bin
{
    double re, im;
};

// X[k] = sum x[j] e^(-2 pi i jk/n), k = 0..n/2, over the len non-zero samples of x.
std::vector<Bin> naiveDft(const std::vector<float>& x, int len, int n)
{
    // Twiddle tables over one full turn; the inner loop below indexes them with j*k reduced modulo
    // n instead of calling cos and sin for every term.
    std::vector<double> c(n), s(n);
    for (int i = 0; i < n; ++i)
    {
        c[i] = std::cos(2.0 * M_PI * i / n);
        s[i] = -std::sin(2.0 * M_PI * i / n);
    }
    std::vector<Bin> X(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k)
    {
        double re = 0, im = 0;
        // idx tracks j*k mod n without a multiply; the mask keeps it in range only when n is a
        // power of two, which every size this file passes satisfies. Example n=8, k=3: idx runs 0,
        // 3, 6, 1, 4, ... Stopping at len instead of n treats samples len..n-1 as zero, which
        // gives the reference for a zero-padded transform.
        for (int j = 0, idx = 0; j < len; ++j, idx = (idx + k) & (n - 1))
        {
            re += x[j] * c[idx];
            im += x[j] * s[idx];
        }
        X[k] = {re, im};
    }
    return X;
}

// Reads bin k from a packed half spectrum of n floats. Interleaved holds [X0, Xh, Re X1, Im X1,
// ...]; separate holds Re X0..Xh at 0..h and Im X1..Xh-1 at h+1..n-1. Bins 0 and h are real, so
// their imaginary part is 0 in both layouts. Example n=8, k=3: separate reads spectrum[3] and
// spectrum[7], interleaved reads spectrum[6] and spectrum[7].
Bin binOf(const float* spectrum, int n, int k, bool separate)
{
    const int h = n / 2;
    if (k == 0)
        return {spectrum[0], 0};
    if (k == h)
        return {separate ? spectrum[h] : spectrum[1], 0};
    return separate ? Bin{spectrum[k], spectrum[h + k]} : Bin{spectrum[2 * k], spectrum[2 * k + 1]};
}

// Largest bin error relative to N max|x|.
double spectrumError(const float* spectrum, const std::vector<Bin>& ref, int n, bool separate, double maxAbs)
{
    double err = 0;
    for (int k = 0; k <= n / 2; ++k)
    {
        const Bin b = binOf(spectrum, n, k, separate);
        err = std::max(err, std::hypot(b.re - ref[k].re, b.im - ref[k].im));
    }
    // Every |X[k]| is at most n times max|x|, so dividing by that bound makes one tolerance serve
    // every size and amplitude.
    return err / (n * maxAbs);
}

std::vector<float> randomSignal(int n, unsigned seed)
{
    // A fixed seed makes each run reproduce the same signal; callers pass the size or a constant
    // as the seed.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<float> x(n);
    for (float& v : x)
        v = u(rng);
    return x;
}

double maxAbsOf(const std::vector<float>& x, int len)
{
    double m = 0;
    for (int i = 0; i < len; ++i)
        m = std::max(m, static_cast<double>(std::fabs(x[i])));
    return m;
}

// Single-precision rounding of a transform of size up to 8192, well inside this bound.
constexpr double kSpectrumTolerance = 1e-6;
constexpr double kRoundTripTolerance = 1e-5;

class FftOracle : public ::testing::TestWithParam<int>
{
};

// Every back-end, every zero-pad factor that leaves a block of 4 or more, the windows 0..6 in
// turn, in place and out of place; and the fast core under each instruction set in both layouts.
TEST_P(FftOracle, MatchesNaiveDft)
{
    const int n = GetParam();
    const std::vector<float> signal = randomSignal(n, static_cast<unsigned>(n));

    const std::vector<Bin> ref = naiveDft(signal, n, n);
    const double maxAbs = maxAbsOf(signal, n);
    // The work buffer is sized by the library for this n and is shared by every transform call on
    // the setup below.
    std::vector<float> out(n), back(n), work(trvRealFftWorkSize(n));
    for (trvRealFftIsa isa : {kTrvRealFftIsaScalar, kTrvRealFftIsaSSE2, kTrvRealFftIsaAVX2})
    {
        trvRealFftSetup* setup = trvRealFftNewSetup(n, isa);
        ASSERT_NE(setup, nullptr);
        // Each instruction set runs wherever the CPU has it and the size fills its W x W blocks.
        const int width = trvRealFftGetWidth(setup);
        // The 8-wide path needs both AVX2 and FMA, so both are queried before deciding which width
        // to expect.
        const bool bCpuHasAVX2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
        int expectedWidth = 8;
        // Expected width: scalar, or any size under 32, gives 1; SSE2, a size under 128, or a CPU
        // without AVX2 and FMA gives 4; otherwise 8. Example: n=64 requested as AVX2 on an AVX2
        // machine expects 4.
        if (isa == kTrvRealFftIsaScalar || n < 32)
            expectedWidth = 1;
        else if (isa == kTrvRealFftIsaSSE2 || n < 128 || !bCpuHasAVX2)
            expectedWidth = 4;
        EXPECT_EQ(width, expectedWidth);
        for (trvRealFftLayout layout : {kTrvRealFftInterleaved, kTrvRealFftSeparate})
        {
            trvRealFftTransformOrdered(setup, signal.data(), out.data(), work.data(), kTrvRealFftForward, layout);
            EXPECT_LT(spectrumError(out.data(), ref, n, layout == kTrvRealFftSeparate, maxAbs), kSpectrumTolerance)
                << "isa " << isa << " width " << width << " layout " << layout;
            // The backward transform is unnormalised, so the round trip returns n times the input,
            // and its tolerance scales by n as well.
            trvRealFftTransformOrdered(setup, out.data(), back.data(), work.data(), kTrvRealFftBackward, layout);
            for (int j = 0; j < n; ++j)
                ASSERT_NEAR(back[j], n * signal[j], kRoundTripTolerance * n * maxAbs) << "isa " << isa << " sample " << j;

            // A window applied as the transform reads the block gives, bit for bit, the spectrum
            // of the block windowed first; from an unaligned block and in place alike.
            const std::vector<float> window = randomSignal(n, static_cast<unsigned>(n) + 1);
            // shifted has one extra leading slot so that data()+1 is a block one float off the
            // vector's start.
            std::vector<float> windowed(n), viaBuffer(n), fused(n), shifted(n + 1);
            for (int j = 0; j < n; ++j)
                windowed[j] = signal[j] * window[j];
            trvRealFftTransformOrdered(setup, windowed.data(), viaBuffer.data(), work.data(), kTrvRealFftForward, layout);
            std::copy(signal.begin(), signal.end(), shifted.begin() + 1);
            trvRealFftForwardWindowed(setup, shifted.data() + 1, window.data(), fused.data(), work.data(), layout);
            // Exact vector equality: the fused path must round exactly like multiplying first and
            // then transforming.
            EXPECT_EQ(fused, viaBuffer) << "isa " << isa << " layout " << layout;
            // Refills fused with the plain signal so the in-place call below reads the unwindowed
            // block from the same buffer it writes.
            std::copy(signal.begin(), signal.end(), fused.begin());
            trvRealFftForwardWindowed(setup, fused.data(), window.data(), fused.data(), work.data(), layout);
            EXPECT_EQ(fused, viaBuffer) << "in place, isa " << isa << " layout " << layout;
        }
        trvRealFftDestroySetup(setup);
    }

    int caseIndex = 0;
    for (int zeroPad : {1, 2, 4})
    {
        // The object transforms block samples into an n-point spectrum, so n = block * zeroPad
        // must hold. Example n=8, zeroPad 4: block 2 is under the minimum of 4 and is skipped.
        const int block = n / zeroPad;
        if (block < 4)
            continue;
        // Mixing the size and the pad into the kind walks the windows through 0..6 across the
        // parameter values, so each window is tested without a fourth nested loop.
        const Window window = static_cast<Window>((CtrvfFFT_If::Log2(n) + zeroPad) % 7);
        std::vector<float> windowed(signal.begin(), signal.begin() + block);
        for (const BackEnd& be : kBackEnds)
        {
            CtrvfFFT_If* fft = nullptr;
            ASSERT_EQ(be.create(fft, block, zeroPad, window), kTrvNoError);
            // The reported FFT size is the padded length, not the block length given to create.
            ASSERT_EQ(fft->getFftSize(), n);
            std::vector<float> w(block);
            ASSERT_EQ(fft->trvfGetWindow(w.data()), block);
            for (int i = 0; i < block; ++i)
                windowed[i] = window == CtrvfFFT_If::kWindowRectangular ? signal[i] : signal[i] * w[i];
            const std::vector<Bin> wref = naiveDft(windowed, block, n);
            // The floor keeps the error normalisation from dividing by zero if a window made the
            // whole block zero.
            const double wmax = std::max(maxAbsOf(windowed, block), 1e-30);

            std::vector<float> in(signal.begin(), signal.begin() + block);
            // The fill value sits in slots block..n-1; in the in-place case those slots must be
            // treated as zero padding and never read as samples, or the spectrum would differ from
            // the zero-padded reference.
            std::vector<float> spectrum(n, 123.f); // junk where the zero padding goes
            // Alternates in-place and out-of-place across successive back-end and pad cases, so
            // both paths run for every size without doubling the loop.
            const bool bInPlace = (caseIndex++ % 2) == 1;
            if (bInPlace)
            {
                std::copy(in.begin(), in.end(), spectrum.begin());
                fft->trvfFFT(spectrum.data(), spectrum.data());
            }
            else
            {
                fft->trvfFFT(spectrum.data(), in.data());
                // The window must be applied on the way in, never written back into the caller's
                // input buffer.
                EXPECT_EQ(in, std::vector<float>(signal.begin(), signal.begin() + block)) << "input changed";
            }
            EXPECT_LT(spectrumError(spectrum.data(), wref, n, be.separate, wmax), kSpectrumTolerance)
                << be.name << " block " << block << " zero-pad " << zeroPad << " window " << window;

            const std::vector<float> spectrumCopy = spectrum;
            std::vector<float> inverse(block);
            fft->trvfIFFT(inverse.data(), spectrum.data());
            // The inverse must leave the spectrum untouched, so a caller can reuse it after the
            // call.
            EXPECT_EQ(spectrum, spectrumCopy) << "inverse changed its input";
            for (int j = 0; j < block; ++j)
                ASSERT_NEAR(inverse[j], n * windowed[j], kRoundTripTolerance * n * wmax) << be.name << " sample " << j;
            EXPECT_EQ(be.destroy(fft), kTrvNoError);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FftOracle, ::testing::Values(4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192));

// Non-null sentinel: a failing create must overwrite it with nullptr, which a handle that started
// as nullptr could not show. The test never dereferences it.
CtrvfFFT_If* const kDummyHandle = reinterpret_cast<CtrvfFFT_If*>(uintptr_t{0x1000});

TEST(FftFactory, RejectsInvalidArguments)
{
    struct Case
    {
        int block, zeroPad, window;
    };
    // Rejected inputs: a zero or negative block; blocks 6, 12 and 1026, which are not powers of
    // two; block 2, below the minimum of 4; a pad of 0, -1 or 3; window kinds -1, 8 and 1000,
    // outside 0..7; and the last two rows, where block times pad is 2^32, beyond the range of int.
    const Case cases[] = {
        {0, 1, 0},     {-4, 1, 0},  {6, 1, 0},        {12, 1, 0},   {1026, 1, 0}, {2, 1, 0},
        {1024, 0, 0},  {1024, -1, 0}, {1024, 3, 0},   {1024, 1, -1}, {1024, 1, 8}, {1024, 1, 1000},
        {1 << 16, 1 << 16, 0}, {1 << 30, 4, 2},
    };
    for (const BackEnd& be : kBackEnds)
    {
        for (const Case& c : cases)
        {
            CtrvfFFT_If* fft = kDummyHandle;
            EXPECT_EQ(be.create(fft, c.block, c.zeroPad, static_cast<Window>(c.window)), kTrvErrInvalidArgument)
                << be.name << " " << c.block << " " << c.zeroPad << " " << c.window;
            EXPECT_EQ(fft, nullptr);
        }
    }
}

TEST(FftFactory, DestroyChecksHandleAndBackEnd)
{
    for (const BackEnd& be : kBackEnds)
    {
        CtrvfFFT_If* fft = nullptr;
        EXPECT_EQ(be.destroy(fft), kTrvErrInvalidArgument);
        ASSERT_EQ(be.create(fft, 16, 1, CtrvfFFT_If::kWindowHann), kTrvNoError);
        for (const BackEnd& other : kBackEnds)
        {
            if (&other == &be)
                continue;
            // A handle from another back-end must be refused and left non-null, so the owning
            // back-end can still free it afterwards.
            EXPECT_EQ(other.destroy(fft), kTrvErrInvalidArgument) << other.name << " destroyed a " << be.name << " object";
            EXPECT_NE(fft, nullptr);
        }
        EXPECT_EQ(be.destroy(fft), kTrvNoError);
        EXPECT_EQ(fft, nullptr);
        // A destroy nulls the handle, so a second destroy of the same variable is refused instead
        // of freeing twice.
        EXPECT_EQ(be.destroy(fft), kTrvErrInvalidArgument);
    }
}

// Allocation hooks that fail the k-th request and count what is live.
int g_iAllocationsLeft = 0;
int g_iLiveBlocks = 0;

void* failingMalloc(int size, trvAlloc::MemoryAlignment_t alignment)
{
    // With a budget of k, the first k requests succeed and request k+1 returns null; a budget of 0
    // fails the very first one.
    if (g_iAllocationsLeft-- <= 0)
        return nullptr;
    ++g_iLiveBlocks;
    return trvAllocator::defaultMalloc(size, alignment);
}

void countingFree(void* p)
{
    // Only non-null pointers were counted as live when they were handed out, so only those are
    // uncounted here.
    if (p)
        --g_iLiveBlocks;
    trvAllocator::defaultFree(p);
}

TEST(FftFactory, FailedAllocationThrowsAndLeavesNothing)
{
    for (const BackEnd& be : kBackEnds)
    {
        // Raises the budget one step at a time until create succeeds, so a failure is injected at
        // every allocation that create makes, in order.
        for (int budget = 0;; ++budget)
        {
            g_iAllocationsLeft = budget;
            g_iLiveBlocks = 0;
            trvAllocatorIf::setCustomAllocator(failingMalloc);
            trvAllocatorIf::setCustomDeallocator(countingFree);
            CtrvfFFT_If* fft = kDummyHandle;
            bool bThrew = false;
            try
            {
                be.create(fft, 64, 2, CtrvfFFT_If::kWindowHann);
            }
            catch (const std::bad_alloc&)
            {
                bThrew = true;
            }
            // Sampled before destroy, so a leak from a thrown create shows up here and is not
            // hidden by cleanup.
            const int live = g_iLiveBlocks;
            if (!bThrew)
                be.destroy(fft);
            const int liveAfterDestroy = g_iLiveBlocks;
            // The default hooks go back in before any assertion, so a failed expectation cannot
            // leave the failing allocator active for later tests.
            trvAllocatorIf::setCustomAllocator(trvAllocator::defaultMalloc);
            trvAllocatorIf::setCustomDeallocator(trvAllocator::defaultFree);
            if (!bThrew)
            {
                // A first success only after more than two allocations shows that several distinct
                // failure points were exercised before it.
                EXPECT_GT(budget, 2) << be.name;
                EXPECT_EQ(liveAfterDestroy, 0) << be.name;
                break;
            }
            EXPECT_EQ(fft, nullptr) << be.name << " budget " << budget;
            EXPECT_EQ(live, 0) << be.name << " leaked with budget " << budget;
        }
    }
}

// The dispatcher's table is process-wide and a request of -1 keeps whatever set is installed, so a
// test that switches sets puts the platform set back when it ends, even through a failed ASSERT.
struct PlatformSetAfterwards
{
    // Setting the platform set on entry as well means the test starts from a known set, whatever
    // earlier tests left installed.
    PlatformSetAfterwards() { trvVecLibDispatcher(kCPUExtensionPlatform); }
    ~PlatformSetAfterwards() { trvVecLibDispatcher(kCPUExtensionPlatform); }
};

TEST(FftFactory, TableEntryFollowsTheActiveSet)
{
    const PlatformSetAfterwards restore;
    CtrvfFFT_If* fft = nullptr;
    ASSERT_EQ(trvfFFTCreateInstance(fft, 256, 1, CtrvfFFT_If::kWindowHann), kTrvNoError);
    EXPECT_NE(dynamic_cast<CtrvfFFTAltiVec*>(fft), nullptr);
    CtrvfFFT_If* platformFft = fft;

    trvVecLibDispatcher(kCPUExtensionGeneric);
    // The generic-table destroy does not accept an object made through the platform entry, even
    // though both go through the same trvfFFTCreateInstance and trvfFFTDestroyInstance calls.
    EXPECT_EQ(trvfFFTDestroyInstance(platformFft), kTrvErrInvalidArgument);
    ASSERT_EQ(trvfFFTCreateInstance(fft, 256, 1, CtrvfFFT_If::kWindowHann), kTrvNoError);
    EXPECT_NE(dynamic_cast<CtrvfFFTGen*>(fft), nullptr);
    EXPECT_EQ(trvfFFTDestroyInstance(fft), kTrvNoError);
    // The earlier object can still be freed, but only through its own back-end's destroy function.
    EXPECT_EQ(trvfFFTDestroyInstance_Accelerate(platformFft), kTrvNoError);
}

TEST(FftWindows, FollowTheirFormulas)
{
    for (int len : {4, 8, 1024})
    {
        for (int kind = 0; kind <= 7; ++kind)
        {
            CtrvfFFT_If* fft = nullptr;
            ASSERT_EQ(trvfFFTCreateInstance_Generic(fft, len, 1, static_cast<Window>(kind)), kTrvNoError);
            std::vector<float> w(len);
            fft->trvfGetWindow(w.data());
            const double l = len;
            for (int i = 0; i < len; ++i)
            {
                // Distance of i from the centre, mirrored about len/2. Example len=4: the centre
                // (l-1)/2 is 1.5, so i=0 gives 1-1.5/1.5 = 0 and i=1 gives 1-0.5/1.5 = 2/3.
                const double tri = 1.0 - std::fabs((l - 1) / 2 - (i < len / 2 ? i : len - 1 - i)) / ((l - 1) / 2);
                // Kinds 1 and 2 divide by l+1 and start at i+1, so they never reach zero at the
                // ends; kinds 3 and 4 divide by l-1; kind 7 is all zeros.
                const double expected[8] = {
                    1.0,
                    std::sin((i + 1) * M_PI / (l + 1)),
                    0.5 * (1 - std::cos(2 * M_PI * (i + 1) / (l + 1))),
                    0.54 - 0.46 * std::cos(2 * M_PI * i / (l - 1)),
                    0.42 - 0.5 * std::cos(2 * M_PI * i / (l - 1)) + 0.08 * std::cos(4 * M_PI * i / (l - 1)),
                    tri,
                    tri * tri,
                    0.0,
                };
                EXPECT_NEAR(w[i], expected[kind], 2e-6) << "kind " << kind << " len " << len << " i " << i;
            }
            if (kind == CtrvfFFT_If::kWindowTriangular || kind == CtrvfFFT_If::kWindowSquaredTriangular)
            {
                EXPECT_EQ(w[0], 0.f);
            }
            trvfFFTDestroyInstance_Generic(fft);
        }
    }
    // The single-precision expression itself, for the chroma front-end's Hann window.
    CtrvfFFT_If* fft = nullptr;
    ASSERT_EQ(trvfFFTCreateInstance_Accelerate(fft, 1024, 1, CtrvfFFT_If::kWindowHann), kTrvNoError);
    float first = 0.f;
    std::vector<float> w(1024);
    fft->trvfGetWindow(w.data());
    // i=0 in the kind-2 formula written in float, so EXPECT_EQ demands the same single-precision
    // rounding and not merely a close value.
    first = (1.f - std::cos((1.f * 6.2831855f) / 1025.f)) * 0.5f;
    EXPECT_EQ(w[0], first);
    trvfFFTDestroyInstance_Accelerate(fft);
}

TEST(FftWindows, SetWindowAndKindsZeroAndSeven)
{
    const int len = 16;
    std::vector<float> impulse(len, 0.f);
    impulse[0] = 1.f;
    std::vector<float> spectrum(len);
    std::vector<float> half(len, 0.5f);
    for (const BackEnd& be : kBackEnds)
    {
        // Kind 7: zeros until a window is installed.
        CtrvfFFT_If* fft = nullptr;
        ASSERT_EQ(be.create(fft, len, 1, CtrvfFFT_If::kWindowNone), kTrvNoError);
        // Even with no buffer to copy into, trvfGetWindow still returns the window length.
        EXPECT_EQ(fft->trvfGetWindow(nullptr), len);
        // An impulse at sample 0 puts window[0] times one into every bin, so the all-zero result
        // shows the zero window of kind 7 is applied.
        fft->trvfFFT(spectrum.data(), impulse.data());
        for (float v : spectrum)
            EXPECT_EQ(v, 0.f) << be.name;
        fft->trvfSetWindow(half.data());
        fft->trvfFFT(spectrum.data(), impulse.data());
        // With the window set to a constant 0.5, every bin of the impulse's spectrum must become
        // 0.5 + 0i.
        for (int k = 0; k <= len / 2; ++k)
        {
            const Bin b = binOf(spectrum.data(), len, k, be.separate);
            EXPECT_FLOAT_EQ(b.re, 0.5) << be.name;
            EXPECT_FLOAT_EQ(b.im, 0.0) << be.name;
        }
        // Passing nullptr resets the installed window to zeros, as the read-back into a buffer of
        // ones shows.
        fft->trvfSetWindow(nullptr);
        std::vector<float> w(len, 1.f);
        fft->trvfGetWindow(w.data());
        EXPECT_EQ(w, std::vector<float>(len, 0.f));
        be.destroy(fft);

        // Kind 0 applies no window, even one installed later.
        ASSERT_EQ(be.create(fft, len, 1, CtrvfFFT_If::kWindowRectangular), kTrvNoError);
        fft->trvfSetWindow(half.data());
        fft->trvfFFT(spectrum.data(), impulse.data());
        // The impulse spectrum is all ones; a bin of 1 and not 0.5 shows that kind 0 ignores the
        // installed window.
        EXPECT_FLOAT_EQ(binOf(spectrum.data(), len, 3, be.separate).re, 1.0) << be.name;
        be.destroy(fft);
    }
}

TEST(FftBackEnds, EightPointExampleInBothLayouts)
{
    std::vector<float> x = {1, 2, 3, 4, 5, 6, 7, 8};
    // Bins of 1..8: X0=36, X4=-4, X1=-4+9.657i, X2=-4+4i, X3=-4+1.657i; interleaved places X4
    // second, separate places it at index 4 with the imaginary parts after it.
    const std::vector<float> interleaved = {36, -4, -4, 9.656854f, -4, 4, -4, 1.656854f};
    const std::vector<float> separate = {36, -4, -4, -4, -4, 9.656854f, 4, 1.656854f};
    for (const BackEnd& be : kBackEnds)
    {
        CtrvfFFT_If* fft = nullptr;
        ASSERT_EQ(be.create(fft, 8, 1, CtrvfFFT_If::kWindowRectangular), kTrvNoError);
        std::vector<float> out(8);
        fft->trvfFFT(out.data(), x.data());
        const std::vector<float>& expected = be.separate ? separate : interleaved;
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(out[i], expected[i], 1e-5) << be.name << " " << i;
        be.destroy(fft);
    }
    // Four points, impulse at sample 1: X = [1, -i, -1, i].
    std::vector<float> y = {0, 1, 0, 0};
    CtrvfFFT_If* fft = nullptr;
    ASSERT_EQ(trvfFFTCreateInstance_Generic(fft, 4, 1, CtrvfFFT_If::kWindowRectangular), kTrvNoError);
    // In place, interleaved: y becomes [X0, X2, Re X1, Im X1] = [1, -1, 0, -1].
    fft->trvfFFT(y.data(), y.data());
    EXPECT_NEAR(y[0], 1, 1e-7);
    EXPECT_NEAR(y[1], -1, 1e-7);
    EXPECT_NEAR(y[2], 0, 1e-7);
    EXPECT_NEAR(y[3], -1, 1e-7);
    trvfFFTDestroyInstance_Generic(fft);
}

TEST(FftBackEnds, ZeroPaddedInverseReturnsTheFirstBlock)
{
    const int block = 512, n = 1024;
    const std::vector<float> signal = randomSignal(n, 7);
    for (const BackEnd& be : kBackEnds)
    {
        CtrvfFFT_If* full = nullptr;
        CtrvfFFT_If* padded = nullptr;
        ASSERT_EQ(be.create(full, n, 1, CtrvfFFT_If::kWindowRectangular), kTrvNoError);
        ASSERT_EQ(be.create(padded, block, 2, CtrvfFFT_If::kWindowHann), kTrvNoError);
        std::vector<float> spectrum(n);
        std::vector<float> in = signal;
        full->trvfFFT(spectrum.data(), in.data());
        std::vector<float> out(n, 77.f);
        // The padded object's inverse takes the full n-point spectrum and returns the first block
        // scaled by n. Its Hann window is not undone, because the expected values are the raw
        // signal.
        padded->trvfIFFT(out.data(), spectrum.data());
        for (int j = 0; j < block; ++j)
            ASSERT_NEAR(out[j], n * signal[j], kRoundTripTolerance * n) << be.name << " " << j;
        // The sentinel 77 must survive in slots block..n-1, showing the inverse writes only block
        // samples.
        for (int j = block; j < n; ++j)
            ASSERT_EQ(out[j], 77.f) << be.name << " wrote past the block";
        be.destroy(full);
        be.destroy(padded);
    }
}

TEST(FftBackEnds, TransformsAllocateNothing)
{
    const std::vector<float> signal = randomSignal(256, 3);
    for (const BackEnd& be : kBackEnds)
    {
        for (Window window : {CtrvfFFT_If::kWindowRectangular, CtrvfFFT_If::kWindowHann})
        {
            CtrvfFFT_If* fft = nullptr;
            ASSERT_EQ(be.create(fft, 128, 2, window), kTrvNoError);
            std::vector<float> spectrum(256), back(128), in(signal.begin(), signal.begin() + 128);
            const int64_t before = trvAllocator::getNumOfBytesAllocated();
            // Three rounds, so an allocation made on any call, not only the first, changes the
            // counter.
            for (int i = 0; i < 3; ++i)
            {
                fft->trvfFFT(spectrum.data(), in.data());
                fft->trvfIFFT(back.data(), spectrum.data());
            }
            EXPECT_EQ(trvAllocator::getNumOfBytesAllocated(), before) << be.name;
            be.destroy(fft);
        }
    }
}

// The framework reads the active (platform) back-end's spectrum through copyFftOutputFrom.
TEST(FftPlatform, ComplexVectorReadsTheDftBins)
{
    // -1 would keep a portable set an earlier test of this process left behind.
    trvVecLibDispatcher(kCPUExtensionPlatform);
    ASSERT_EQ(trvVecLibGetCPUType(), kCPUExtensionPlatform);
    const int n = 1024;
    CtrvfFFT_If* fft = nullptr;
    ASSERT_EQ(trvfFFTCreateInstance(fft, n, 1, CtrvfFFT_If::kWindowHann), kTrvNoError);
    std::vector<float> w(n);
    fft->trvfGetWindow(w.data());
    const std::vector<float> signal = randomSignal(n, 11);
    std::vector<float> windowed(n);
    for (int i = 0; i < n; ++i)
        windowed[i] = signal[i] * w[i];
    const std::vector<Bin> ref = naiveDft(windowed, n, n);

    std::vector<float> spectrum(n), in = signal;
    fft->trvfFFT(spectrum.data(), in.data());
    ComplexVector bins(n / 2 + 1);
    bins.copyFftOutputFrom(spectrum.data(), n);
    const double scale = n * maxAbsOf(windowed, n);
    for (int k = 0; k <= n / 2; ++k)
    {
        EXPECT_NEAR(bins.getRealPointer()[k], ref[k].re, kSpectrumTolerance * scale) << k;
        EXPECT_NEAR(bins.getImagPointer()[k], ref[k].im, kSpectrumTolerance * scale) << k;
    }
    // Separate layout indexing: for n=1024 the real part of bin 3 is at 3 and its imaginary part
    // at 512+3.
    EXPECT_EQ(trvReIdx(3, n / 2), 3);
    EXPECT_EQ(trvImIdx(3, n / 2), n / 2 + 3);

    std::vector<float> back(n), rebuilt(n);
    bins.copyIfftInputTo(rebuilt.data(), n);
    // Exact equality: reading the bins out and writing them back must reproduce the packed
    // spectrum bit for bit.
    EXPECT_EQ(rebuilt, spectrum);
    fft->trvfIFFT(back.data(), rebuilt.data());
    for (int j = 0; j < n; ++j)
        ASSERT_NEAR(back[j], n * windowed[j], kRoundTripTolerance * scale) << j;
    trvfFFTDestroyInstance(fft);
}

TEST(FftBackEnds, PffftHalfSpectrumHelpers)
{
    const int n = 8;
    float src[n] = {0, 1, 2, 3, 4, 5, 6, 7}; // separate layout: Re 0..4, Im 1..3 = 5, 6, 7
    float combined[n] = {};
    CtrvFFTpffft::BuildCombinedVector(combined, src, n);
    // Only slots 5..7 of the combined buffer are checked.
    EXPECT_EQ(std::vector<float>(combined + 5, combined + 8), (std::vector<float>{0, 1, 2}));
    float dst[n] = {};
    CtrvFFTpffft::BuildComplexVector(src, dst, n);
    // BuildComplexVector also rewrites the imaginary tail of src, as the next check records.
    EXPECT_EQ(std::vector<float>(dst, dst + n), (std::vector<float>{5, 6, 7, 0, 5, -7, -6, -5}));
    EXPECT_EQ(std::vector<float>(src + 5, src + 8), (std::vector<float>{3, 2, 1}));
}
} // namespace
