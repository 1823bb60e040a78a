#pragma once
// The beat tracker's programming interface: the facade tervan::Lunvex and the records that cross
// it. Times are seconds from the start of the recording, tempi beats per minute, meters beats
// per bar.
//
// One instance analyses one recording, offline:
//   initialize(rate, channels, max block, tempo range, meters)
//   preProcess(block) ... preProcess(block)   every block of the recording, in order
//   finishPreProcessing()                      the beat network over every 10 ms frame
//   process()                                  decodes beats and downbeats
//   getResult(beats), getOverallTempo(tempo)
// Afterwards setKnownDownbeats or setBeatTrackingParameters, then process again, decode the same
// recording anew. The data chunk (getDataChunk / setDataChunk) holds the network's output, so
// that a later instance can decode without the audio. reset starts a new recording.
//
// Every call answers a result code (0 = success); no exception leaves the library. The library
// holds no lock: one instance is used by one thread at a time.

#include <cstdint>
#include <vector>

namespace tervan
{
class Lunvex
{
public:
    /// One beat of the result. Lists of beats are owned by the caller and filled by the tracker.
    struct Beat
    {
        float timeInS = 0.f;         ///< seconds from the start of the recording
        int32_t numberInBar = 0;     ///< 1 for a downbeat, 2 for the next beat, ...; 0 when unknown
        int32_t beatsInBar = 0;      ///< beats of the bar this beat belongs to; 0 when unknown
    };

    /// A downbeat the caller already knows; it constrains a further decoding.
    struct KnownDownbeat
    {
        float timeInS = 0.f;              ///< seconds, from 0 up to (not including) the analysed length
        float tempoInBPM = 0.f;           ///< tempo at the downbeat, within the current tempo range
        int32_t numBeatsPerBar = 0;       ///< meter of the bar starting here, one of the current meters
        float tempoToleranceInBPM = 0.f;  ///< accepted deviation from tempoInBPM, finite and >= 0
    };

    /// The result code of every operation.
    typedef int ErrorCode;
    enum : ErrorCode
    {
        kNoError = 0,
        kOutOfMemory = 1,              ///< from initialize, preProcess and reset only (elsewhere 14)
        kInvalidArgument = 2,          ///< a refused format, block, tolerance or null pointer
        kNotInitialized = 3,
        kNoAudio = 4,                  ///< finishPreProcessing before any block
        kNotPreProcessed = 5,          ///< the call order: no network output yet (process, known
                                       ///< downbeats, data chunk export), or a block after it
        kNoResult = 6,                 ///< no successful process since initialize or reset
        kNoBeats = 7,                  ///< the result holds no beats (no tempo from fewer than two)
        kKnownDownbeatOutOfRange = 8,  ///< before 0 s or not before the analysed length
        kKnownDownbeatsNotAscending = 9,
        kKnownDownbeatsTooClose = 10,  ///< closer than the earlier one's bar
        kInvalidTempo = 11,            ///< outside 50 ... 250 BPM, not finite, or outside the range
        kInvalidMeter = 12,            ///< outside 1 ... 10 beats per bar, or not a current meter
        kInvalidDataChunk = 13,
        kUnknownError = 14             ///< any other failure
    };

    /// "4.1.0+224ea88"
    static const char* getVersion();
    /// "Jul 22 2022"
    static const char* getBuildDate();

    /// Without an analysis: every call but initialize answers kNotInitialized.
    Lunvex();
    ~Lunvex();
    // The facade owns its analysis.
    Lunvex(const Lunvex&) = delete;
    Lunvex& operator=(const Lunvex&) = delete;

    /// Starts a new analysis of a recording of numChannels channels at sampleRate Hz (11025 to
    /// 768000), pushed in blocks of at most maxBlockSize frames, with tempi from minTempoInBPM to
    /// maxTempoInBPM (50 <= min < max <= 250) and the given meters (1 ... 10 beats per bar; an
    /// empty list means {3, 4}). Refused values answer 2, 11 or 12 and leave an earlier analysis
    /// as it was; otherwise the earlier analysis is discarded (1 or 14 when the new one cannot be
    /// built: the facade is then uninitialised).
    ErrorCode initialize(float sampleRate, int numChannels, int maxBlockSize, float minTempoInBPM, float maxTempoInBPM,
                         std::vector<int> meters);
    bool isInitialized() const;

    /// One block: data holds numChannels pointers to numFrames samples each (read only during the
    /// call), 1 <= numFrames <= maxBlockSize. 2 for a refused block, 5 once the network output
    /// exists (after finishPreProcessing or a data chunk import, until reset).
    ErrorCode preProcess(const float* const* data, int numFrames);
    /// Ends the audio and runs the beat network over all of it. 4 before any block; once the
    /// output exists (a second call, or after a data chunk import) it changes nothing.
    ErrorCode finishPreProcessing();
    /// Decodes beats and downbeats under the current parameters and known downbeats. Beats in
    /// the silence around the music are left out: those more than half a beat before the first
    /// beat the network hears, and more than two and a half beats after the last (a held last
    /// chord keeps a few); known downbeats always stay. 5 before the network output exists. A
    /// failed run leaves no result.
    ErrorCode process();
    /// Back to the start of a new recording with the same format; known downbeats and tracking
    /// parameters stay.
    ErrorCode reset();

    /// Downbeats that the next process keeps to, in ascending time order, each at least its own
    /// bar after the one before (copied). 5 before the network output exists; 8, 9, 10, 11, 12
    /// as in the code table, 2 for a tolerance that is negative or not finite; a refused list
    /// changes nothing.
    ErrorCode setKnownDownbeats(const std::vector<KnownDownbeat>& knownDownbeats);
    ErrorCode clearKnownDownbeats();
    /// New tempo range and meters for the next process (see initialize; an empty meter list is
    /// 12 here). Known downbeats must still fit them (else 11 or 12). A refused call changes
    /// nothing.
    ErrorCode setBeatTrackingParameters(float minTempoInBPM, float maxTempoInBPM, std::vector<int> meters);

    /// Beats per minute over the whole result: beats - 1 over the time from the first beat to the
    /// last. 6 without a result, 7 with fewer than two beats; tempoInBPM is then left as it was.
    ErrorCode getOverallTempo(float& tempoInBPM);
    /// Replaces beats by the result, numbered within their bars. 6 without a result, 7 when it
    /// holds no beats; beats is then left as it was.
    ErrorCode getResult(std::vector<Beat>& beats);

    /// Size in bytes of the data chunk: 12 + 12 x frames. 5 before the network output exists.
    ErrorCode getDataChunkSizeInBytes(uint64_t& sizeInBytes);
    /// Writes the chunk to chunk, which must hold getDataChunkSizeInBytes bytes. 5 before the
    /// network output exists, 2 for a null pointer.
    ErrorCode getDataChunk(void* chunk);
    /// Restores the network output from a chunk of sizeInBytes bytes (read only during the call)
    /// in any state; afterwards process decodes it as if the audio had been analysed. 13 for a
    /// chunk that is not one this library writes (tag, version, no frames, size, values outside
    /// [0, 1] or not finite, a frame whose three values do not sum to 1); then nothing changes.
    ErrorCode setDataChunk(const void* chunk, uint64_t sizeInBytes);
    /// The same for trusted data whose size is not known: the chunk must hold as many bytes as
    /// its header says; everything else is checked.
    ErrorCode setDataChunk(const void* chunk);

    /// The implementation object (library use: tools and tests reach the analysis through it).
    class LunvexImpl;
    /// Null until initialize succeeds; owned by the facade.
    const LunvexImpl* getImpl() const { return m_pImpl; }
    LunvexImpl* getImpl() { return m_pImpl; }

private:
    LunvexImpl* m_pImpl = nullptr;  // owned; null until initialize succeeds
};
} // namespace tervan
