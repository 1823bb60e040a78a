#pragma once
// SubnormalMode: sets, for one scope, whether the calling thread's float operations flush
// subnormal values to zero, and restores the thread's previous mode on every exit. Arithmetic
// that meets subnormals takes the processor's slow path, many times slower than the normal one;
// the beat decoder's scores are normalised every frame, so one that sinks below the normal range
// is a state far too unlikely to matter, and flushing it saves most of the decoding time.
//
// The mode is the thread's MXCSR (per thread, so decoders on other threads are not affected);
// without SSE the guard does nothing and kControlsMode is false.

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define TERVAN_SUBNORMAL_MODE_MXCSR 1
#endif

namespace tervan
{
class SubnormalMode
{
public:
#if defined(TERVAN_SUBNORMAL_MODE_MXCSR)
    static constexpr bool kControlsMode = true;
#else
    static constexpr bool kControlsMode = false;
#endif

    /// With bFlush, results below the normal range become 0 (flush to zero) and so do such
    /// operands as they are read (denormals-are-zero: the decoder's transition weights hold some);
    /// without, both are kept. Either way the caller's mode does not count.
    explicit SubnormalMode(bool bFlush)
    {
#if defined(TERVAN_SUBNORMAL_MODE_MXCSR)
        m_uSaved = _mm_getcsr();
        const unsigned uOthers = m_uSaved & ~(kFlushToZero | kDenormalsAreZero);
        _mm_setcsr(bFlush ? uOthers | kFlushToZero | kDenormalsAreZero : uOthers);
#else
        (void)bFlush;
#endif
    }
    ~SubnormalMode()
    {
#if defined(TERVAN_SUBNORMAL_MODE_MXCSR)
        _mm_setcsr(m_uSaved);
#endif
    }

    SubnormalMode(const SubnormalMode&) = delete;
    SubnormalMode& operator=(const SubnormalMode&) = delete;

    /// Whether the calling thread flushes subnormal results now.
    static bool isFlushing()
    {
#if defined(TERVAN_SUBNORMAL_MODE_MXCSR)
        return (_mm_getcsr() & kFlushToZero) != 0;
#else
        return false;
#endif
    }

    /// Whether the calling thread's float operations read subnormal operands as 0 now.
    static bool readsSubnormalsAsZero()
    {
#if defined(TERVAN_SUBNORMAL_MODE_MXCSR)
        return (_mm_getcsr() & kDenormalsAreZero) != 0;
#else
        return false;
#endif
    }

private:
#if defined(TERVAN_SUBNORMAL_MODE_MXCSR)
    static constexpr unsigned kFlushToZero = 0x8000;     // MXCSR.FZ
    static constexpr unsigned kDenormalsAreZero = 0x40;  // MXCSR.DAZ
    unsigned m_uSaved;
#endif
};
} // namespace tervan
