#include "StructuredTransitions.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <stdexcept>

#include <immintrin.h>

#include "CpuFeatures.h"
#include "MagnitudeSum.h"
#include "SubnormalMode.h"

namespace tervan
{
namespace
{
// Destinations per kernel block: up to four independent chains of eight lanes (one AVX register,
// two SSE ones), enough to hide the latency of the running maximum. A group is padded to whole
// chains only: its last block may hold two chains or one. With AVX-512, the chains of a block go
// sixteen lanes to a register: the same values lane by lane, in fewer operations.
constexpr int kLanes = 8;
constexpr int kWidestLanes = 16;
constexpr int kChains = 4;
constexpr int kBlock = kLanes * kChains;
typedef float Lanes __attribute__((vector_size(kLanes * sizeof(float))));
typedef int IndexLanes __attribute__((vector_size(kLanes * sizeof(int))));
typedef uint8_t IndexBytes __attribute__((vector_size(kLanes * sizeof(int))));

// Registers of a width, values and indices.
template <int width>
struct Register;
template <>
struct Register<kLanes>
{
    typedef Lanes Values;
    typedef IndexLanes Indices;
};
template <>
struct Register<kWidestLanes>
{
    typedef float Values __attribute__((vector_size(kWidestLanes * sizeof(float))));
    typedef int Indices __attribute__((vector_size(kWidestLanes * sizeof(int))));
};

// out[0 .. kLanes) = the low byte of each lane (x86 keeps it first): one byte shuffle, where a
// conversion would take the lanes out one by one.
__attribute__((always_inline)) inline void storeLowBytes(uint8_t* out, const IndexLanes& v)
{
    static_assert(kLanes == 8, "the mask picks eight lanes");
    const IndexBytes& all = reinterpret_cast<const IndexBytes&>(v);
#if defined(__clang__)
    // Clang spells the byte shuffle with constant indices only.
    typedef uint8_t LowBytes __attribute__((vector_size(kLanes)));
    const LowBytes bytes = __builtin_shufflevector(all, all, 0, 4, 8, 12, 16, 20, 24, 28);
#else
    const IndexBytes bytes = __builtin_shuffle(all, IndexBytes{0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28,
                                                               0, 4, 8, 12, 16, 20, 24, 28, 0, 4, 8, 12, 16, 20, 24, 28});
#endif
    std::memcpy(out, &bytes, kLanes);
}

// The same for sixteen lanes, a conversion (AVX-512 truncates the lanes to bytes in one
// instruction).
__attribute__((always_inline)) inline void storeLowBytes(uint8_t* out, const Register<kWidestLanes>::Indices& v)
{
    typedef uint8_t LowBytes __attribute__((vector_size(kWidestLanes)));
    const LowBytes bytes = __builtin_convertvector(v, LowBytes);
    std::memcpy(out, &bytes, sizeof(bytes));
}

// A state tells its predecessors apart by a byte.
constexpr int kMostPredecessors = 256;

// m = max(m, g w[0 .. width)) lane by lane, and winner = k where g w[k] takes the lead: on a
// strictly larger value for the first of equal maxima, on a larger or equal one for the last
// (the vectors stay in the caller: no vector crosses a call, whatever the instruction set).
template <bool bFirstOfEqual, typename Values, typename Indices>
__attribute__((always_inline)) inline void takeLarger(Values& m, Indices& winner, const Indices& k, float g,
                                                      const float* w)
{
    Values v;
    std::memcpy(&v, w, sizeof(v));
    v = g * v;
    const Indices bLeads = bFirstOfEqual ? v > m : v >= m;
    winner = bLeads ? k : winner;
    m = v > m ? v : m;
}

// The vector library's maximum search starts below every score it can meet; the strict rule
// starts from 0 (nothing below it replaces it).
constexpr float kLastOfEqualStart = -1e37f;
constexpr float kFirstOfEqualStart = 0.f;

float startOf(StructuredTransitions::TieRule rule)
{
    return rule == StructuredTransitions::TieRule::kFirstOfEqual ? kFirstOfEqualStart : kLastOfEqualStart;
}

bool isPositiveZeroWhenFlushed(float w)
{
    uint32_t bits;
    std::memcpy(&bits, &w, sizeof(bits));
    return bits < 0x00800000u;
}

bool samePredecessors(const MeterTransitionModel& transitions, int a, int b)
{
    const int* offsets = transitions.offsets();
    const int n = offsets[a + 1] - offsets[a];
    if (offsets[b + 1] - offsets[b] != n)
        return false;
    const int* p = transitions.previousStates();
    return std::equal(p + offsets[a], p + offsets[a] + n, p + offsets[b]);
}

// best[c kLanes + l] = o max(start, max over k of gathered[k] * w[(k numChains + c) kLanes + l])
// for the chains c < numChains, and the byte winners[...] the k that gave the maximum (0 while
// nothing beats the start), in registers of width lanes (whole chains or two of them). The
// maximum's value does not depend on the tie rule, only the winner does. k runs over every
// predecessor, or with bMarked over those of the runs given whose bits are set in marked (bit k %
// 64 of word k / 64), ascending.
//
// Those may leave out predecessors whose weights read as 0 or whose gathered values are 0: with
// every gathered value finite and of clear sign, each product left out is +0. The strict rule
// (from 0) takes none of them, and a maximum above 0 neither changes nor ties; but where the
// maximum is not above 0, the last-of-equal rule ends at +0 with the last predecessor.
template <int numChains, int width, bool bFirstOfEqual, bool bMarked, typename Run>
__attribute__((always_inline)) inline void maximaOfBlock(const float* gathered, const float* w, int numPredecessors,
                                                         const uint64_t* marked, const Run* runs, int numRuns,
                                                         float start, float o, float* best, uint8_t* winners)
{
    typedef typename Register<width>::Values Values;
    typedef typename Register<width>::Indices Indices;
    constexpr int stride = numChains * kLanes;
    static_assert(stride % width == 0, "whole registers per row");
    constexpr int numRegisters = stride / width;
    Values m[numRegisters];
    Indices winner[numRegisters];
#pragma GCC unroll 4
    for (int c = 0; c < numRegisters; ++c)
    {
        m[c] = Values{} + start;
        winner[c] = Indices{};
    }
    if (bMarked)
    {
        for (const Run* run = runs; run != runs + numRuns; ++run)
        {
            for (int word = run->begin / 64; word <= (run->end - 1) / 64; ++word)
            {
                const int base = word * 64;
                uint64_t bits = marked[word];
                if (run->begin > base)
                    bits &= ~uint64_t(0) << (run->begin - base);
                if (run->end - base < 64)
                    bits &= (uint64_t(1) << (run->end - base)) - 1;
                for (; bits != 0; bits &= bits - 1)
                {
                    const int k = base + __builtin_ctzll(bits);
                    const float gk = gathered[k];
                    const Indices kk = Indices{} + k;
                    const float* wk = w + static_cast<ptrdiff_t>(k) * stride;
#pragma GCC unroll 4
                    for (int c = 0; c < numRegisters; ++c)
                        takeLarger<bFirstOfEqual>(m[c], winner[c], kk, gk, wk + c * width);
                }
            }
        }
        if (!bFirstOfEqual)
        {
            const Indices none = Indices{} + (numPredecessors - 1);
#pragma GCC unroll 4
            for (int c = 0; c < numRegisters; ++c)
            {
                const Indices bAbove = m[c] > 0.f;
                winner[c] = bAbove ? winner[c] : none;
                m[c] = bAbove ? m[c] : Values{};
            }
        }
    }
    else
    {
        Indices k = {};
        const Indices one = Indices{} + 1;
        const float* wk = w;
#pragma GCC unroll 2
        for (const float *g = gathered, *end = gathered + numPredecessors; g != end; ++g, wk += stride, k += one)
        {
            const float gk = *g;
#pragma GCC unroll 4
            for (int c = 0; c < numRegisters; ++c)
                takeLarger<bFirstOfEqual>(m[c], winner[c], k, gk, wk + c * width);
        }
    }
#pragma GCC unroll 4
    for (int c = 0; c < numRegisters; ++c)
    {
        const Values scored = m[c] * o;
        std::memcpy(best + c * width, &scored, sizeof(scored));
        storeLowBytes(winners + c * width, winner[c]);
    }
}

// The blocks of one group (whole blocks of four chains, then one of two, then one of one), over
// every predecessor or, with bMarked, over the marked ones within their runs; blocks of two
// chains or more in registers of widest lanes (8 or 16).
template <int widest, bool bFirstOfEqual, bool bMarked, typename Block, typename Run>
__attribute__((always_inline)) inline void weightedMaxima(const float* gathered, const float* weights, int numPredecessors,
                                                          const Block* blocks, int numBlocks,
                                                          const Run* runs, const uint64_t* marked, float start, float o,
                                                          float* best, uint8_t* winners)
{
    for (const Block* b = blocks; b != blocks + numBlocks; ++b)
    {
        const Run* r = runs + b->firstRun;
        const int n = b->numRuns;
        const int j = b->offset;
        const float* w = weights + static_cast<ptrdiff_t>(j) * numPredecessors;
        if (b->numChains == kChains)
            maximaOfBlock<kChains, widest, bFirstOfEqual, bMarked>(gathered, w, numPredecessors, marked, r, n, start, o,
                                                                   best + j, winners + j);
        else if (b->numChains == 2)
            maximaOfBlock<2, widest, bFirstOfEqual, bMarked>(gathered, w, numPredecessors, marked, r, n, start, o,
                                                             best + j, winners + j);
        else
            maximaOfBlock<1, kLanes, bFirstOfEqual, bMarked>(gathered, w, numPredecessors, marked, r, n, start, o,
                                                             best + j, winners + j);
    }
}

// gathered[i] = prev[predecessors[i]] * scale for i < n, eight at a time (both arrays hold whole
// registers past n, the indices there valid ones).
__attribute__((always_inline, target("avx2"))) inline void gatherAvx2(const float* prev, const int* predecessors,
                                                                     int n, float scale, float* gathered)
{
    const __m256 scales = _mm256_set1_ps(scale);
    for (int i = 0; i < n; i += kLanes)
    {
        const __m256i indices = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(predecessors + i));
        _mm256_storeu_ps(gathered + i, _mm256_mul_ps(_mm256_i32gather_ps(prev, indices, 4), scales));
    }
}

// marked = one bit per k < n, set where gathered[k] != 0 (or NaN), 64 to a word.
__attribute__((always_inline)) inline void markScored(const float* gathered, int n, uint64_t* marked)
{
    for (int word = 0; word < (n + 63) / 64; ++word)
        marked[word] = 0;
    for (int k = 0; k < n; ++k)
        marked[k / 64] |= static_cast<uint64_t>(gathered[k] != 0.f) << (k % 64);
}

// The same, eight comparisons at a time; gathered holds whole registers past n (the bits beyond
// are dropped).
__attribute__((always_inline, target("avx2"))) inline void markScoredAvx2(const float* gathered, int n,
                                                                         uint64_t* marked)
{
    for (int word = 0; word < (n + 63) / 64; ++word)
        marked[word] = 0;
    for (int k = 0; k < n; k += kLanes)
    {
        const __m256 v = _mm256_loadu_ps(gathered + k);
        const int mask = _mm256_movemask_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_NEQ_UQ));
        marked[k / 64] |= static_cast<uint64_t>(static_cast<unsigned>(mask)) << (k % 64);
    }
    if (n % 64 != 0)
        marked[n / 64] &= (uint64_t(1) << (n % 64)) - 1;
}

// The gather and the marks of AVX-512, sixteen at a time (the arrays hold whole registers past n).
__attribute__((always_inline, target("avx512f"))) inline void gatherAvx512(const float* prev, const int* predecessors,
                                                                          int n, float scale, float* gathered)
{
    const __m512 scales = _mm512_set1_ps(scale);
    for (int i = 0; i < n; i += kWidestLanes)
    {
        const __m512i indices = _mm512_loadu_si512(predecessors + i);
        // The masked form: GCC 12's plain one reads an uninitialised register (and warns).
        const __m512 values = _mm512_mask_i32gather_ps(_mm512_setzero_ps(), 0xffff, indices, prev, 4);
        _mm512_storeu_ps(gathered + i, _mm512_mul_ps(values, scales));
    }
}

__attribute__((always_inline, target("avx512f"))) inline void markScoredAvx512(const float* gathered, int n,
                                                                              uint64_t* marked)
{
    static_assert(64 % kWidestLanes == 0, "a register's marks within one word");
    for (int word = 0; word < (n + 63) / 64; ++word)
        marked[word] = 0;
    for (int k = 0; k < n; k += kWidestLanes)
    {
        const __mmask16 mask = _mm512_cmp_ps_mask(_mm512_loadu_ps(gathered + k), _mm512_setzero_ps(), _CMP_NEQ_UQ);
        marked[k / 64] |= static_cast<uint64_t>(mask) << (k % 64);
    }
    if (n % 64 != 0)
        marked[n / 64] &= (uint64_t(1) << (n % 64)) - 1;
}

// to[i] = (from[i] * scale) * o. The scale normalises the previous frame as it is read: (p *
// scale) rounds exactly as a separate normalising pass would, and the pass is saved. Whole
// registers, then the rest one by one.
__attribute__((always_inline)) inline void scaledProduct(const float* from, float scale, float o, float* to, int n)
{
    int i = 0;
    for (; i + kLanes <= n; i += kLanes)
    {
        Lanes p;
        std::memcpy(&p, from + i, sizeof(p));
        p = (p * scale) * o;
        std::memcpy(to + i, &p, sizeof(p));
    }
    for (; i < n; ++i)
        to[i] = (from[i] * scale) * o;
}

// cur[j] = (prev[j - 1] * scale) * o for begin <= j < end.
__attribute__((always_inline)) inline void shiftedProduct(const float* prev, float scale, float* cur, float o, int begin,
                                                          int end)
{
    scaledProduct(prev + begin - 1, scale, o, cur + begin, end - begin);
}

// The same over one whole chunk of the normalisation's sum, two registers at a time.
__attribute__((always_inline)) inline void shiftedProductOfChunk(const float* prev, float scale, float* cur, float o)
{
    static_assert(magnitudes::kChunk % (2 * kLanes) == 0, "whole pairs of registers per chunk");
#pragma GCC unroll 8
    for (int j = 0; j < magnitudes::kChunk; j += 2 * kLanes)
    {
        Lanes p, q;
        std::memcpy(&p, prev + j - 1, sizeof(p));
        std::memcpy(&q, prev + j - 1 + kLanes, sizeof(q));
        p = (p * scale) * o;
        q = (q * scale) * o;
        std::memcpy(cur + j, &p, sizeof(p));
        std::memcpy(cur + j + kLanes, &q, sizeof(q));
    }
}

__attribute__((always_inline)) inline double sumOfMagnitudes(const float* v, int n)
{
    magnitudes::WideLanes total = {};
    int i = 0;
    for (; i + magnitudes::kChunk <= n; i += magnitudes::kChunk)
        magnitudes::addChunk(total, v + i);
    return magnitudes::finish(total, v + i, n - i);
}

// The frame's whole chunks of the normalisation's sum from the first one on, i at its start and e
// at its first exception (both left after the last chunk): the shifted products, the states after
// a beat put in, and each chunk added to total once the next one is written (the same order).
// The states after a beat are stored one by one: a wide load of the sum that met one of them
// still on its way to the cache would wait for it, and the lag lets it arrive.
template <bool bClearSigns>
__attribute__((always_inline)) inline void shiftedChunks(const float* prev, float scale, float* cur, float o,
                                                         int nonBeatsStart, int numStates, const int* exceptionsBefore,
                                                         const int* exceptionStates, const float* exceptionValues,
                                                         magnitudes::WideLanes& total, int& e, int& i)
{
    int c = 0;
    for (; i + magnitudes::kChunk <= numStates; i += magnitudes::kChunk, ++c)
    {
        if (i >= nonBeatsStart)
            shiftedProductOfChunk(prev + i, scale, cur + i, o);
        else if (i + magnitudes::kChunk > nonBeatsStart)
            shiftedProduct(prev, scale, cur, o, nonBeatsStart, i + magnitudes::kChunk);
        for (const int eEnd = exceptionsBefore[c]; e < eEnd; ++e)
            cur[exceptionStates[e]] = exceptionValues[e];
        if (c > 0)
            magnitudes::addChunk<bClearSigns>(total, cur + i - magnitudes::kChunk);
    }
    if (c > 0)
        magnitudes::addChunk<bClearSigns>(total, cur + i - magnitudes::kChunk);
}

} // namespace

bool StructuredTransitions::isFiniteNonNegative(const float* v, size_t n)
{
    // Below the bits of +infinity: the sign is clear and the value a number.
    uint32_t worst = 0;
    for (size_t i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, v + i, sizeof(bits));
        worst = std::max(worst, bits);
    }
    return worst < 0x7f800000u;
}

bool StructuredTransitions::appliesTo(const MeterTransitionModel& transitions)
{
    const LunvexStateSpace& space = transitions.stateSpace();
    if (!space.isSortedForEfficiency())
        return false;
    const int iNonBeatsStart = space.getNonBeatsStartIdx();
    // The shifted product reads the state before the first non-beat state.
    if (iNonBeatsStart == 0 && space.numStates() > 0)
        return false;
    const int* offsets = transitions.offsets();
    const int iNumStates = space.numStates();
    for (int j = 0; j < iNonBeatsStart; ++j)
    {
        const int n = offsets[j + 1] - offsets[j];
        if (n < 2 || n > kMostPredecessors)
            return false;
    }
    bool bSingle = true;
    for (int j = iNonBeatsStart; j < iNumStates; ++j)
        bSingle &= offsets[j + 1] - offsets[j] == 1;
    return bSingle;
}

StructuredTransitions::StructuredTransitions(const MeterTransitionModel& transitions)
    : m_Transitions(transitions), m_iNumStates(transitions.getNumStates()), m_iNonBeatsStart(0)
{
    if (!appliesTo(transitions))
        throw std::invalid_argument("state space without the block structure");
    m_iNonBeatsStart = transitions.stateSpace().getNonBeatsStartIdx();

    const int* offsets = transitions.offsets();
    const int* previous = transitions.previousStates();
    const float* probabilities = transitions.probabilities();

    // Runs of consecutive gather states with equal predecessor lists, all downbeats or all beats
    // (so that all read one observation class).
    const LunvexStateSpace& space = transitions.stateSpace();
    const auto sameKind = [&space](int a, int b) { return space.state(a).isDownbeat() == space.state(b).isDownbeat(); };
    m_GroupOf.reallocate(m_iNonBeatsStart);
    int iTotalPredecessors = 0;
    int iTotalWeights = 0;
    int iTotalPointerBytes = 0;
    int iLargestGroup = 0;
    for (int j = 0; j < m_iNonBeatsStart;)
    {
        int end = j + 1;
        while (end < m_iNonBeatsStart && samePredecessors(transitions, j, end) && sameKind(j, end))
            ++end;
        const int iPadded = (end - j + kLanes - 1) / kLanes * kLanes;
        const int n = offsets[j + 1] - offsets[j];
        const Group g{j, end - j, iPadded, n, iTotalPredecessors, iTotalWeights, iTotalPointerBytes, 0, 0, 0};
        for (int s = j; s < end; ++s)
            m_GroupOf[s] = static_cast<int>(m_Groups.size());
        m_Groups.push_back(g);
        iTotalPredecessors += g.numPredecessors;
        iTotalWeights += g.numPredecessors * g.paddedStates;
        iTotalPointerBytes += g.paddedStates;
        iLargestGroup = std::max(iLargestGroup, g.paddedStates);
        j = end;
    }

    m_iPointerBytes = iTotalPointerBytes;
    m_iNumGathered = iTotalPredecessors;
    m_GroupPredecessors.reallocate(iTotalPredecessors + kWidestLanes);  // whole registers, the rest 0
    m_Weights.reallocate(iTotalWeights);
    for (Group& g : m_Groups)
    {
        std::copy(previous + offsets[g.firstState], previous + offsets[g.firstState] + g.numPredecessors,
                  m_GroupPredecessors.data() + g.predecessorOffset);
        g.firstBlock = static_cast<int>(m_Blocks.size());
        for (int j = 0; j < g.paddedStates;)
        {
            const int iChains = j + kBlock <= g.paddedStates ? kChains : (j + 2 * kLanes <= g.paddedStates ? 2 : 1);
            Block b{j, iChains, static_cast<int>(m_Runs.size()), 0};
            // The block's weights by predecessor, a row of its lanes each; padding stays 0.
            float* w = m_Weights.data() + g.weightOffset + j * g.numPredecessors;
            const int iLanes = iChains * kLanes;
            for (int k = 0; k < g.numPredecessors; ++k)
                for (int l = 0; l < iLanes && j + l < g.numStates; ++l)
                    w[k * iLanes + l] = probabilities[offsets[g.firstState + j + l] + k];
            // +0 and the positive subnormals read as +0.
            const auto counts = [&](int k) {
                for (int l = 0; l < iLanes; ++l)
                    if (!isPositiveZeroWhenFlushed(w[k * iLanes + l]))
                        return true;
                return false;
            };
            for (int k = 0; k < g.numPredecessors;)
            {
                if (!counts(k))
                {
                    ++k;
                    continue;
                }
                int end = k + 1;
                while (end < g.numPredecessors && counts(end))
                    ++end;
                m_Runs.push_back(Run{k, end});
                ++b.numRuns;
                k = end;
            }
            m_Blocks.push_back(b);
            j += iChains * kLanes;
        }
        g.numBlocks = static_cast<int>(m_Blocks.size()) - g.firstBlock;
    }
    m_bWeightsFiniteNonNegative = isFiniteNonNegative(m_Weights.data(), static_cast<size_t>(m_Weights.size()));

    int iNumExceptions = 0;
    for (int j = m_iNonBeatsStart; j < m_iNumStates; ++j)
        if (previous[offsets[j]] != j - 1)
            ++iNumExceptions;
    m_ExceptionStates.reallocate(iNumExceptions);
    m_ExceptionPredecessors.reallocate(iNumExceptions);
    for (int j = m_iNonBeatsStart, e = 0; j < m_iNumStates; ++j)
        if (previous[offsets[j]] != j - 1)
        {
            m_ExceptionStates[e] = j;
            m_ExceptionPredecessors[e] = previous[offsets[j]];
            ++e;
        }
    m_ExceptionValues.reallocate(iNumExceptions);
    for (int e = 0; e < iNumExceptions; ++e)
    {
        const int first = m_ExceptionPredecessors[e];
        if (m_ExceptionRuns.empty() || m_ExceptionRuns.back().firstPredecessor + m_ExceptionRuns.back().numExceptions != first)
            m_ExceptionRuns.push_back(ExceptionRun{e, 0, first});
        ++m_ExceptionRuns.back().numExceptions;
    }
    const int iNumChunks = (m_iNumStates + magnitudes::kChunk - 1) / magnitudes::kChunk;
    m_ExceptionsBefore.reallocate(iNumChunks);
    for (int c = 0, e = 0; c < iNumChunks; ++c)
    {
        while (e < iNumExceptions && m_ExceptionStates[e] < (c + 1) * magnitudes::kChunk)
            ++e;
        m_ExceptionsBefore[c] = e;
    }

    m_Gathered.reallocate(iTotalPredecessors + kWidestLanes);  // the last group read in whole registers
    m_Best.reallocate(iLargestGroup);
    int iMarkedWords = 0;
    for (Group& g : m_Groups)
    {
        g.markedOffset = iMarkedWords;
        iMarkedWords += (g.numPredecessors + 63) / 64;
    }
    m_Marked.reallocate(iMarkedWords);
}

StructuredTransitions::Level StructuredTransitions::best()
{
    return cpuHasAvx512() ? Level::kAvx512 : (cpuHasAvx2() ? Level::kAvx2 : Level::kBaseline);
}

void StructuredTransitions::advance(const float* prev, float scale, float* cur, const float* obs, const int* classes,
                                    uint8_t* pointers, TieRule rule, double* pSum, bool bFiniteNonNegative, Level level)
{
    const bool bClearSigns = bFiniteNonNegative && m_bWeightsFiniteNonNegative;
    const bool bNormalWeightsOnly = bClearSigns && SubnormalMode::readsSubnormalsAsZero();
    if (level == Level::kAvx512)
        advanceAvx512(prev, scale, cur, obs, classes, pointers, rule, pSum, bClearSigns, bNormalWeightsOnly);
    else if (level == Level::kAvx2)
        advanceAvx2(prev, scale, cur, obs, classes, pointers, rule, pSum, bClearSigns, bNormalWeightsOnly);
    else
        advancePortable(prev, scale, cur, obs, classes, pointers, rule, pSum, bClearSigns, bNormalWeightsOnly);
}

inline void StructuredTransitions::gather(const float* prev, float scale)
{
    const int* predecessors = m_GroupPredecessors.data();
    float* gathered = m_Gathered.data();
    for (int i = 0; i < m_iNumGathered; ++i)
        gathered[i] = prev[predecessors[i]] * scale;
}

void StructuredTransitions::advanceAvx2(const float* prev, float scale, float* cur, const float* obs, const int* classes,
                                        uint8_t* pointers, TieRule rule, double* pSum, bool bClearSigns,
                                        bool bNormalWeightsOnly)
{
    gatherAvx2(prev, m_GroupPredecessors.data(), m_iNumGathered, scale, m_Gathered.data());
    if (bNormalWeightsOnly)
        for (const Group& g : m_Groups)
            markScoredAvx2(m_Gathered.data() + g.predecessorOffset, g.numPredecessors, m_Marked.data() + g.markedOffset);
    advanceBody<kLanes>(prev, scale, cur, obs, classes, pointers, rule, pSum, bClearSigns, bNormalWeightsOnly);
}

void StructuredTransitions::advanceAvx512(const float* prev, float scale, float* cur, const float* obs,
                                          const int* classes, uint8_t* pointers, TieRule rule, double* pSum,
                                          bool bClearSigns, bool bNormalWeightsOnly)
{
    gatherAvx512(prev, m_GroupPredecessors.data(), m_iNumGathered, scale, m_Gathered.data());
    if (bNormalWeightsOnly)
        for (const Group& g : m_Groups)
            markScoredAvx512(m_Gathered.data() + g.predecessorOffset, g.numPredecessors,
                             m_Marked.data() + g.markedOffset);
    advanceBody<kWidestLanes>(prev, scale, cur, obs, classes, pointers, rule, pSum, bClearSigns, bNormalWeightsOnly);
}

void StructuredTransitions::advancePortable(const float* prev, float scale, float* cur, const float* obs,
                                            const int* classes, uint8_t* pointers, TieRule rule, double* pSum,
                                            bool bClearSigns, bool bNormalWeightsOnly)
{
    gather(prev, scale);
    if (bNormalWeightsOnly)
        for (const Group& g : m_Groups)
            markScored(m_Gathered.data() + g.predecessorOffset, g.numPredecessors, m_Marked.data() + g.markedOffset);
    advanceBody<kLanes>(prev, scale, cur, obs, classes, pointers, rule, pSum, bClearSigns, bNormalWeightsOnly);
}

template <int widest>
inline void StructuredTransitions::advanceBody(const float* prev, float scale, float* cur, const float* obs,
                                               const int* classes, uint8_t* pointers, TieRule rule, double* pSum,
                                               bool bClearSigns, bool bNormalWeightsOnly)
{
    const float* gathered = m_Gathered.data();
    const float start = startOf(rule);
    float* best = m_Best.data();
    const Run* runs = m_Runs.data();
    for (const Group& g : m_Groups)
    {
        const float* weights = m_Weights.data() + g.weightOffset;
        const float o = obs[classes[g.firstState]];
        const Block* blocks = m_Blocks.data() + g.firstBlock;
        const float* groupGathered = gathered + g.predecessorOffset;
        uint8_t* winners = pointers + g.pointerByteOffset;
        // Where products left out are +0, each block visits only its runs' predecessors with a
        // score (marked): tempi far from the music's have none.
        const uint64_t* marked = m_Marked.data() + g.markedOffset;

        const bool bFirst = rule == TieRule::kFirstOfEqual;
        if (bFirst && bNormalWeightsOnly)
            weightedMaxima<widest, true, true>(groupGathered, weights, g.numPredecessors, blocks, g.numBlocks,
                                       runs, marked, start, o, best, winners);
        else if (bFirst)
            weightedMaxima<widest, true, false>(groupGathered, weights, g.numPredecessors, blocks,
                                        g.numBlocks, runs, marked, start, o, best, winners);
        else if (bNormalWeightsOnly)
            weightedMaxima<widest, false, true>(groupGathered, weights, g.numPredecessors, blocks,
                                        g.numBlocks, runs, marked, start, o, best, winners);
        else
            weightedMaxima<widest, false, false>(groupGathered, weights, g.numPredecessors, blocks,
                                         g.numBlocks, runs, marked, start, o, best, winners);
        std::memcpy(cur + g.firstState, best, sizeof(float) * static_cast<size_t>(g.numStates));
    }
    if (m_iNonBeatsStart == m_iNumStates)
    {
        if (pSum)
            *pSum = sumOfMagnitudes(cur, m_iNumStates);
        return;
    }

    // Every non-beat state reads the same class.
    const float o = obs[classes[m_iNonBeatsStart]];
    // The states right after a beat come from the beat: their values first, run by run of
    // consecutive beat states.
    const int* exceptionStates = m_ExceptionStates.data();
    float* exceptionValues = m_ExceptionValues.data();
    const int iNumExceptions = m_ExceptionValues.size();
    for (const ExceptionRun& run : m_ExceptionRuns)
        scaledProduct(prev + run.firstPredecessor, scale, o, exceptionValues + run.firstException, run.numExceptions);
    if (!pSum)
    {
        shiftedProduct(prev, scale, cur, o, m_iNonBeatsStart, m_iNumStates);
        for (int e = 0; e < iNumExceptions; ++e)
            cur[exceptionStates[e]] = exceptionValues[e];
        return;
    }

    // Chunk by chunk, each summed while it is still in cache; scores of clear sign need no mask.
    magnitudes::WideLanes total = {};
    int e = 0;
    int i = 0;
    if (bClearSigns)
        shiftedChunks<true>(prev, scale, cur, o, m_iNonBeatsStart, m_iNumStates, m_ExceptionsBefore.data(),
                            exceptionStates, exceptionValues, total, e, i);
    else
        shiftedChunks<false>(prev, scale, cur, o, m_iNonBeatsStart, m_iNumStates, m_ExceptionsBefore.data(),
                             exceptionStates, exceptionValues, total, e, i);
    if (i < m_iNumStates)
    {
        shiftedProduct(prev, scale, cur, o, std::max(i, m_iNonBeatsStart), m_iNumStates);
        for (; e < iNumExceptions; ++e)
            cur[exceptionStates[e]] = exceptionValues[e];
    }
    *pSum = magnitudes::finish(total, cur + i, m_iNumStates - i);
}

int StructuredTransitions::previousState(int state, const uint8_t* pointers) const
{
    if (state >= m_iNonBeatsStart)
        return m_Transitions.previousStates()[m_Transitions.offsets()[state]];
    const Group& g = m_Groups[static_cast<size_t>(m_GroupOf[state])];
    const int k = pointers[g.pointerByteOffset + state - g.firstState];
    return m_GroupPredecessors[g.predecessorOffset + k];
}
} // namespace tervan
