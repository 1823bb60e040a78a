/*
 * Back-end with the interleaved spectrum layout, plus two static helpers. BuildCombinedVector
 * places N/2 - 1 values at the top of a buffer. BuildComplexVector spreads the separate layout's
 * imaginaries into mirrored positions. Init needs buffers before the setup.
 */
#include "CtrvFFTpffft.h"

#include "trvFFTFactory.h"

void CtrvFFTpffft::Init()
{
    allocateBuffers();
    // The setup is made here rather than in BuildFFTTables, which does nothing and returns 0.
    m_pSetup = trvRealFftNewSetup(m_iFftSize);
    BuildFFTTables();
}

void CtrvFFTpffft::BuildCombinedVector(float* dst, float* src, int N)
{
    // For N = 8 (h = 4), src[0..2] go to dst[5..7].
    const int h = N / 2;
    for (int i = 0; i < h - 1; ++i)
        dst[h + 1 + i] = src[i];
}

// For N = 8, dst[0..2] take src[5..7] and dst[7..5] take their negatives. dst[4] then repeats
// dst[0], dst[3] is left untouched, and src[5..7] are replaced by src[3], src[2] and src[1].
void CtrvFFTpffft::BuildComplexVector(float* src, float* dst, int N)
{
    const int h = N / 2;
    for (int k = 1; k < h; ++k)
    {
        dst[k - 1] = src[h + k];
        dst[N - k] = -src[h + k];
    }
    dst[h] = dst[0];
    for (int k = 1; k < h; ++k)
        src[h + k] = src[h - k];
}

int trvfFFTCreateInstance_pffft(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window)
{
    return trvFFTCreate<CtrvFFTpffft>(instance, blockSize, zeroPadFactor, window);
}

int trvfFFTDestroyInstance_pffft(CtrvfFFT_If*& instance)
{
    return trvFFTDestroy<CtrvFFTpffft>(instance);
}
