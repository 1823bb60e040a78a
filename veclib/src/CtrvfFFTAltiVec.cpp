#include "CtrvfFFTAltiVec.h"

#include <cstring>

#include "trvFFTFactory.h"
#include "trvRealFft.h"
#include "trvVecLib.h"

void CtrvfFFTAltiVec::Init()
{
    initWindow();
    const int n = m_iFftSize;
    m_pfWork = trvfMalloc(trvRealFftWorkSize(n));
    if (m_iBlockSize != n)
        m_pfInverseOut = trvfMalloc(n);
    BuildFFTTables();
}

CtrvfFFTAltiVec::~CtrvfFFTAltiVec()
{
    FreeFFTTables();
    trvfFree(m_pfWork);
    trvfFree(m_pfInverseOut);
}

int CtrvfFFTAltiVec::BuildFFTTables()
{
    if (!m_pSetup)
        m_pSetup = trvRealFftNewSetup(m_iFftSize);
    return 0;
}

void CtrvfFFTAltiVec::FreeFFTTables()
{
    trvRealFftDestroySetup(m_pSetup);
    m_pSetup = nullptr;
}

void CtrvfFFTAltiVec::trvfFFT(float* out, float* in)
{
    const float* src = in;
    if (!readsInputDirectly())
    {
        prepareBlock(out, in);
        src = out;
    }
    trvRealFftTransformOrdered(m_pSetup, src, out, m_pfWork, kTrvRealFftForward, kTrvRealFftSeparate);
}

void CtrvfFFTAltiVec::trvfIFFT(float* out, float* in)
{
    float* target = m_pfInverseOut ? m_pfInverseOut : out;
    trvRealFftTransformOrdered(m_pSetup, in, target, m_pfWork, kTrvRealFftBackward, kTrvRealFftSeparate);
    if (target != out)
        std::memcpy(out, target, static_cast<size_t>(m_iBlockSize) * sizeof(float));
}

int trvfFFTCreateInstance_Accelerate(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window)
{
    return trvFFTCreate<CtrvfFFTAltiVec>(instance, blockSize, zeroPadFactor, window);
}

int trvfFFTDestroyInstance_Accelerate(CtrvfFFT_If*& instance)
{
    return trvFFTDestroy<CtrvfFFTAltiVec>(instance);
}
