#pragma once
#include <cstddef>
// CtrvfFFT_If: a real FFT of one block with zero padding and an analysis window. Objects are
// made only by trvfFFTCreateInstance of the active back-end, which hands the caller the object,
// and destroyed by that back-end's trvfFFTDestroyInstance. The object owns its window and every
// buffer it transforms in; a transform allocates nothing.

class CtrvfFFT_If
{
public:
    // Fixed underlying type: a caller may pass any int, which the factory then rejects.
    enum _Fft_Windows_ : int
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
    /// Allocates the window and the back-end's buffers and tables; throws std::bad_alloc.
    virtual void Init() = 0;
    /// Releases the window (back-ends release their own buffers and tables).
    virtual ~CtrvfFFT_If();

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

    /// Takes the window from trvfMalloc and fills it by the kind given at creation.
    void initWindow();
    /// Steps before the transform: copy in to out (unless equal), zero-pad to N, window.
    void prepareBlock(float* out, const float* in);
    /// True when the transform may read in directly: no window, no zero padding.
    bool readsInputDirectly() const { return m_eWindow == kWindowRectangular && m_iBlockSize == m_iFftSize; }

    int m_iFftSize;
    int m_iBlockSize;
    float* m_pfWindow = nullptr;
    _Fft_Windows_ m_eWindow;
};

// Per-back-end factories, installed into the table by the dispatcher.
// Create: sets the handle to null, then returns 5000003 (handle stays null) unless blockSize is a
// power of two of at least 4, zeroPadFactor a power of two of at least 1, their product fits an
// int and the window kind is 0..7; otherwise builds the object (FFT size blockSize x
// zeroPadFactor), hands it over through the handle and returns 0. An exhausted allocator throws
// std::bad_alloc with nothing left behind.
// Destroy: 5000003 for a null handle or an object of another back-end (left alone); otherwise
// destroys the object, nulls the handle and returns 0.
int trvfFFTCreateInstance_Generic(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window);
int trvfFFTDestroyInstance_Generic(CtrvfFFT_If*& instance);
int trvfFFTCreateInstance_pffft(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window);
int trvfFFTDestroyInstance_pffft(CtrvfFFT_If*& instance);
int trvfFFTCreateInstance_Accelerate(CtrvfFFT_If*& instance, int blockSize, int zeroPadFactor, CtrvfFFT_If::_Fft_Windows_ window);
int trvfFFTDestroyInstance_Accelerate(CtrvfFFT_If*& instance);
