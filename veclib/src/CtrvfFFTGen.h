#pragma once
// The portable set's FFT back-end: the scalar rdft-style transform, spectrum interleaved as
// [Re 0, Re N/2, Re 1, Im 1, ..., Re N/2-1, Im N/2-1].

#include "trvFFT_If.h"

class CtrvfFFTGen : public CtrvfFFT_If
{
public:
    CtrvfFFTGen(int iBlockSize, int iZeroPadFactor, _Fft_Windows_ window) : CtrvfFFT_If(iBlockSize, iZeroPadFactor, window) {}
    ~CtrvfFFTGen() override;

    void trvfFFT(float* out, float* in) override;
    void trvfIFFT(float* out, float* in) override;
    /// The rdft routine builds its tables on the first transform.
    int BuildFFTTables() override { return 0; }
    void FreeFFTTables() override {}
    void Init() override;

private:
    int* m_piRdftWork = nullptr;     // rdft's integer work area; entry 0 = 0 asks for the tables
    float* m_pfRdftTables = nullptr; // rdft's table area
    float* m_pfScratch = nullptr;    // N floats: the inverse transforms here, leaving in intact
};
