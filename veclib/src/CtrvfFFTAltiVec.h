#pragma once
// The platform set's FFT back-end, the one in force after the start-up dispatch: the fast real
// FFT with the spectrum in the separate layout [Re 0, Re 1, ..., Re N/2, Im 1, ..., Im N/2-1],
// forward unscaled, inverse N times the signal.

#include "CtrvRealFftBackEnd.h"

class CtrvfFFTAltiVec : public CtrvRealFftBackEnd
{
public:
    CtrvfFFTAltiVec(int iBlockSize, int iZeroPadFactor, _Fft_Windows_ window) : CtrvRealFftBackEnd(iBlockSize, iZeroPadFactor, window, kTrvRealFftSeparate) {}

    /// Makes the transform setup (kept for the object's lifetime); returns 0.
    int BuildFFTTables() override;
    void FreeFFTTables() override;
    void Init() override;
};
