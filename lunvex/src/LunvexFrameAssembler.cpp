/*
 * Builds whole feature frames one at a time, keeping the log bands of the last m_iHistory frames
 * in a ring, so that each resolution's differences can look back over its own distance.
 */
#include "LunvexFrameAssembler.h"

#include <algorithm>
#include <cstring>

namespace tervan
{
LunvexFrameAssembler::LunvexFrameAssembler(const std::array<int, kNumResolutions>& numBands,
                                           const std::array<int, kNumResolutions>& diffDistances)
    : m_NumBands(numBands), m_DiffDistances(diffDistances),
      m_LogOffsets(LunvexFeatureStore::logBandOffsets(numBands, diffDistances))
{
    // The ring must hold the farthest look-back: distances {1, 2, 4} keep 4 frames.
    for (int d : diffDistances)
        m_iHistory = std::max(m_iHistory, static_cast<std::size_t>(d));
    m_History.resize(m_iHistory * LunvexFeatureStore::kNumLogBands);
}

void LunvexFrameAssembler::nextFrame(const float* logBands, float* out)
{
    const std::size_t t = m_iNumFrames;
    for (int r = 0; r < kNumResolutions; ++r)
    {
        const int n = m_NumBands[r];
        const std::size_t d = static_cast<std::size_t>(m_DiffDistances[r]);
        const float* now = logBands + m_LogOffsets[r];
        std::memcpy(out, now, static_cast<std::size_t>(n) * sizeof(float));
        if (t < d)
            std::fill(out + n, out + 2 * n, 0.f);
        else
        {
            const float* before = m_History.data() + ((t - d) % m_iHistory) * LunvexFeatureStore::kNumLogBands + m_LogOffsets[r];
            LunvexFeatureStore::positiveDifferences(now, before, n, out + n);
        }
        out += 2 * n;
    }
    // Stored only after the differences: with d equal to m_iHistory, frame t - d shares slot t %
    // m_iHistory, so with 4 frames kept, frame 6 reads frame 2 from slot 2 before overwriting it.
    std::memcpy(m_History.data() + (t % m_iHistory) * LunvexFeatureStore::kNumLogBands, logBands,
                LunvexFeatureStore::kNumLogBands * sizeof(float));
    ++m_iNumFrames;
}
} // namespace tervan
