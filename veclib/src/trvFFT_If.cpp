// The parts of the FFT object common to every back-end: window, input preparation, allocation.

#include "trvFFT_If.h"

#include <cmath>
#include <cstring>

#include "trvAllocator.h"
#include "trvVecLib.h"

namespace
{
// Window constants as single-precision values.
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kHammingA = 0.54f;
constexpr float kHammingB = -0.46f;
constexpr float kBlackmanA = 0.42f;
constexpr float kBlackmanB = -0.5f;
constexpr float kBlackmanC = 0.08f;
} // namespace

// FFT objects of every back-end are allocated through trvAllocator, matching the class's operator
// delete.
void* CtrvfFFT_If::operator new(size_t size)
{
    return trvAllocator::malloc64(static_cast<int64_t>(size), 8);
}

void CtrvfFFT_If::operator delete(void* p) noexcept
{
    trvAllocator::free(p);
}

CtrvfFFT_If::~CtrvfFFT_If()
{
    trvfFree(m_pfWindow);
}

// The window holds blockSize floats, not FFT-size floats, because it covers only the samples that
// are present before padding.
void CtrvfFFT_If::initWindow()
{
    m_pfWindow = trvfMalloc(m_iBlockSize);
    CalculateWindow(m_eWindow);
}

void CtrvfFFT_If::CalculateWindow(_Fft_Windows_ kind)
{
    float* w = m_pfWindow;
    const int len = m_iBlockSize;
    switch (kind)
    {
    case kWindowRectangular:
        for (int i = 0; i < len; ++i)
            w[i] = 1.f;
        break;
    case kWindowSine:
        for (int i = 0; i < len; ++i)
            w[i] = std::sin((static_cast<float>(i + 1) * kPi) / static_cast<float>(len + 1));
        break;
    case kWindowHann:
        for (int i = 0; i < len; ++i)
            w[i] = (1.f - std::cos((static_cast<float>(i + 1) * kTwoPi) / static_cast<float>(len + 1))) * 0.5f;
        break;
    case kWindowHamming:
        for (int i = 0; i < len; ++i)
            w[i] = std::cos((static_cast<float>(i) * kTwoPi) / static_cast<float>(len - 1)) * kHammingB + kHammingA;
        break;
    case kWindowBlackman:
        for (int i = 0; i < len; ++i)
        {
            const float first = std::cos((static_cast<float>(i) * kTwoPi) / static_cast<float>(len - 1)) * kBlackmanB + kBlackmanA;
            w[i] = std::cos((static_cast<float>(2 * i) * kTwoPi) / static_cast<float>(len - 1)) * kBlackmanC + first;
        }
        break;
    case kWindowTriangular:
    case kWindowSquaredTriangular:
    {
        // Symmetric with zero end points; len is even, so the pairs cover every element.
        const float mid = static_cast<float>(len - 1) * 0.5f;
        for (int j = 0; j < len / 2; ++j)
        {
            float v = 1.f - (mid - static_cast<float>(j)) / mid;
            if (kind == kWindowSquaredTriangular)
                v = v * v;
            w[j] = v;
            w[len - 1 - j] = v;
        }
        break;
    }
    case kWindowNone:
        trvfSetZero(w, len);
        break;
    }
}

// Returns the smallest k with 2^k >= n, capped at 31; n = 8 gives 3, n = 5 gives 3, and n < 1
// gives -1.
int CtrvfFFT_If::Log2(int n)
{
    if (n < 1)
        return -1;
    int k = 0;
    while (k < 31 && (1LL << k) < n)
        ++k;
    return k;
}

// A null out only queries the window length.
int CtrvfFFT_If::trvfGetWindow(float* out)
{
    if (out)
        std::memcpy(out, m_pfWindow, static_cast<size_t>(m_iBlockSize) * sizeof(float));
    return m_iBlockSize;
}

void CtrvfFFT_If::trvfSetWindow(float* window)
{
    // memmove, so a window pointer that overlaps the stored window is still copied correctly; a
    // null pointer zeroes the window.
    if (window)
        std::memmove(m_pfWindow, window, static_cast<size_t>(m_iBlockSize) * sizeof(float));
    else
        trvfSetZero(m_pfWindow, m_iBlockSize);
}

// Picks one of three routes: a plain copy for the rectangular window, a windowed copy, or in-place
// windowing when out and in are the same buffer.
void CtrvfFFT_If::prepareBlock(float* out, const float* in)
{
    const int len = m_iBlockSize;
    if (m_eWindow == kWindowRectangular)
    {
        if (out != in)
            std::memmove(out, in, static_cast<size_t>(len) * sizeof(float));
    }
    else if (out != in)
    {
        // Copy and window in one sweep: the same single products as copying, then multiplying.
        const float* w = m_pfWindow;
        for (int i = 0; i < len; ++i)
            out[i] = in[i] * w[i];
    }
    else
        trvfRealMul_I(out, m_pfWindow, len);
    // Zero-fills the padding; for block 4 and pad factor 2, the FFT size is 8 and out[4..7] become
    // 0.
    trvfSetZero(out + len, m_iFftSize - len);
}
