#pragma once
// The fast real FFT behind the SIMD and platform FFT back-ends, as a setup / transform /
// destroy trio. A setup holds only read-only tables, so one setup may serve several transforms;
// the caller supplies the work area. Transforms allocate nothing.

#include "trvRealFftPlan.h"

enum trvRealFftDirection
{
    kTrvRealFftForward,
    kTrvRealFftBackward
};

enum trvRealFftLayout
{
    kTrvRealFftInterleaved, // [Re 0, Re N/2, Re 1, Im 1, ..., Re N/2-1, Im N/2-1]
    kTrvRealFftSeparate     // [Re 0, Re 1, ..., Re N/2, Im 1, ..., Im N/2-1]
};

/// Instruction set of the kernels; Auto takes the widest that the CPU runs and the size suits.
enum trvRealFftIsa
{
    kTrvRealFftIsaAuto,
    kTrvRealFftIsaScalar,
    kTrvRealFftIsaSSE2,
    kTrvRealFftIsaAVX2
};

struct trvRealFftSetup
{
    trvRealFftPlan plan;
    const trvRealFftKernels* kernels;
    float* tables; // owned, from trvAllocator (alignment 32)
};

/// Setup for a real FFT of size n (a power of two, at least 4). The caller owns the result and
/// releases it with trvRealFftDestroySetup. Throws std::bad_alloc when the allocator fails.
/// A requested instruction set that the CPU lacks or that is too wide for n falls back to a
/// narrower one.
trvRealFftSetup* trvRealFftNewSetup(int n, trvRealFftIsa isa = kTrvRealFftIsaAuto);
void trvRealFftDestroySetup(trvRealFftSetup* setup);

/// Floats of work area a transform of size n needs.
inline int trvRealFftWorkSize(int n)
{
    return 2 * n;
}

/// Forward: in holds n real samples, out receives the unscaled spectrum
/// X[k] = sum x[j] e^(-2 pi i jk/n) in the given layout. Backward: in holds a spectrum in that
/// layout (unchanged), out receives n times the signal. in and out may be equal.
void trvRealFftTransformOrdered(const trvRealFftSetup* setup, const float* in, float* out, float* work,
                                trvRealFftDirection direction, trvRealFftLayout layout);

/// The forward transform of in[j] x window[j] (n values each), without a windowing pass: the
/// same spectrum as windowing into a buffer first and transforming that. in may equal out.
void trvRealFftForwardWindowed(const trvRealFftSetup* setup, const float* in, const float* window, float* out, float* work,
                               trvRealFftLayout layout);

/// Lane count of the kernels a setup runs (1, 4 or 8).
int trvRealFftGetWidth(const trvRealFftSetup* setup);
