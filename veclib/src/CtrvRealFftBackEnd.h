#pragma once
// What the SIMD and the platform FFT back-ends share: the fast real FFT, its work area and the
// full-length inverse buffer. They differ only in the spectrum layout and in when the setup is made.

#include "trvFFT_If.h"
#include "trvRealFft.h"

class CtrvRealFftBackEnd : public CtrvfFFT_If
{
public:
    void trvfFFT(float* out, float* in) override;
    void trvfIFFT(float* out, float* in) override;

protected:
    CtrvRealFftBackEnd(int iBlockSize, int iZeroPadFactor, _Fft_Windows_ window, trvRealFftLayout layout)
        : CtrvfFFT_If(iBlockSize, iZeroPadFactor, window), m_eLayout(layout)
    {
    }
    ~CtrvRealFftBackEnd() override;

    /// Window, work area and inverse buffer; the derived Init makes the setup.
    void allocateBuffers();

    trvRealFftSetup* m_pSetup = nullptr; // owned

private:
    const trvRealFftLayout m_eLayout;
    float* m_pfWork = nullptr;       // the transform's work area
    float* m_pfInverseOut = nullptr; // N floats, only when blockSize < N: the full inverse
};
