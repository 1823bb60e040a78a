#pragma once
// The precomputed plan of the fast real FFT: shared, as plain data, by the setup code and the
// kernels of every instruction set.
//
// A real FFT of size N runs as a complex FFT of size M = N/2 on z[m] = x[2m] + i x[2m+1],
// followed by a split pass that separates the spectra of the even and the odd samples. The
// complex FFT is factored as M = W x L with W the kernel's lane count: step A runs W independent
// L-point Stockham FFTs side by side, one per lane (lane n1 takes z[n1 + W n2]); step B/C twiddles
// each lane, transposes W x W blocks and finishes with a W-point DFT across the lanes, which
// leaves the result in natural order.

/// Radix-4 passes for L up to 2^30, plus one radix-2 pass.
constexpr int kTrvRealFftMaxPasses = 16;

struct trvRealFftPass
{
    int radix;       // 4 or 2
    int n;           // length of the sub-transforms this pass splits
    int stride;      // number of interleaved sub-transforms (s of the Stockham scheme)
    const float* tw; // radix 4: per p < n/4 six floats (w^p, w^2p, w^3p as re, im), w = e^(-2 pi i/n)
};

struct trvRealFftPlan
{
    int n;           // real size N
    int m;           // complex size M = N/2
    int width;       // lanes W of the kernel that runs the plan
    int len;         // L = M / W
    int numPasses;
    trvRealFftPass passes[kTrvRealFftMaxPasses];
    const float* twLanes;  // per k2 < L: W real parts, then W imaginary parts of e^(-2 pi i n1 k2 / M)
    const float* twPostRe; // cos(2 pi k / N), k = 0..M/2
    const float* twPostIm; // -sin(2 pi k / N), k = 0..M/2
};

/// One instruction set's kernels. out and in may be equal; work holds 2N floats.
/// separate = true: spectrum as [Re 0..M, Im 1..M-1]; false: [Re 0, Re M, Re 1, Im 1, ...].
struct trvRealFftKernels
{
    int width;
    void (*forward)(const trvRealFftPlan& plan, const float* in, float* out, float* work, bool separate);
    /// Unscaled inverse: N times the signal.
    void (*backward)(const trvRealFftPlan& plan, const float* in, float* out, float* work, bool separate);
    /// forward of in[j] x window[j].
    void (*forwardWindowed)(const trvRealFftPlan& plan, const float* in, const float* window, float* out, float* work,
                            bool separate);
};

extern const trvRealFftKernels kTrvRealFftKernelsScalar;
extern const trvRealFftKernels kTrvRealFftKernelsSSE2;
extern const trvRealFftKernels kTrvRealFftKernelsAVX2; // width 0 when the build has no AVX2 unit
