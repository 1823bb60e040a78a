/*
 * Shared transform paths for both fast-real-FFT back-ends. allocateBuffers makes the window, the
 * work area and, only when the block is shorter than the FFT, a full-length inverse buffer. A
 * derived Init calls it before making m_pSetup. The forward path picks one of three routes, and
 * the inverse routes through the extra buffer when it exists.
 */
#include "CtrvRealFftBackEnd.h"

#include <cstring>

#include "trvVecLib.h"

CtrvRealFftBackEnd::~CtrvRealFftBackEnd()
{
    trvRealFftDestroySetup(m_pSetup);
    trvfFree(m_pfWork);
    trvfFree(m_pfInverseOut);
}

void CtrvRealFftBackEnd::allocateBuffers()
{
    initWindow();
    const int n = m_iFftSize;
    // The work size comes from the transform library for this FFT length and is zeroed before
    // first use.
    m_pfWork = trvfMalloc(trvRealFftWorkSize(n));
    trvfSetZero(m_pfWork, trvRealFftWorkSize(n));
    if (m_iBlockSize != n)
        m_pfInverseOut = trvfMalloc(n);
}

void CtrvRealFftBackEnd::trvfFFT(float* out, float* in)
{
    if (readsInputDirectly())
        return trvRealFftTransformOrdered(m_pSetup, in, out, m_pfWork, kTrvRealFftForward, m_eLayout);
    // Without zero padding the window is applied as the transform reads the block.
    if (m_eWindow != kWindowRectangular && m_iBlockSize == m_iFftSize)
        return trvRealFftForwardWindowed(m_pSetup, in, m_pfWindow, out, m_pfWork, m_eLayout);
    // With zero padding, prepareBlock windows the block into out and zero-fills the padding before
    // the transform runs in place.
    prepareBlock(out, in);
    trvRealFftTransformOrdered(m_pSetup, out, out, m_pfWork, kTrvRealFftForward, m_eLayout);
}

void CtrvRealFftBackEnd::trvfIFFT(float* out, float* in)
{
    // The inverse yields all N samples; with padding they land in the extra buffer, and only the
    // first blockSize samples are copied to out.
    float* target = m_pfInverseOut ? m_pfInverseOut : out;
    trvRealFftTransformOrdered(m_pSetup, in, target, m_pfWork, kTrvRealFftBackward, m_eLayout);
    if (target != out)
        std::memcpy(out, target, static_cast<size_t>(m_iBlockSize) * sizeof(float));
}
