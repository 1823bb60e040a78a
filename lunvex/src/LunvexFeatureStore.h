#pragma once
// LunvexFeatureStore: the beat tracker's feature frames in order. A frame as the network takes it
// holds, for each resolution, its log band values followed by their differences to an earlier
// frame (negative ones set to 0). A computed frame is stored as its log band values alone: the
// differences follow from the stored frames exactly and are formed when frames are read, which
// halves the store (an hour of audio: 230 MB instead of 460 MB). Frames given whole
// (assignWholeFrames) are stored whole, and so is every frame appended after them.
// Frames live in chunks of fixed size, so that the store grows without ever being copied.

#include <array>
#include <cstddef>
#include <memory>
#include <vector>

namespace tervan
{
class LunvexFeatureStore
{
public:
    static constexpr int kNumResolutions = 3;
    /// Values of a whole frame, and of its log bands alone.
    static constexpr int kNumFeatures = 320;
    static constexpr int kNumLogBands = kNumFeatures / 2;
    /// Frames per chunk: 40.96 s of audio.
    static constexpr std::size_t kFramesPerChunk = 4096;

    /// Bands of each resolution (summing to kNumLogBands) and the distance in frames of its
    /// differences (>= 1).
    LunvexFeatureStore(const std::array<int, kNumResolutions>& numBands, const std::array<int, kNumResolutions>& diffDistances);
    LunvexFeatureStore(const LunvexFeatureStore&) = delete;
    LunvexFeatureStore& operator=(const LunvexFeatureStore&) = delete;

    std::size_t numFrames() const { return m_iNumFrames; }

    /// out = now - before for n values, negative results 0: the differences of a whole frame.
    static void positiveDifferences(const float* now, const float* before, int n, float* out);
    /// Where each resolution's log bands start among a frame's kNumLogBands; throws
    /// std::invalid_argument unless every count and distance is >= 1 and the counts sum up.
    static std::array<int, kNumResolutions> logBandOffsets(const std::array<int, kNumResolutions>& numBands,
                                                           const std::array<int, kNumResolutions>& diffDistances);

    /// Appends the frame whose log band values are logBands (kNumLogBands: those of resolution 0,
    /// then 1, then 2). Throws std::bad_alloc.
    void appendFrame(const float* logBands);
    /// Whole frames [first, first + count) into out, count x kNumFeatures floats; the range
    /// must exist.
    void copyFrames(std::size_t first, std::size_t count, float* out) const;
    /// Every whole frame, frame after frame.
    std::vector<float> toVector() const;
    /// Replaces the content by numFrames whole frames (numFrames x kNumFeatures floats).
    void assignWholeFrames(const float* values, std::size_t numFrames);
    /// No frames, no memory; computed frames are stored compactly again.
    void clear();

private:
    /// Values stored per frame.
    int stride() const { return m_bWhole ? kNumFeatures : kNumLogBands; }
    float* stored(std::size_t t) { return m_Chunks[t / kFramesPerChunk].get() + (t % kFramesPerChunk) * stride(); }
    const float* stored(std::size_t t) const
    {
        return m_Chunks[t / kFramesPerChunk].get() + (t % kFramesPerChunk) * stride();
    }
    float* appendStored();
    /// The log bands of resolution r within a stored frame.
    const float* logBandsOf(const float* storedFrame, int r) const
    {
        return storedFrame + (m_bWhole ? m_WholeOffsets[r] : m_LogOffsets[r]);
    }
    /// The whole frame t from the compact store.
    void expandFrame(std::size_t t, float* out) const;
    /// Differences of resolution r of frame t: logBands minus those of frame t - d, negative
    /// ones 0; all 0 for t < d.
    void differences(std::size_t t, int r, const float* logBands, float* out) const;

    std::array<int, kNumResolutions> m_NumBands;
    std::array<int, kNumResolutions> m_DiffDistances;
    std::array<int, kNumResolutions> m_LogOffsets;      // in a compact frame
    std::array<int, kNumResolutions> m_WholeOffsets{};  // in a whole frame
    bool m_bWhole = false;
    std::vector<std::unique_ptr<float[]> > m_Chunks;
    std::size_t m_iNumFrames = 0;
};
} // namespace tervan
