#include "LunvexFilterBank.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tervan
{
namespace
{
const bool s_bHasAvx2 = __builtin_cpu_supports("avx2");
} // namespace

LunvexFilterBank::LunvexFilterBank(const Eigen::SparseVector<float>* bands, int numBands)
{
    for (int first = 0; first < numBands; first += kBandsPerGroup)
    {
        Group group{};
        group.numBands = std::min(kBandsPerGroup, numBands - first);
        for (int g = 0; g < group.numBands; ++g)
            group.length = std::max(group.length, static_cast<int>(bands[first + g].nonZeros()));
        group.offset = static_cast<int>(m_Weights.size());
        m_Weights.resize(m_Weights.size() + static_cast<size_t>(group.length) * kBandsPerGroup, 0.f);
        for (int g = 0; g < group.numBands; ++g)
        {
            const Eigen::SparseVector<float>& band = bands[first + g];
            const int n = static_cast<int>(band.nonZeros());
            const int firstBin = n > 0 ? band.innerIndexPtr()[0] : 0;
            group.firstBins[static_cast<size_t>(g)] = firstBin;
            for (int j = 0; j < n; ++j)
            {
                if (band.innerIndexPtr()[j] != firstBin + j)
                    throw std::invalid_argument("filter band with gaps");
                m_Weights[static_cast<size_t>(group.offset + j * kBandsPerGroup + g)] = band.valuePtr()[j];
            }
        }
        for (int g = 0; g < kBandsPerGroup; ++g)
            m_iReach = std::max(m_iReach, group.firstBins[static_cast<size_t>(g)] + group.length);
        m_Groups.push_back(group);
    }
}

void LunvexFilterBank::apply(const float* magnitudes, float* out) const
{
    if (s_bHasAvx2)
        applyByEights(magnitudes, out);
    else
        applyByFours(magnitudes, out);
}

void LunvexFilterBank::applyByFours(const float* magnitudes, float* out) const
{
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
        for (int j = 0; j < group.length; ++j, weight += kBandsPerGroup)
        {
            Lanes wLow, wHigh;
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
    typedef float Lanes __attribute__((vector_size(8 * sizeof(float))));
    int band = 0;
    for (const Group& group : m_Groups)
    {
        const float* r[kBandsPerGroup];
        for (int g = 0; g < kBandsPerGroup; ++g)
            r[g] = magnitudes + group.firstBins[static_cast<size_t>(g)];
        Lanes sums = {};
        const float* weight = m_Weights.data() + group.offset;
        for (int j = 0; j < group.length; ++j, weight += kBandsPerGroup)
        {
            Lanes w;
            std::memcpy(&w, weight, sizeof(w));
            const Lanes m = {r[0][j], r[1][j], r[2][j], r[3][j], r[4][j], r[5][j], r[6][j], r[7][j]};
            sums += w * m;
        }
        for (int g = 0; g < group.numBands; ++g)
            out[band++] = sums[g];
    }
}
} // namespace tervan
