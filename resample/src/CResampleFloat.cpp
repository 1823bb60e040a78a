#include "CResampleFloat.h"

#include <algorithm>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include "ResampleIndexing.h"
#if defined(RESAMPLE_WIDE_PHASE_KERNEL)
#include <immintrin.h>
#endif

#include "trvAllocator.h"
#include "trvErrorCodes.h"
#include "trvVecLib.h"

namespace
{
trvVecLibStartupDispatch g_startupDispatch;

using namespace resample_indexing;

// Largest step with a whole number of entries per tap: one zero crossing per input frame.
constexpr int kMaxRowStride = 256;
// The phase table: 2^8 phases per input frame, so a phase row is every 128th of the read
// position's 2^15 fractions and the 7 bits below interpolate between rows, as the 7-bit table
// fraction does between sinc entries. Filters wider than 64 taps (down-sampling by more than
// about 10 with the tracker's short filter) keep the per-tap path.
constexpr int kPhaseRowBits = 8;
constexpr int kPhases = 1 << kPhaseRowBits;
constexpr int kPhaseFracBits = kPhaseBits - kPhaseRowBits;
constexpr int kPhaseFracMask = (1 << kPhaseFracBits) - 1;
constexpr float kPhaseFracScale = 1.f / (1 << kPhaseFracBits);
constexpr int kMaxPhaseTaps = 64;
// The tap rows take at most this many floats (4 MB): some 2 MB for the chord library's
// conversion to 5512 Hz.
constexpr int kMaxTapTableFloats = 1 << 20;
constexpr int64_t kOneFrame = int64_t(1) << kPhaseBits;

inline float coefficient(const float* table, int idx)
{
    const int k = idx >> kFracBits;
    return table[2 * k] + static_cast<float>(idx & kFracMask) * kFracScale * table[2 * k + 1];
}

#if defined(__SSE2__)
inline float horizontalSum(__m128 v)
{
    const __m128 pairs = _mm_add_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_add_ss(pairs, _mm_shuffle_ps(pairs, pairs, 1)));
}

// Samples x[j], x[j+1], x[j+2], x[j+3] forward, or x[-j], x[-j-1], ... backward.
template <bool kBackward>
inline __m128 loadSamples(const float* x, int j)
{
    if (!kBackward)
        return _mm_loadu_ps(x + j);
    const __m128 v = _mm_loadu_ps(x - j - 3);
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 1, 2, 3));
}

template <bool kBackward>
inline float sampleAt(const float* x, int j)
{
    return kBackward ? x[-j] : x[j];
}

// One wing whose n coefficients lie one after the other (rows), with one fraction for all.
template <bool kBackward>
inline float rowWing(const float* c, const float* d, int n, float f, const float* x)
{
    const __m128 fv = _mm_set1_ps(f);
    __m128 acc = _mm_setzero_ps();
    int j = 0;
    for (; j + 4 <= n; j += 4)
    {
        const __m128 coef = _mm_add_ps(_mm_loadu_ps(c + j), _mm_mul_ps(fv, _mm_loadu_ps(d + j)));
        acc = _mm_add_ps(acc, _mm_mul_ps(coef, loadSamples<kBackward>(x, j)));
    }
    float sum = horizontalSum(acc);
    for (; j < n; ++j)
        sum += (c[j] + f * d[j]) * sampleAt<kBackward>(x, j);
    return sum;
}

// Four taps from table index idx on, gathered in pairs (coefficient, difference).
template <bool kBackward>
inline __m128 gatherTaps(const float* table, int idx, int s, __m128i iv, const float* x, int j)
{
    const __m64* p0 = reinterpret_cast<const __m64*>(table + 2 * (idx >> kFracBits));
    const __m64* p1 = reinterpret_cast<const __m64*>(table + 2 * ((idx + s) >> kFracBits));
    const __m64* p2 = reinterpret_cast<const __m64*>(table + 2 * ((idx + 2 * s) >> kFracBits));
    const __m64* p3 = reinterpret_cast<const __m64*>(table + 2 * ((idx + 3 * s) >> kFracBits));
    const __m128 e01 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), p0), p1);
    const __m128 e23 = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), p2), p3);
    const __m128 c = _mm_shuffle_ps(e01, e23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 d = _mm_shuffle_ps(e01, e23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 f = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(iv, _mm_set1_epi32(kFracMask))), _mm_set1_ps(kFracScale));
    const __m128 coef = _mm_add_ps(c, _mm_mul_ps(f, d));
    return _mm_mul_ps(coef, loadSamples<kBackward>(x, j));
}

// One wing with any step, from table index idx up to (excluding) end; two running sums so that
// consecutive groups of four taps do not wait for each other.
template <bool kBackward>
inline float gatherWing(const float* table, int idx, int s, int end, const float* x)
{
    const __m128i step4 = _mm_set1_epi32(4 * s);
    __m128i iv = _mm_setr_epi32(idx, idx + s, idx + 2 * s, idx + 3 * s);
    __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();
    int j = 0;
    for (; idx + 7 * s < end; j += 8, idx += 8 * s)
    {
        acc0 = _mm_add_ps(acc0, gatherTaps<kBackward>(table, idx, s, iv, x, j));
        iv = _mm_add_epi32(iv, step4);
        acc1 = _mm_add_ps(acc1, gatherTaps<kBackward>(table, idx + 4 * s, s, iv, x, j + 4));
        iv = _mm_add_epi32(iv, step4);
    }
    if (idx + 3 * s < end)
    {
        acc0 = _mm_add_ps(acc0, gatherTaps<kBackward>(table, idx, s, iv, x, j));
        j += 4;
        idx += 4 * s;
    }
    float sum = horizontalSum(_mm_add_ps(acc0, acc1));
    for (; idx < end; ++j, idx += s)
        sum += coefficient(table, idx) * sampleAt<kBackward>(x, j);
    return sum;
}

// The end of a tap-row sum from tap j on: fours into acc, then the rest in turn. Shared by the
// four- and eight-lane sums so that both add in the same order.
template <bool kBackward>
inline float finishTapRow(__m128 acc, const float* coef, int j, int n, const float* x)
{
    for (; j + 4 <= n; j += 4)
        acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(coef + j), loadSamples<kBackward>(x, j)));
    float sum = horizontalSum(acc);
    for (; j < n; ++j)
        sum += coef[j] * sampleAt<kBackward>(x, j);
    return sum;
}

// The end of a gather-wing sum from tap j on: a last four into the first running sum, then the
// rest in turn.
template <bool kBackward>
inline float finishTapGather(__m128 acc0, __m128 acc1, const float* coef, int j, int n, const float* x)
{
    if (j + 3 < n)
    {
        acc0 = _mm_add_ps(acc0, _mm_mul_ps(_mm_loadu_ps(coef + j), loadSamples<kBackward>(x, j)));
        j += 4;
    }
    float sum = horizontalSum(_mm_add_ps(acc0, acc1));
    for (; j < n; ++j)
        sum += coef[j] * sampleAt<kBackward>(x, j);
    return sum;
}

// rowWing's sum with the coefficients at hand: one running sum of four, then the rest in turn.
template <bool kBackward>
inline float tapRowWing(const float* coef, int n, const float* x)
{
    __m128 acc = _mm_setzero_ps();
    int j = 0;
    for (; j + 8 <= n; j += 8)  // two groups a round, added in turn
    {
        const __m128 p0 = _mm_mul_ps(_mm_loadu_ps(coef + j), loadSamples<kBackward>(x, j));
        const __m128 p1 = _mm_mul_ps(_mm_loadu_ps(coef + j + 4), loadSamples<kBackward>(x, j + 4));
        acc = _mm_add_ps(_mm_add_ps(acc, p0), p1);
    }
    return finishTapRow<kBackward>(acc, coef, j, n, x);
}

// gatherWing's sum with the coefficients at hand: two running sums of four taps each, a last
// four into the first, then the rest in turn.
template <bool kBackward>
inline float tapGatherWing(const float* coef, int n, const float* x)
{
    __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();
    int j = 0;
    for (; j + 7 < n; j += 8)
    {
        acc0 = _mm_add_ps(acc0, _mm_mul_ps(_mm_loadu_ps(coef + j), loadSamples<kBackward>(x, j)));
        acc1 = _mm_add_ps(acc1, _mm_mul_ps(_mm_loadu_ps(coef + j + 4), loadSamples<kBackward>(x, j + 4)));
    }
    return finishTapGather<kBackward>(acc0, acc1, coef, j, n, x);
}

// Taps of a wing from table index start on, up to (excluding) end, with step s.
inline int wingTaps(int start, int end, int s)
{
    return start < end ? (end - start + s - 1) / s : 0;
}

#if defined(RESAMPLE_WIDE_PHASE_KERNEL)
// The tap-row sums above eight taps per product: the same products, added in the same order
// (the low four, then the high four), so the same bits as the four-lane code.
template <bool kBackward>
__attribute__((target("avx2"))) inline __m256 loadSamples8(const float* x, int j)
{
    if (!kBackward)
        return _mm256_loadu_ps(x + j);
    return _mm256_permutevar8x32_ps(_mm256_loadu_ps(x - j - 7), _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
}

template <bool kBackward>
__attribute__((target("avx2"))) inline float tapRowWingAVX2(const float* coef, int n, const float* x)
{
    __m128 acc = _mm_setzero_ps();
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const __m256 p = _mm256_mul_ps(_mm256_loadu_ps(coef + j), loadSamples8<kBackward>(x, j));
        acc = _mm_add_ps(_mm_add_ps(acc, _mm256_castps256_ps128(p)), _mm256_extractf128_ps(p, 1));
    }
    return finishTapRow<kBackward>(acc, coef, j, n, x);
}

// tapGatherWing's two running sums of four as the halves of one of eight.
template <bool kBackward>
__attribute__((target("avx2"))) inline float tapGatherWingAVX2(const float* coef, int n, const float* x)
{
    __m256 acc = _mm256_setzero_ps();
    int j = 0;
    for (; j + 7 < n; j += 8)
        acc = _mm256_add_ps(acc, _mm256_mul_ps(_mm256_loadu_ps(coef + j), loadSamples8<kBackward>(x, j)));
    __m128 acc0 = _mm256_castps256_ps128(acc);
    const __m128 acc1 = _mm256_extractf128_ps(acc, 1);
    return finishTapGather<kBackward>(acc0, acc1, coef, j, n, x);
}

struct TapRows
{
    const float* rows;
    size_t length;
    int endLeft, endRight, s;
};

__attribute__((target("avx2"))) void tapRowOutputsAVX2(const TapRows& p, bool bRows, const float* x, float* y, int n,
                                                       double t, double dStep, float fGain)
{
    for (int k = 0; k < n; ++k, t += dStep)
    {
        const Wings w = wingsAt(t, p.s);
        const float* rowLeft = p.rows + static_cast<size_t>(w.left) * p.length;
        const float* rowRight = p.rows + static_cast<size_t>(w.right) * p.length;
        const int numLeft = wingTaps(w.left, p.endLeft, p.s);
        const int numRight = wingTaps(w.right, p.endRight, p.s);
        const float left = bRows ? tapRowWingAVX2<true>(rowLeft, numLeft, x + w.frame)
                                 : tapGatherWingAVX2<true>(rowLeft, numLeft, x + w.frame);
        const float right = bRows ? tapRowWingAVX2<false>(rowRight, numRight, x + w.frame + 1)
                                  : tapGatherWingAVX2<false>(rowRight, numRight, x + w.frame + 1);
        y[k] = (left + right) * fGain;
    }
}
#endif

// Sum over n taps (a multiple of four) of (c[j] + f d[j]) x[j].
inline float phaseDot(const float* c, const float* d, int n, float f, const float* x)
{
    const __m128 fv = _mm_set1_ps(f);
    __m128 acc0 = _mm_setzero_ps(), acc1 = _mm_setzero_ps();
    int j = 0;
    for (; j + 8 <= n; j += 8)
    {
        const __m128 c0 = _mm_add_ps(_mm_loadu_ps(c + j), _mm_mul_ps(fv, _mm_loadu_ps(d + j)));
        const __m128 c1 = _mm_add_ps(_mm_loadu_ps(c + j + 4), _mm_mul_ps(fv, _mm_loadu_ps(d + j + 4)));
        acc0 = _mm_add_ps(acc0, _mm_mul_ps(c0, _mm_loadu_ps(x + j)));
        acc1 = _mm_add_ps(acc1, _mm_mul_ps(c1, _mm_loadu_ps(x + j + 4)));
    }
    if (j < n)
    {
        const __m128 c0 = _mm_add_ps(_mm_loadu_ps(c + j), _mm_mul_ps(fv, _mm_loadu_ps(d + j)));
        acc0 = _mm_add_ps(acc0, _mm_mul_ps(c0, _mm_loadu_ps(x + j)));
    }
    return horizontalSum(_mm_add_ps(acc0, acc1));
}
#else
inline float phaseDot(const float* c, const float* d, int n, float f, const float* x)
{
    float sum = 0.f;
    for (int j = 0; j < n; ++j)
        sum += (c[j] + f * d[j]) * x[j];
    return sum;
}
#endif

// The phase-table outputs: per output the two phase rows around its phase, blended by the
// fraction between them, times the taps' input frames. rows as buildPhaseTable leaves them.
struct PhaseRows
{
    const float* rows;
    int taps;  // a multiple of four
    int left;  // taps at and before the frame of the read position
};

void phaseTableOutputs(const PhaseRows& p, const float* x, float* y, int n, double t, double dStep, float fGain)
{
    for (int k = 0; k < n; ++k, t += dStep)
    {
        const int64_t T = static_cast<int64_t>(t * kPhaseScale);
        const int phase = static_cast<int>(T & kPhaseMask);
        const float* c = p.rows + static_cast<size_t>(phase >> kPhaseFracBits) * 2 * p.taps;
        const float f = static_cast<float>(phase & kPhaseFracMask) * kPhaseFracScale;
        y[k] = phaseDot(c, c + p.taps, p.taps, f, x + (T >> kPhaseBits) - p.left + 1) * fGain;
    }
}

#if defined(RESAMPLE_WIDE_PHASE_KERNEL)
// The same with eight taps per fused multiply-add (the blend and the product each round once
// less): for CPUs with AVX2 and FMA, checked at run time, so the build needs no flag and no
// load-time resolver.
// kTaps > 0 fixes the row length (the tracker's short filter: 8 taps up-sampling, 12 from 48 kHz).
template <int kTaps>
__attribute__((target("avx2,fma"))) void phaseTableOutputsAVX2(const PhaseRows& p, const float* x, float* y, int n,
                                                                double t, double dStep, float fGain)
{
    const int taps = kTaps > 0 ? kTaps : p.taps;
    for (int k = 0; k < n; ++k, t += dStep)
    {
        const int64_t T = static_cast<int64_t>(t * kPhaseScale);
        const int phase = static_cast<int>(T & kPhaseMask);
        const float* c = p.rows + static_cast<size_t>(phase >> kPhaseFracBits) * 2 * taps;
        const float* d = c + taps;
        const float* xp = x + (T >> kPhaseBits) - p.left + 1;
        const float f = static_cast<float>(phase & kPhaseFracMask) * kPhaseFracScale;
        const __m256 fv = _mm256_set1_ps(f);
        __m256 acc = _mm256_setzero_ps();
        int j = 0;
        for (; j + 8 <= taps; j += 8)
        {
            const __m256 coef = _mm256_fmadd_ps(fv, _mm256_loadu_ps(d + j), _mm256_loadu_ps(c + j));
            acc = _mm256_fmadd_ps(coef, _mm256_loadu_ps(xp + j), acc);
        }
        __m128 sum = _mm_add_ps(_mm256_castps256_ps128(acc), _mm256_extractf128_ps(acc, 1));
        if (j < taps)
        {
            const __m128 coef = _mm_fmadd_ps(_mm256_castps256_ps128(fv), _mm_loadu_ps(d + j), _mm_loadu_ps(c + j));
            sum = _mm_fmadd_ps(coef, _mm_loadu_ps(xp + j), sum);
        }
        const __m128 pairs = _mm_add_ps(sum, _mm_movehl_ps(sum, sum));
        y[k] = _mm_cvtss_f32(_mm_add_ss(pairs, _mm_movehdup_ps(pairs))) * fGain;
    }
}
#endif
} // namespace

CResampleFloat::CResampleFloat(int iHalfLength, int iMaxBlockFrames, int iNumOfChannels, bool bFlag)
    : CResampleBase(iHalfLength, iMaxBlockFrames, iNumOfChannels, bFlag, false)
{
}

CResampleFloat::~CResampleFloat()
{
    DeInit();
}

int CResampleFloat::Init()
{
    const int iSamples = getBufferSamples();
    float* pBuffer = trvfMalloc(iSamples);
    setBuffer(pBuffer);
    trvfSetZero(pBuffer, iSamples);
    m_pTable = trvfMalloc(2 * m_iTableLength);
    m_pRowCoefficients = trvfMalloc(m_iTableLength);
    m_pRowDeltas = trvfMalloc(m_iTableLength);
    m_pRowStart = static_cast<int*>(trvAllocator::malloc((kMaxRowStride + 1) * static_cast<int>(sizeof(int)), 8));
    float* pFifo = trvfMalloc(kInitialFifoSamples);
    setFifo(pFifo);
    trvfSetZero(pFifo, kInitialFifoSamples);
    Reset();
    return InitTables(m_iTableLength);
}

void CResampleFloat::DeInit()
{
    float* p = static_cast<float*>(getBuffer());
    trvfFree(p);
    setBuffer(nullptr);
    p = static_cast<float*>(getFifo());
    trvfFree(p);
    setFifo(nullptr);
    trvfFree(m_pTable);
    trvfFree(m_pRowCoefficients);
    trvfFree(m_pRowDeltas);
    trvAllocator::free(m_pRowStart);
    m_pRowStart = nullptr;
    m_iRowStride = 0;
    trvfFree(m_pPhaseRows);
    m_pPhaseRows = nullptr;
    m_iPhaseRowsCapacity = 0;
    m_iPhaseTableStep = 0;
    trvfFree(m_pTapRows);
    m_pTapRows = nullptr;
    m_iTapRowsCapacity = 0;
    m_iTapTableStep = 0;
}

int CResampleFloat::InitTables(int iTableLength)
{
    m_pTable[0] = m_fCutOff;
    const float fBesselOfBeta = Bessel(m_fBeta);
    for (int i = 1; i < iTableLength; ++i)
    {
        const float x = static_cast<float>(i) / static_cast<float>(m_iEntriesPerZeroCrossing);
        m_pTable[2 * i] = sinc(x, m_fCutOff) * window(i, iTableLength, m_fBeta, fBesselOfBeta);
        m_pTable[2 * (i - 1) + 1] = m_pTable[2 * i] - m_pTable[2 * (i - 1)];
    }
    m_pTable[2 * (iTableLength - 1) + 1] = 0.f;
    m_iRowStride = 0;
    m_iPhaseTableStep = 0;
    m_iTapTableStep = 0;
    return kTrvNoError;
}

namespace
{
/// Grows rows to at least needed floats (contents not kept); trvfMalloc throws on failure, so a
/// failed growth leaves rows empty rather than dangling.
void reserveFloats(float*& rows, int& capacity, int needed)
{
    if (needed <= capacity)
        return;
    trvfFree(rows);
    rows = nullptr;
    capacity = 0;
    rows = trvfMalloc(needed);
    capacity = needed;
}
} // namespace

void CResampleFloat::buildTapTable(int iTableStep)
{
    const int s = iTableStep;
    const int end = leftWingEnd(m_iTableLength);
    const int length = (wingTaps(0, end, s) + 3) & ~3;
    m_iTapTableStep = 0;
    // A right wing may start at s itself: s + 1 rows.
    if (static_cast<int64_t>(s + 1) * length > kMaxTapTableFloats)
        return;
    const int needed = (s + 1) * length;
    reserveFloats(m_pTapRows, m_iTapRowsCapacity, needed);
    for (int i = 0; i <= s; ++i)
    {
        // Row i holds the taps at i, i + s, ... up to the wing's end, then zeros.
        float* row = m_pTapRows + static_cast<size_t>(i) * length;
        const int taps = std::min(wingTaps(i, end, s), length);
        for (int j = 0, idx = i; j < taps; ++j, idx += s)
            row[j] = coefficient(m_pTable, idx);
        std::fill(row + taps, row + length, 0.f);
    }
    m_iTapRowLength = length;
    m_iTapTableStep = s;
}

float CResampleFloat::phaseCoefficient(int64_t iDistance, bool bLeftWing, int iTableStep) const
{
    // The per-tap path's index: whole steps from the first tap's truncated index.
    const int64_t idx = (iDistance * iTableStep) >> kPhaseBits;
    const int end = bLeftWing ? leftWingEnd(m_iTableLength) : rightWingEnd(m_iTableLength);
    return idx < end ? coefficient(m_pTable, static_cast<int>(idx)) : 0.f;
}

void CResampleFloat::buildPhaseTable(int iTableStep)
{
    const int s = iTableStep;
    const int left = (leftWingEnd(m_iTableLength) + s - 1) / s;
    // At a phase just below one frame the right wing starts at its centre: one tap more.
    const int right = (rightWingEnd(m_iTableLength) + s - 1) / s + 1;
    const int taps = (left + right + 3) & ~3;
    m_iPhaseTableStep = 0;
    if (taps > kMaxPhaseTaps)
        return;
    const int needed = kPhases * 2 * taps;
    reserveFloats(m_pPhaseRows, m_iPhaseRowsCapacity, needed);
    m_iPhaseTaps = taps;
    m_iPhaseLeft = taps - right; // the padding goes in front: zeros before the first tap
    float rows[2][kMaxPhaseTaps];
    for (int q = 0; q <= kPhases; ++q)
    {
        float* row = rows[q & 1];
        const int64_t phase = static_cast<int64_t>(q) << kPhaseFracBits;
        for (int j = 0; j < taps; ++j)
        {
            const int64_t m = j - m_iPhaseLeft + 1; // frame offset from n
            row[j] = m <= 0 ? phaseCoefficient(phase - m * kOneFrame, true, s)
                            : phaseCoefficient(m * kOneFrame - phase, false, s);
        }
        if (q == 0)
            continue;
        const float* prev = rows[(q - 1) & 1];
        float* c = m_pPhaseRows + static_cast<size_t>(q - 1) * 2 * taps;
        for (int j = 0; j < taps; ++j)
        {
            c[j] = prev[j];
            c[taps + j] = row[j] - prev[j];
        }
    }
    m_iPhaseTableStep = s;
}

void CResampleFloat::PrepareTableStep(int iTableStep)
{
    if (UsesPhaseTable() && iTableStep != m_iPhaseTableStep)
        buildPhaseTable(iTableStep);
#if defined(__SSE2__)
    if (!UsesPhaseTable() && GetMaxChannels() == 1 && iTableStep != m_iTapTableStep)
        buildTapTable(iTableStep);
#endif
    // Steps of whole entries (every up-sampling step, and some down-sampling ones) read rows.
    if (iTableStep & kFracMask)
        return;
    const int m = iTableStep >> kFracBits;
    if (m == m_iRowStride || m < 1 || m > kMaxRowStride)
        return;
    int pos = 0;
    for (int p = 0; p < m; ++p)
    {
        m_pRowStart[p] = pos;
        for (int k = p; k < m_iTableLength; k += m, ++pos)
        {
            m_pRowCoefficients[pos] = m_pTable[2 * k];
            m_pRowDeltas[pos] = m_pTable[2 * k + 1];
        }
    }
    m_pRowStart[m] = pos;
    m_iRowStride = m;
}

void CResampleFloat::ResampleData(const void* pChannel, void* pOut, int iStride, int iNumOfOutputs, double dStart,
                                  double dStep, int iTableStep, float fGain) const
{
    const float* x = static_cast<const float*>(pChannel);
    float* y = static_cast<float*>(pOut);
    const int s = iTableStep;
    const int endLeft = leftWingEnd(m_iTableLength);
    const int endRight = rightWingEnd(m_iTableLength);
    double t = dStart;
    if (iStride == 1 && UsesPhaseTable() && s == m_iPhaseTableStep)
    {
        const PhaseRows rows{m_pPhaseRows, m_iPhaseTaps, m_iPhaseLeft};
#if defined(RESAMPLE_WIDE_PHASE_KERNEL)
        if (UsesWidePhaseKernel())
        {
            if (rows.taps == 8)
                phaseTableOutputsAVX2<8>(rows, x, y, iNumOfOutputs, t, dStep, fGain);
            else if (rows.taps == 12)
                phaseTableOutputsAVX2<12>(rows, x, y, iNumOfOutputs, t, dStep, fGain);
            else
                phaseTableOutputsAVX2<0>(rows, x, y, iNumOfOutputs, t, dStep, fGain);
            return;
        }
#endif
        phaseTableOutputs(rows, x, y, iNumOfOutputs, t, dStep, fGain);
        return;
    }
#if defined(__SSE2__)
    if (iStride == 1 && s == m_iTapTableStep)
    {
        // The sums of the row path when it applies, else of the gathering path.
        const bool bRows = (s & kFracMask) == 0 && (s >> kFracBits) == m_iRowStride;
        const size_t length = static_cast<size_t>(m_iTapRowLength);
#if defined(RESAMPLE_WIDE_PHASE_KERNEL)
        if (UsesWidePhaseKernel())
        {
            tapRowOutputsAVX2(TapRows{m_pTapRows, length, endLeft, endRight, s}, bRows, x, y, iNumOfOutputs, t, dStep, fGain);
            return;
        }
#endif
        for (int k = 0; k < iNumOfOutputs; ++k, t += dStep)
        {
            const Wings w = wingsAt(t, s);
            const float* rowLeft = m_pTapRows + static_cast<size_t>(w.left) * length;
            const float* rowRight = m_pTapRows + static_cast<size_t>(w.right) * length;
            const int numLeft = wingTaps(w.left, endLeft, s);
            const int numRight = wingTaps(w.right, endRight, s);
            const float left = bRows ? tapRowWing<true>(rowLeft, numLeft, x + w.frame)
                                     : tapGatherWing<true>(rowLeft, numLeft, x + w.frame);
            const float right = bRows ? tapRowWing<false>(rowRight, numRight, x + w.frame + 1)
                                      : tapGatherWing<false>(rowRight, numRight, x + w.frame + 1);
            y[k] = (left + right) * fGain;
        }
        return;
    }
    if (iStride == 1)
    {
        const int m = s >> kFracBits;
        if ((s & kFracMask) == 0 && m == m_iRowStride)
        {
            // Row p holds the entries p + i m; the last table entry is left-wing only.
            const int lastRow = (m_iTableLength - 1) % m;
            for (int k = 0; k < iNumOfOutputs; ++k, t += dStep)
            {
                const Wings w = wingsAt(t, s);
                const int rowLeft = w.left >> kFracBits;
                const int startLeft = m_pRowStart[rowLeft];
                const float left = rowWing<true>(m_pRowCoefficients + startLeft, m_pRowDeltas + startLeft,
                                                 m_pRowStart[rowLeft + 1] - startLeft,
                                                 static_cast<float>(w.left & kFracMask) * kFracScale, x + w.frame);
                // An index of m whole entries is row 0 from its second entry on.
                const int entryRight = w.right >> kFracBits;
                const int rowRight = entryRight == m ? 0 : entryRight;
                const int skip = entryRight == m ? 1 : 0;
                const int startRight = m_pRowStart[rowRight] + skip;
                const int numRight = m_pRowStart[rowRight + 1] - startRight - (rowRight == lastRow ? 1 : 0);
                const float right = rowWing<false>(m_pRowCoefficients + startRight, m_pRowDeltas + startRight, numRight,
                                                   static_cast<float>(w.right & kFracMask) * kFracScale, x + w.frame + 1);
                y[k] = (left + right) * fGain;
            }
            return;
        }
        for (int k = 0; k < iNumOfOutputs; ++k, t += dStep)
        {
            const Wings w = wingsAt(t, s);
            const float left = gatherWing<true>(m_pTable, w.left, s, endLeft, x + w.frame);
            const float right = gatherWing<false>(m_pTable, w.right, s, endRight, x + w.frame + 1);
            y[k] = (left + right) * fGain;
        }
        return;
    }
#endif
    for (int k = 0; k < iNumOfOutputs; ++k, t += dStep)
    {
        const Wings w = wingsAt(t, s);
        float left = 0.f;
        const float* xp = x + w.frame * iStride;
        for (int idx = w.left; idx < endLeft; idx += s, xp -= iStride)
            left += coefficient(m_pTable, idx) * *xp;
        float right = 0.f;
        xp = x + (w.frame + 1) * iStride;
        for (int idx = w.right; idx < endRight; idx += s, xp += iStride)
            right += coefficient(m_pTable, idx) * *xp;
        y[static_cast<int64_t>(k) * iStride] = (left + right) * fGain;
    }
}
