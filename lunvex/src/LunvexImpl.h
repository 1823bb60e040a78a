#pragma once
// Lunvex::LunvexImpl: the tracker behind the facade. It mixes every block down to mono and feeds
// the analysis block (LunvexAlgorithm), keeps the order of the analysis steps through result
// codes, numbers the decoded beats within their bars, derives the overall tempo, checks known
// downbeats and new tracking parameters, and reads and writes the data chunk. Operations other
// than preProcess and reset let exceptions through to the facade.

#include <cstdint>
#include <vector>

#include "Lunvex.h"
#include "LunvexAlgorithm.h"
#include "trvVector.h"

namespace tervan
{
class Lunvex::LunvexImpl
{
public:
    /// Arguments as the facade has checked them. Throws std::bad_alloc, or the framework's
    /// exceptions when the analysis cannot be prepared.
    LunvexImpl(float sampleRate, int numChannels, int maxBlockSize, float minTempoInBPM, float maxTempoInBPM,
               const std::vector<int>& meters);
    ~LunvexImpl();
    LunvexImpl(const LunvexImpl&) = delete;
    LunvexImpl& operator=(const LunvexImpl&) = delete;

    ErrorCode preProcess(const float* const* data, int numFrames);
    ErrorCode finishPreProcessing();
    ErrorCode process();
    ErrorCode getBeatResult(std::vector<Beat>& beats) const;
    ErrorCode getOverallTempo(float& tempoInBPM) const;
    ErrorCode setKnownDownbeats(const std::vector<KnownDownbeat>& knownDownbeats);
    ErrorCode clearKnownDownbeats();
    ErrorCode setBeatTrackingParameters(float minTempoInBPM, float maxTempoInBPM, const std::vector<int>& meters);
    ErrorCode reset();
    /// The decoder's weights for the next process (tools that measure them; the facade keeps
    /// the defaults 180, 0.95 and 40): the tempo transition lambda (finite, >= 0), the
    /// probability of keeping the meter at a downbeat (within [0, 1]) and the observation lambda
    /// (finite, > 1). 2 for a value outside its range; a refused call changes nothing.
    ErrorCode setDecoderWeights(float tempoTransitionLambda, float sameMeterTransitionProbability,
                                float observationLambda);

    ErrorCode getDataChunkSizeInBytes(uint64_t& sizeInBytes) const;
    ErrorCode getDataChunk(void* chunk) const;
    /// sizeInBytes: the chunk's buffer, or kUnknownSize for trusted data.
    ErrorCode setDataChunk(const void* chunk, uint64_t sizeInBytes);
    static constexpr uint64_t kUnknownSize = UINT64_MAX;

    /// 40100: the library version 4.1.0 as one number, written into every data chunk.
    static uint32_t getVersionAsUInt() { return 40100; }
    /// Whether some downbeat of the last process lies within 0.00001 s of timeInS.
    bool isDownbeat(float timeInS) const;

    /// The analysis block (diagnostics and tools: its feature frames, its network output).
    const LunvexAlgorithm& algorithm() const { return m_Algorithm; }
    /// For diagnostics that read the feature frames (algorithm().features()): keeps them from
    /// the next block after initialize or reset on, 1280 bytes per 10 ms instead of the 500
    /// the network needs [off].
    void setKeepFeatureFrames(bool bKeep) { m_Algorithm.setKeepFeatureFrames(bKeep); }

private:
    /// 0, or 11 / 12 when a known downbeat's tempo or meter does not fit the range and meters.
    static ErrorCode checkKnownDownbeatsFit(const std::vector<KnownDownbeat>& knownDownbeats, float minTempoInBPM,
                                           float maxTempoInBPM, const std::vector<int>& meters);
    /// Samples far beyond full scale (a float file scaled by 1e12 or 1e30) lie where the
    /// network, trained within full scale, no longer hears the beats. From the first block
    /// whose peak passes kLoudestPlainPeak on, the recording is scaled by a power of two (exact)
    /// that brings that peak into [0.5, 1); only a block louder still lowers it again.
    void bringDownHugeLevels(float* x, int n);

    /// Peaks up to here (24 dB over full scale) are analysed as they are.
    static constexpr float kLoudestPlainPeak = 16.f;

    float m_fSampleRate;
    int m_iNumChannels;
    int m_iMaxBlockSize;
    Vector<float> m_MonoBuffer;
    LunvexAlgorithm m_Algorithm;
    bool m_bResultAvailable = false;
    std::vector<float> m_DownbeatTimes;
    std::vector<float> m_BeatTimes;
    std::vector<KnownDownbeat> m_KnownDownbeats;  // as accepted, for the checks of new parameters
    float m_fLevelGain = 1.f;                     // of the current recording (bringDownHugeLevels)
    uint64_t m_iNumSamples = 0;                   // frames of the current recording pre-processed
    // Seconds the network output was computed from; no beat lies beyond. < 0 when it came from
    // a data chunk, whose frames are all there is.
    double m_dRecordingLengthInS = -1.0;
};
} // namespace tervan
