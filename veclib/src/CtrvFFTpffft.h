#pragma once
// The SIMD set's FFT back-end: the fast real FFT with its ordered output, spectrum interleaved as
// [Re 0, Re N/2, Re 1, Im 1, ..., Re N/2-1, Im N/2-1]. Every size from 4 up.

#include "CtrvRealFftBackEnd.h"

class CtrvFFTpffft : public CtrvRealFftBackEnd
{
public:
    CtrvFFTpffft(int iBlockSize, int iZeroPadFactor, _Fft_Windows_ window) : CtrvRealFftBackEnd(iBlockSize, iZeroPadFactor, window, kTrvRealFftInterleaved) {}

    int BuildFFTTables() override { return 0; }
    void FreeFFTTables() override {}
    void Init() override;

    /// dst[N/2 + 1 ..] = src[0 .. N/2 - 2] (N/2 - 1 values).
    static void BuildCombinedVector(float* dst, float* src, int N);
    /// From the separate layout in src: dst[k-1] = src[N/2 + k], dst[N - k] = -src[N/2 + k]
    /// (k = 1..N/2-1), then dst[N/2] = dst[0]; src[N/2 + k] is overwritten by src[N/2 - k].
    static void BuildComplexVector(float* src, float* dst, int N);
};
