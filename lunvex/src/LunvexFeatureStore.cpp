/*
 * Keeps feature frames in chunks of kFramesPerChunk frames, each frame either compact
 * (kNumLogBands floats) or whole (kNumFeatures floats); m_bWhole sets one form for the whole
 * store. appendFrame stores a frame in the current form, and forms its differences at once only in
 * whole mode. copyFrames and toVector copy whole frames out as stored, or rebuild them through
 * expandFrame and differences from earlier stored frames. assignWholeFrames calls clear and then
 * switches to whole mode; clear returns the store to compact mode.
 */
#include "LunvexFeatureStore.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "FeatureLoops.h"

namespace tervan
{
LunvexFeatureStore::LunvexFeatureStore(const std::array<int, kNumResolutions>& numBands,
                                       const std::array<int, kNumResolutions>& diffDistances)
    : m_NumBands(numBands), m_DiffDistances(diffDistances), m_LogOffsets(logBandOffsets(numBands, diffDistances))
{
    // A whole frame holds each resolution's bands twice (values, then differences), so its offsets
    // double: bands {50, 50, 60} give log offsets {0, 50, 100} and whole offsets {0, 100, 200}.
    for (int r = 0; r < kNumResolutions; ++r)
        m_WholeOffsets[r] = 2 * m_LogOffsets[r];
}

std::array<int, LunvexFeatureStore::kNumResolutions> LunvexFeatureStore::logBandOffsets(
    const std::array<int, kNumResolutions>& numBands, const std::array<int, kNumResolutions>& diffDistances)
{
    std::array<int, kNumResolutions> offsets{};
    int iLog = 0;
    for (int r = 0; r < kNumResolutions; ++r)
    {
        if (numBands[r] < 1 || diffDistances[r] < 1)
            throw std::invalid_argument("feature layout");
        offsets[r] = iLog;
        iLog += numBands[r];
    }
    // Counts that sum to anything but kNumLogBands would misplace values within the fixed frame
    // sizes, so the layout is rejected after each entry has passed its own check.
    if (iLog != kNumLogBands)
        throw std::invalid_argument("feature layout");
    return offsets;
}

float* LunvexFeatureStore::appendStored()
{
    // True when every chunk is full or none exists: after 4096 frames, frame 4096 needs a second
    // chunk, where stored places it at index 0.
    if (m_iNumFrames == m_Chunks.size() * kFramesPerChunk)
    {
        // Growing the vector first lets emplace_back append without reallocating, so the new array
        // reaches its unique_ptr as soon as it exists.
        m_Chunks.reserve(m_Chunks.size() + 1);
        m_Chunks.emplace_back(new float[kFramesPerChunk * static_cast<std::size_t>(stride())]);
    }
    return stored(m_iNumFrames++);
}

void LunvexFeatureStore::appendFrame(const float* logBands)
{
    if (!m_bWhole)
    {
        std::memcpy(appendStored(), logBands, kNumLogBands * sizeof(float));
        return;
    }
    // After whole frames the differences refer to them: formed now, as for any whole frame.
    const std::size_t t = m_iNumFrames;
    // t is read before appendStored advances the count, so differences looks back from the new
    // frame's own index.
    float* frame = appendStored();
    for (int r = 0; r < kNumResolutions; ++r)
    {
        float* out = frame + m_WholeOffsets[r];
        std::memcpy(out, logBands + m_LogOffsets[r], static_cast<std::size_t>(m_NumBands[r]) * sizeof(float));
        differences(t, r, out, out + m_NumBands[r]);
    }
}

void LunvexFeatureStore::differences(std::size_t t, int r, const float* logBands, float* out) const
{
    const int n = m_NumBands[r];
    const std::size_t d = static_cast<std::size_t>(m_DiffDistances[r]);
    // With d = 2, frames 0 and 1 have no frame at that distance and get zero differences.
    if (t < d)
    {
        std::fill(out, out + n, 0.f);
        return;
    }
    // logBandsOf uses the offsets of the current form, so the same call reads compact and whole
    // frames.
    positiveDifferences(logBands, logBandsOf(stored(t - d), r), n, out);
}

void LunvexFeatureStore::positiveDifferences(const float* now, const float* before, int n, float* out)
{
    featureLoops::positiveDifferences(now, before, n, out);
}

void LunvexFeatureStore::expandFrame(std::size_t t, float* out) const
{
    const float* frame = stored(t);
    for (int r = 0; r < kNumResolutions; ++r)
    {
        float* logBands = out + m_WholeOffsets[r];
        std::memcpy(logBands, logBandsOf(frame, r), static_cast<std::size_t>(m_NumBands[r]) * sizeof(float));
        differences(t, r, logBands, logBands + m_NumBands[r]);
    }
}

void LunvexFeatureStore::copyFrames(std::size_t first, std::size_t count, float* out) const
{
    for (std::size_t t = first; t < first + count; ++t, out += kNumFeatures)
    {
        // Whole frames are copied as stored; compact ones are rebuilt, each reading frame t - d of
        // every resolution from the store.
        if (m_bWhole)
            std::memcpy(out, stored(t), kNumFeatures * sizeof(float));
        else
            expandFrame(t, out);
    }
}

std::vector<float> LunvexFeatureStore::toVector() const
{
    std::vector<float> values(m_iNumFrames * kNumFeatures);
    copyFrames(0, m_iNumFrames, values.data());
    return values;
}

void LunvexFeatureStore::assignWholeFrames(const float* values, std::size_t numFrames)
{
    clear();
    m_bWhole = true;
    for (std::size_t t = 0; t < numFrames; ++t)
        std::memcpy(appendStored(), values + t * kNumFeatures, kNumFeatures * sizeof(float));
}

void LunvexFeatureStore::clear()
{
    m_Chunks.clear();
    // shrink_to_fit asks to release the vector's own storage as well; clearing it already freed
    // the chunks through their unique_ptr.
    m_Chunks.shrink_to_fit();
    m_iNumFrames = 0;
    m_bWhole = false;
}
} // namespace tervan
