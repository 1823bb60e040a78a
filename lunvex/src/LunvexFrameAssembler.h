#pragma once
// LunvexFrameAssembler: whole feature frames as the network takes them (per resolution the log
// band values, then their positive differences to an earlier frame) from the log bands of
// consecutive frames, holding only the few frames the differences reach back to. The values
// equal those LunvexFeatureStore gives for the same frames.

#include <array>
#include <cstddef>
#include <vector>

#include "LunvexFeatureStore.h"

namespace tervan
{
class LunvexFrameAssembler
{
public:
    static constexpr int kNumResolutions = LunvexFeatureStore::kNumResolutions;

    /// Bands of each resolution (summing to kNumLogBands) and the distance in frames of its
    /// differences (>= 1).
    LunvexFrameAssembler(const std::array<int, kNumResolutions>& numBands, const std::array<int, kNumResolutions>& diffDistances);

    /// The whole frame (kNumFeatures values) of the next frame, whose log bands (kNumLogBands:
    /// resolution 0, then 1, then 2) are given.
    void nextFrame(const float* logBands, float* out);
    /// Frames assembled since construction or clear.
    std::size_t numFrames() const { return m_iNumFrames; }
    /// The next frame is frame 0 again (all its differences 0).
    void clear() { m_iNumFrames = 0; }

private:
    std::array<int, kNumResolutions> m_NumBands;
    std::array<int, kNumResolutions> m_DiffDistances;
    std::array<int, kNumResolutions> m_LogOffsets;
    std::size_t m_iHistory = 1;      // frames kept: the largest distance
    std::vector<float> m_History;    // log bands of the last m_iHistory frames, frame t at t % m_iHistory
    std::size_t m_iNumFrames = 0;
};
} // namespace tervan
