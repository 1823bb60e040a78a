#include "CtrvFFTpffft.h"

#include <cstring>

#include "trvFFTFactory.h"
#include "trvRealFft.h"
#include "trvVecLib.h"

void CtrvFFTpffft::Init()
{
    initWindow();
    const int n = m_iFftSize;
    m_pfWork = trvfMalloc(trvRealFftWorkSize(n));
    trvfSetZero(m_pfWork, trvRealFftWorkSize(n));
    if (m_iBlockSize != n)
        m_pfInverseOut = trvfMalloc(n);
    m_pSetup = trvRealFftNewSetup(n);
    BuildFFTTables();
}

CtrvFFTpffft::~CtrvFFTpffft()
{
    FreeFFTTables();
    trvRealFftDestroySetup(m_pSetup);
    trvfFree(m_pfWork);
    trvfFree(m_pfInverseOut);
}

void CtrvFFTpffft::trvfFFT(float* out, float* in)
{
    const float* src = in;
    if (!readsInputDirectly())
    {
        prepareBlock(out, in);
        src = out;
    }
    trvRealFftTransformOrdered(m_pSetup, src, out, m_pfWork, kTrvRealFftForward, kTrvRealFftInterleaved);
}

void CtrvFFTpffft::trvfIFFT(float* out, float* in)
{
    float* target = m_pfInverseOut ? m_pfInverseOut : out;
    trvRealFftTransformOrdered(m_pSetup, in, target, m_pfWork, kTrvRealFftBackward, kTrvRealFftInterleaved);
    if (target != out)
        std::memcpy(out, target, static_cast<size_t>(m_iBlockSize) * sizeof(float));
}

void CtrvFFTpffft::BuildCombinedVector(float* dst, float* src, int N)
{
    const int h = N / 2;
    for (int i = 0; i < h - 1; ++i)
        dst[h + 1 + i] = src[i];
}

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
