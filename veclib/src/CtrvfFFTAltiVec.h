#pragma once
// The platform set's FFT back-end, the one in force after the start-up dispatch: the fast real
// FFT with the spectrum in the separate layout [Re 0, Re 1, ..., Re N/2, Im 1, ..., Im N/2-1],
// forward unscaled, inverse N times the signal.

#include "trvFFT_If.h"

struct trvRealFftSetup;

class CtrvfFFTAltiVec : public CtrvfFFT_If
{
public:
    CtrvfFFTAltiVec(int iBlockSize, int iZeroPadFactor, _Fft_Windows_ window) : CtrvfFFT_If(iBlockSize, iZeroPadFactor, window) {}
    ~CtrvfFFTAltiVec() override;

    void trvfFFT(float* out, float* in) override;
    void trvfIFFT(float* out, float* in) override;
    /// Makes the transform setup (kept for the object's lifetime); returns 0.
    int BuildFFTTables() override;
    void FreeFFTTables() override;
    void Init() override;

private:
    trvRealFftSetup* m_pSetup = nullptr; // owned
    float* m_pfWork = nullptr;           // the transform's work area
    float* m_pfInverseOut = nullptr;     // N floats, only when blockSize < N: the full inverse
};
