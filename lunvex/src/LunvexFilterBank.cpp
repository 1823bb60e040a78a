/*
 * Lays out sparse Eigen bands as a dense weight table per group of eight bands, entry-major, and
 * sums each band's products with a four-lane kernel (a compiler vector type) or an eight-lane AVX2
 * kernel, chosen per call by apply. The constructor fixes each group's first bins, padded length
 * and weight offset, and m_iReach, the bound on the magnitudes either kernel reads. Both kernels
 * keep one lane per band, add one product per entry in ascending entry order, and write the first
 * numBands lanes of every group to consecutive out values.
 */
#include "LunvexFilterBank.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "CpuFeatures.h"

namespace tervan
{
namespace
{
// Entries per transpose of the eight-lane kernel.
constexpr int kStep = 8;

// Steps [j, j + 8) of one group into its sums: lane g adds weight x magnitude of its own bin,
// one step after the other (a multiplication, then an addition: no fused rounding). The lanes'
// magnitudes are loaded eight entries at a time and transposed into eight steps of all lanes.
__attribute__((target("avx2"), always_inline)) inline __m256 addSteps(__m256 sums, const float* const* lanes, const float* weights,
                                                                       int j)
{
    // Row r_g holds lane g's magnitudes at entries j .. j + 7; the unpacks and shuffles transpose
    // these rows within each 128-bit half, and the permutes join halves so that each operand holds
    // one entry of all eight lanes.
    const __m256 r0 = _mm256_loadu_ps(lanes[0] + j), r1 = _mm256_loadu_ps(lanes[1] + j);
    const __m256 r2 = _mm256_loadu_ps(lanes[2] + j), r3 = _mm256_loadu_ps(lanes[3] + j);
    const __m256 r4 = _mm256_loadu_ps(lanes[4] + j), r5 = _mm256_loadu_ps(lanes[5] + j);
    const __m256 r6 = _mm256_loadu_ps(lanes[6] + j), r7 = _mm256_loadu_ps(lanes[7] + j);
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
    const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
    // u0 holds entries 0 and 4 of lanes 0-3 in its two halves, u1 entries 1 and 5, u2 entries 2
    // and 6, u3 entries 3 and 7; u4 to u7 do the same for lanes 4-7.
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xee);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xee);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xee);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xee);
    const float* w = weights + j * 8;
    // The weights of entry j + k of every lane lie at w + 8k, matching the entry-major table;
    // entries are added in the order j, j + 1, ..., j + 7, as in the four-lane kernel, and padding
    // adds products of weight 0.
    sums = _mm256_add_ps(sums, _mm256_mul_ps(_mm256_loadu_ps(w), _mm256_permute2f128_ps(u0, u4, 0x20)));
    sums = _mm256_add_ps(sums, _mm256_mul_ps(_mm256_loadu_ps(w + 8), _mm256_permute2f128_ps(u1, u5, 0x20)));
    sums = _mm256_add_ps(sums, _mm256_mul_ps(_mm256_loadu_ps(w + 16), _mm256_permute2f128_ps(u2, u6, 0x20)));
    sums = _mm256_add_ps(sums, _mm256_mul_ps(_mm256_loadu_ps(w + 24), _mm256_permute2f128_ps(u3, u7, 0x20)));
    sums = _mm256_add_ps(sums, _mm256_mul_ps(_mm256_loadu_ps(w + 32), _mm256_permute2f128_ps(u0, u4, 0x31)));
    sums = _mm256_add_ps(sums, _mm256_mul_ps(_mm256_loadu_ps(w + 40), _mm256_permute2f128_ps(u1, u5, 0x31)));
    sums = _mm256_add_ps(sums, _mm256_mul_ps(_mm256_loadu_ps(w + 48), _mm256_permute2f128_ps(u2, u6, 0x31)));
    sums = _mm256_add_ps(sums, _mm256_mul_ps(_mm256_loadu_ps(w + 56), _mm256_permute2f128_ps(u3, u7, 0x31)));
    return sums;
}
} // namespace

bool LunvexFilterBank::hasEightLanes() { return cpuHasAvx2(); }

LunvexFilterBank::LunvexFilterBank(const Eigen::SparseVector<float>* bands, int numBands)
{
    for (int first = 0; first < numBands; first += kBandsPerGroup)
    {
        // Group{} zeroes the first bins, so lanes without a band (in a last group of fewer than
        // eight) read from bin 0 with weight 0.
        Group group{};
        // Twenty bands, for example, make groups of 8, 8 and 4.
        group.numBands = std::min(kBandsPerGroup, numBands - first);
        for (int g = 0; g < group.numBands; ++g)
            group.length = std::max(group.length, static_cast<int>(bands[first + g].nonZeros()));
        // Rounded up to a multiple of kStep for the eight-lane kernel: length 13 gives 16, and
        // length 0 gives 0.
        group.paddedLength = (group.length + kStep - 1) / kStep * kStep;
        group.offset = static_cast<int>(m_Weights.size());
        // New weights start at 0, so padding entries and empty lanes add nothing to the sums.
        m_Weights.resize(m_Weights.size() + static_cast<size_t>(group.paddedLength) * kBandsPerGroup, 0.f);
        for (int g = 0; g < group.numBands; ++g)
        {
            const Eigen::SparseVector<float>& band = bands[first + g];
            const int n = static_cast<int>(band.nonZeros());
            // A band without entries keeps first bin 0 and only zero weights.
            const int firstBin = n > 0 ? band.innerIndexPtr()[0] : 0;
            group.firstBins[static_cast<size_t>(g)] = firstBin;
            for (int j = 0; j < n; ++j)
            {
                // Entry j must sit at bin firstBin + j, because the kernels read
                // magnitudes[firstBin + j]; bins {5, 6, 8} throw.
                if (band.innerIndexPtr()[j] != firstBin + j)
                    throw std::invalid_argument("filter band with gaps");
                // Entry j of lane g goes to offset + j x 8 + g, so one entry of all eight bands is
                // eight adjacent floats.
                m_Weights[static_cast<size_t>(group.offset + j * kBandsPerGroup + g)] = band.valuePtr()[j];
            }
        }
        // Every lane counts, empty ones too, because the eight-lane kernel reads paddedLength
        // magnitudes from each lane's first bin.
        for (int g = 0; g < kBandsPerGroup; ++g)
            m_iReach = std::max(m_iReach, group.firstBins[static_cast<size_t>(g)] + group.paddedLength);
        m_Groups.push_back(group);
    }
}

void LunvexFilterBank::apply(const float* magnitudes, float* out) const
{
    // The kernel is chosen on each call from the CPU check.
    apply(magnitudes, out, cpuHasAvx2() ? Lanes::kEight : Lanes::kFour);
}

void LunvexFilterBank::apply(const float* magnitudes, float* out, Lanes lanes) const
{
    if (lanes == Lanes::kEight)
        applyByEights(magnitudes, out);
    else
        applyByFours(magnitudes, out);
}

void LunvexFilterBank::applyByFours(const float* magnitudes, float* out) const
{
    // Splitting into two halves of four and the transpose in addSteps both assume exactly eight
    // bands per group.
    static_assert(kBandsPerGroup == 8, "the kernels name eight lanes");
    typedef float Lanes __attribute__((vector_size(4 * sizeof(float))));
    int band = 0;
    for (const Group& group : m_Groups)
    {
        const float* r[kBandsPerGroup];
        for (int g = 0; g < kBandsPerGroup; ++g)
            r[g] = magnitudes + group.firstBins[static_cast<size_t>(g)];
        Lanes low = {}, high = {};
        const float* weight = m_Weights.data() + group.offset;
        // Only group.length entries are read here; the padding serves the eight-lane kernel.
        for (int j = 0; j < group.length; ++j, weight += kBandsPerGroup)
        {
            Lanes wLow, wHigh;
            // memcpy loads the weights without requiring the alignment of the vector type.
            std::memcpy(&wLow, weight, sizeof(wLow));
            std::memcpy(&wHigh, weight + 4, sizeof(wHigh));
            const Lanes mLow = {r[0][j], r[1][j], r[2][j], r[3][j]};
            const Lanes mHigh = {r[4][j], r[5][j], r[6][j], r[7][j]};
            low += wLow * mLow;
            high += wHigh * mHigh;
        }
        for (int g = 0; g < group.numBands; ++g)
            out[band++] = g < 4 ? low[g] : high[g - 4];
    }
}

void LunvexFilterBank::applyByEights(const float* magnitudes, float* out) const
{
    const auto lanesOf = [magnitudes](const Group& group, const float** lanes) {
        for (int g = 0; g < kBandsPerGroup; ++g)
            lanes[g] = magnitudes + group.firstBins[static_cast<size_t>(g)];
    };
    const auto store = [&out](const Group& group, const float* values) {
        // out advances by each group's band count, so twenty bands fill out in steps of 8, 8 and
        // 4.
        std::copy(values, values + group.numBands, out);
        out += group.numBands;
    };
    // _mm256_store_ps needs a 32-byte aligned target.
    alignas(32) float values[kBandsPerGroup];
    size_t i = 0;
    // Two groups side by side while both have entries; the longer one goes on alone.
    for (; i + 1 < m_Groups.size(); i += 2)
    {
        const Group& a = m_Groups[i];
        const Group& b = m_Groups[i + 1];
        const float* lanesA[kBandsPerGroup];
        const float* lanesB[kBandsPerGroup];
        lanesOf(a, lanesA);
        lanesOf(b, lanesB);
        const float* weightsA = m_Weights.data() + a.offset;
        const float* weightsB = m_Weights.data() + b.offset;
        __m256 sumsA = _mm256_setzero_ps(), sumsB = _mm256_setzero_ps();
        // While both groups have entries their chains alternate, keeping two independent addition
        // chains in flight; afterwards the longer group goes on alone, and the loop for the other
        // one does nothing.
        const int both = std::min(a.paddedLength, b.paddedLength);
        int j = 0;
        for (; j < both; j += kStep)
        {
            sumsA = addSteps(sumsA, lanesA, weightsA, j);
            sumsB = addSteps(sumsB, lanesB, weightsB, j);
        }
        for (int k = j; k < a.paddedLength; k += kStep)
            sumsA = addSteps(sumsA, lanesA, weightsA, k);
        for (int k = j; k < b.paddedLength; k += kStep)
            sumsB = addSteps(sumsB, lanesB, weightsB, k);
        _mm256_store_ps(values, sumsA);
        store(a, values);
        _mm256_store_ps(values, sumsB);
        store(b, values);
    }
    // With an odd number of groups, the last group runs alone.
    if (i < m_Groups.size())
    {
        const Group& a = m_Groups[i];
        const float* lanesA[kBandsPerGroup];
        lanesOf(a, lanesA);
        __m256 sums = _mm256_setzero_ps();
        for (int j = 0; j < a.paddedLength; j += kStep)
            sums = addSteps(sums, lanesA, m_Weights.data() + a.offset, j);
        _mm256_store_ps(values, sums);
        store(a, values);
    }
}
} // namespace tervan
