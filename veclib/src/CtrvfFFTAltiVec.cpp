/*
 * Back-end with the separate spectrum layout. Its transform setup lives in BuildFFTTables, which
 * makes it only when none exists. FreeFFTTables destroys it and nulls the pointer, so a later
 * build can recreate it.
 */
#include "CtrvfFFTAltiVec.h"

#include "trvFFTFactory.h"

void CtrvfFFTAltiVec::Init()
{
    allocateBuffers();
    BuildFFTTables();
}

int CtrvfFFTAltiVec::BuildFFTTables()
{
    // The guard keeps a repeated call from leaking or replacing a live setup.
    if (!m_pSetup)
        m_pSetup = trvRealFftNewSetup(m_iFftSize);
    return 0;
}

void CtrvfFFTAltiVec::FreeFFTTables()
{
    trvRealFftDestroySetup(m_pSetup);
    m_pSetup = nullptr;
}

int trvfFFTCreateInstance_Accelerate(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window)
{
    return trvFFTCreate<CtrvfFFTAltiVec>(instance, blockSize, zeroPadFactor, window);
}

int trvfFFTDestroyInstance_Accelerate(CtrvfFFT_If*& instance)
{
    return trvFFTDestroy<CtrvfFFTAltiVec>(instance);
}
