/*
 * Back-end driven by the scalar rdft routine. Init allocates the integer work area, the table area
 * and an N-float scratch buffer. It marks the tables as not yet built, so trvRdft builds them on
 * the first transform. The forward transform works in place on out, while the inverse works on a
 * scratch copy and then rescales.
 */
#include "CtrvfFFTGen.h"

#include <cstring>

#include "trvAllocator.h"
#include "trvFFTFactory.h"
#include "trvRdft.h"
#include "trvVecLib.h"

namespace
{
// rdft's inverse yields N/2 times the signal; the interface promises N times.
constexpr float kInverseGain = 2.f;
} // namespace

void CtrvfFFTGen::Init()
{
    initWindow();
    const int n = m_iFftSize;
    m_piRdftWork = static_cast<int*>(trvAllocator::malloc64(static_cast<int64_t>(trvRdftWorkInts(n)) * sizeof(int), 8));
    // trvRdft rebuilds its tables whenever this entry differs from n, so 0 forces the build on
    // first use.
    m_piRdftWork[0] = 0;
    m_pfRdftTables = static_cast<float*>(trvAllocator::malloc64(static_cast<int64_t>(trvRdftTableFloats(n)) * sizeof(float), 8));
    m_pfScratch = static_cast<float*>(trvAllocator::malloc64(static_cast<int64_t>(n) * sizeof(float), 8));
    BuildFFTTables();
}

CtrvfFFTGen::~CtrvfFFTGen()
{
    FreeFFTTables();
    trvAllocator::free(m_piRdftWork);
    trvAllocator::free(m_pfRdftTables);
    trvAllocator::free(m_pfScratch);
}

void CtrvfFFTGen::trvfFFT(float* out, float* in)
{
    // Windows and zero-pads into out, then transforms out in place.
    prepareBlock(out, in);
    trvRdft(m_iFftSize, 1, out, m_piRdftWork, m_pfRdftTables);
}

void CtrvfFFTGen::trvfIFFT(float* out, float* in)
{
    // rdft works in place, so the inverse runs on a copy to leave in unchanged; only blockSize
    // samples are returned.
    std::memcpy(m_pfScratch, in, static_cast<size_t>(m_iFftSize) * sizeof(float));
    trvRdft(m_iFftSize, -1, m_pfScratch, m_piRdftWork, m_pfRdftTables);
    std::memcpy(out, m_pfScratch, static_cast<size_t>(m_iBlockSize) * sizeof(float));
    trvfRealMulC_I(out, kInverseGain, m_iBlockSize);
}

int trvfFFTCreateInstance_Generic(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window)
{
    return trvFFTCreate<CtrvfFFTGen>(instance, blockSize, zeroPadFactor, window);
}

int trvfFFTDestroyInstance_Generic(CtrvfFFT_If*& instance)
{
    return trvFFTDestroy<CtrvfFFTGen>(instance);
}
