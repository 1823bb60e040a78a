#pragma once
#include <cstddef>
// CtrvfFFT_If: a real FFT of one block with zero padding and an analysis window. Objects are
// made only by trvfFFTCreateInstance of the active back-end and destroyed by its
// trvfFFTDestroyInstance.

class CtrvfFFT_If
{
public:
    enum _Fft_Windows_
    {
        kWindowRectangular = 0,
        kWindowSine = 1,
        kWindowHann = 2,
        kWindowHamming = 3,
        kWindowBlackman = 4,
        kWindowTriangular = 5,
        kWindowSquaredTriangular = 6,
        kWindowNone = 7 // all zeros until trvfSetWindow installs one
    };

    /// Copies blockSize samples from in to out (unless equal), zero-pads to N, applies the window
    /// (unless the kind is rectangular) and transforms out in place into the unscaled spectrum
    /// X[k] = sum x[j] e^(-2 pi i jk/N) in the back-end's layout. out holds N floats.
    virtual void trvfFFT(float* out, float* in) = 0;
    /// Inverse of a spectrum of N floats (in unchanged); out receives blockSize samples, N times
    /// the windowed, zero-padded block that produced the spectrum.
    virtual void trvfIFFT(float* out, float* in) = 0;
    virtual int BuildFFTTables() = 0;
    virtual void FreeFFTTables() = 0;
    virtual void Init() = 0;
    virtual ~CtrvfFFT_If() = default;

    /// Fills the window by kind; a kind outside 0..7 changes nothing.
    void CalculateWindow(_Fft_Windows_ kind);
    /// Smallest k with 2^k >= n for n >= 1; -1 for n <= 0.
    static int Log2(int n);
    /// Returns the block size; copies the window into out when out is non-null.
    int trvfGetWindow(float* out);
    /// Copies blockSize values into the window; null sets the window to zeros.
    void trvfSetWindow(float* window);

    int getFftSize() const { return m_iFftSize; }
    int getBlockSize() const { return m_iBlockSize; }

    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;

protected:
    CtrvfFFT_If(int iBlockSize, int iZeroPadFactor, _Fft_Windows_ window)
        : m_iFftSize(iBlockSize * iZeroPadFactor), m_iBlockSize(iBlockSize), m_eWindow(window)
    {
    }
    CtrvfFFT_If(const CtrvfFFT_If&) = delete;
    CtrvfFFT_If& operator=(const CtrvfFFT_If&) = delete;

    int m_iFftSize;
    int m_iBlockSize;
    float* m_pfWindow = nullptr;
    _Fft_Windows_ m_eWindow;
};

// Per-back-end factories (installed into the table by the dispatcher).
int trvfFFTCreateInstance_Generic(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window);
int trvfFFTDestroyInstance_Generic(CtrvfFFT_If*& instance);
int trvfFFTCreateInstance_pffft(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window);
int trvfFFTDestroyInstance_pffft(CtrvfFFT_If*& instance);
int trvfFFTCreateInstance_Accelerate(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window);
int trvfFFTDestroyInstance_Accelerate(CtrvfFFT_If*& instance);
