#pragma once
// The chord library's programming interface: the facade tervan::Veska, its factory
// tervan::VeskaIf, the result handle tervan::VeskaResultIf, the records that cross the interface
// and the result codes.
//
// One instance analyses one recording, offline:
//   initialize(rate, length, channels)
//   [setTuningFrequency] [setKey] [setBassWeight] [setChordDictionaryType | setCustomChordDictionary]
//   preProcess(block) ... preProcess(block)   every block of the recording, in order
//   finishPreProcess()
//   process(...)                              decodes the chords; may be repeated with other settings
//   getResult(list, ...)
// A data chunk (getDataChunk / setDataChunk) stores the analysis state after the pre-processing
// (checkpoint 0) or after the first processing run (checkpoint 1), so that a later instance can
// skip the audio pass, or the audio pass and the chroma network.
//
// Every call that can fail returns a Veska::ErrorCode (0 = success); no exception leaves the
// library. The library holds no lock: one instance is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "VeskaGlobals.h"

/// A beat tracker's result as the chord library reads it. The library implements none; a caller
/// supplies one. Every operation must answer the same each time it is called.
class CLunvexResultIf
{
public:
    virtual ~CLunvexResultIf() = default;
    /// Number of beats.
    virtual int getNumBeats() const = 0;
    /// Time of beat iIndex in seconds; iReserved is always 0.
    virtual float getBeatTime(int iIndex, int iReserved) const = 0;
    /// Beats per bar, the same for every beat; 0 or less: no beat grid.
    virtual int getBeatsPerBar() const = 0;
    /// Index of the first beat that is a downbeat, 0 .. beats per bar - 1.
    virtual int getFirstDownbeatIndex() const = 0;
};

namespace tervan
{
/// The factory. A handle it fills is a tervan::Veska: static_cast it to call the facade, release
/// it with delete.
class VeskaIf
{
public:
    virtual ~VeskaIf() = default;

    /// Creates a facade and initialises it with the three values (see Veska::initialize). On
    /// success handle owns the new facade; on any failure (refused values, out of memory) handle
    /// is null. An object the handle pointed to before is not released.
    static void CreateInstance(VeskaIf*& handle, float fSampleRate, int iFileSizeInFrames, int iNumOfChannels);

protected:
    VeskaIf() = default;
    VeskaIf(const VeskaIf&) = default;
    VeskaIf& operator=(const VeskaIf&) = default;
};

class Veska : public VeskaIf
{
public:
    /// One alternative chord of a result element.
    struct ChordElement
    {
        VeskaGlobals::Chord chord;
        float probability = 0.f;
    };

    /// One chord of the result; it lasts until the next element's start.
    struct ChordSequenceElement
    {
        float startTimeInS = 0.f;      ///< seconds from the start of the recording
        VeskaGlobals::Chord chord;     ///< "N" where nothing sounds
        float probability = 0.f;       ///< geometric mean of the chord's scores over its span, >= 0
        std::vector<ChordElement> candidates;  ///< every other chord of the vocabulary, best first
    };

    /// One chord of a custom vocabulary.
    struct ChordDictionaryEntry
    {
        VeskaGlobals::Chord chord;
        float likelihood = 1.f;  ///< prior factor in [0, 1] applied to every score of the chord
    };

    /// The chord vocabulary; every built-in one holds its chord types on all twelve roots plus "N".
    enum ChordDictionaryType : int32_t
    {
        kChordDictionaryMajorMinor = 0,       ///< maj, min: 25 states
        kChordDictionaryTriadsSuspended = 1,  ///< maj, min, dim, aug, sus2, sus4: 73 states
        kChordDictionarySevenths = 2,         ///< 1 plus maj7, min7, 7, dim7, hdim7: 133 states
        kChordDictionarySixths = 3,           ///< 2 plus maj6, min6: 157 states (the default)
        kChordDictionaryCustom = 4            ///< set only through a custom dictionary
    };

    /// Content of a data chunk.
    enum DataChunkCheckpoint : int32_t
    {
        kDataChunkSpectrogram = 0,  ///< normalised spectrogram and tuning, after pre-processing
        kDataChunkChroma = 1        ///< chroma frames, after the first processing run
    };

    /// Result of every call that can fail.
    enum ErrorCode : int32_t
    {
        kNoError = 0,
        kOutOfMemory = 1,              ///< from initialize, preProcess, finishPreProcess and process only
        kInvalidArgument = 2,
        kPreProcessingFinished = 3,    ///< after finishPreProcess or a data chunk import
        kInvalidLikelihood = 4,        ///< custom dictionary likelihood outside [0, 1]
        kInvalidCustomDictionary = 5,  ///< custom dictionary entry repeated or half empty
        kNotInitialized = 6,           ///< no successful initialize yet
        kNotPreProcessed = 7,
        kNoResult = 8,
        kDataChunkMismatch = 9,        ///< chunk tag, size or content refused
        kUnknownError = 10             ///< any other failure (out of memory in the other calls)
    };

    /// "2.1.5-develop+45e3032"
    static const char* getVersion();
    /// "Jul 22 2022"
    static const char* getBuildDate();

    /// Without an analysis: every call but initialize answers kNotInitialized.
    Veska();
    ~Veska() override;
    // The facade owns its analysis.
    Veska(const Veska&) = delete;
    Veska& operator=(const Veska&) = delete;

    /// Starts a new analysis of a recording of iFileSizeInFrames frames (the length only sizes the
    /// first allocation) with iNumOfChannels channels at fSampleRate Hz. 2 (nothing changes) unless
    /// 16000 <= fSampleRate <= 768000 and both ints are positive. Otherwise the earlier analysis is
    /// discarded and every setting returns to its default; 1 or 10 when the new one cannot be built
    /// (the facade is then uninitialised).
    ErrorCode initialize(float fSampleRate, int iFileSizeInFrames, int iNumOfChannels);
    bool isInitialized() const;

    /// Fixes the tuning frequency (no estimation). 2 outside 440 Hz +- a quarter tone. Any state;
    /// used by a chroma not yet computed.
    ErrorCode setTuningFrequency(float fTuningFrequencyInHz);
    /// Estimated, set or imported tuning in Hz. 7 before the pre-processing is finished, or when
    /// only a chroma was imported and no tuning is known.
    ErrorCode getTuningFrequency(float& fTuningFrequencyInHz) const;
    /// Key prior: chords outside the key lose fWeight of their score; 0 switches it off. 2 for a
    /// weight outside [0, 1], or above 0.0001 with a key without root.
    ErrorCode setKey(VeskaGlobals::Key key, float fWeight);
    /// Weight of the bass chroma in the chord scores, [0, 1] (default 0.58), else 2.
    ErrorCode setBassWeight(float fWeight);
    /// Built-in vocabulary 0 .. 3 (default 3); anything else, 4 included, is 2.
    ErrorCode setChordDictionaryType(ChordDictionaryType type);
    /// The vocabulary the next processing run uses (4 after a custom dictionary); 3 when the
    /// facade is not initialised.
    ChordDictionaryType getChordDictionaryType() const;
    /// Selects a custom vocabulary: the entries (copied), plus {"N", 0.5} when "N" is missing.
    /// 5 for a chord listed twice or with only one of root and chord type, 4 for a likelihood
    /// outside [0, 1]; a refused list changes nothing.
    ErrorCode setCustomChordDictionary(const std::vector<ChordDictionaryEntry>& entries);

    /// One block: ppfInput holds iNumOfChannels pointers to iNumOfFrames samples each (read only
    /// during the call), at most 16384 frames. 2 for a refused block, 3 after finishPreProcess or
    /// a chunk import. Samples are meant to lie within [-1, 1]; the analysis follows the
    /// recording's own level, so a recording scaled by a large factor (a float file scaled by
    /// mistake, up to about 1e30) is analysed alike, except that frames below the silence level
    /// (RMS 2^-15) in the original no longer count as silent. A sample that is not finite (NaN,
    /// infinite) counts as silence in its channel and the block is accepted; finite samples
    /// beyond +-2^110 (about 1.3e33) are clipped there.
    ErrorCode preProcess(const float* const* ppfInput, int iNumOfFrames);
    /// Ends the audio: tuning estimate and normalised spectrogram. 3 when already finished.
    ErrorCode finishPreProcess();

    /// Decodes the chords; the chroma network runs on the first call only. With beats (times in
    /// seconds, ascending; 1 <= numberInBar <= beatsInBar) chords change only on beats, with
    /// bSubdivideBeats also halfway between them. bFrequentChordChanges makes changes cheaper.
    /// 7 before the pre-processing is finished; 1 out of memory; 2 for a refused beat list (times
    /// not finite or descending, beats per bar below 1, number in bar outside 1 .. beats per bar).
    /// Any failure discards the previous result.
    ErrorCode process(const std::vector<VeskaGlobals::Beat>& beats, bool bSubdivideBeats, bool bFrequentChordChanges);
    /// process without beats.
    ErrorCode process(bool bFrequentChordChanges);
    /// process on the beats of a tracker result (read during the call; null or a negative beat
    /// count is 2).
    ErrorCode process(const CLunvexResultIf* pBeatTrackerResult, bool bFrequentChordChanges);
    /// Appends the chord sequence of the last processing run to result (elements already there
    /// stay). bMergeRelatedChords joins consecutive chords with the same root, third and fifth.
    /// 8 without a successful processing run since the last initialize or chunk import.
    ErrorCode getResult(std::vector<ChordSequenceElement>& result, bool bMergeRelatedChords) const;

    /// Size in bytes of the chunk getDataChunk writes. 7 before the pre-processing is finished,
    /// 2 for an unknown checkpoint, 8 when the checkpoint's data does not exist (checkpoint 1
    /// before the first processing run, checkpoint 0 when only a chroma was imported).
    ErrorCode getDataChunkSizeInBytes(uint64_t& iSizeInBytes, DataChunkCheckpoint checkpoint) const;
    /// Writes the chunk to pDestination, which must hold getDataChunkSizeInBytes bytes. 7 before
    /// the pre-processing is finished, 2 for an unknown checkpoint or a null destination, 8 when
    /// the checkpoint's data does not exist yet (checkpoint 1 before the first processing run).
    ErrorCode getDataChunk(void* pDestination, DataChunkCheckpoint checkpoint) const;
    /// Loads a chunk of iSizeInBytes bytes (read only during the call), in any state; afterwards
    /// the instance is pre-processed (no further audio, no result until the next processing run).
    /// 9 for a chunk that is truncated, mislabelled, inconsistent or holds values no analysis
    /// writes (a tuning outside 440 Hz +- a quarter tone, spectrogram values outside [-7, 0],
    /// chroma values outside [0, 1]), 2 for an unknown checkpoint or a null source; a refused
    /// chunk changes nothing. Every chunk getDataChunk writes is accepted.
    ErrorCode setDataChunk(const void* pSource, int iSizeInBytes);

private:
    class Impl;
    struct ImplDeleter
    {
        void operator()(Impl* p) const;
    };

    std::unique_ptr<Impl, ImplDeleter> m_pImpl;  // null until initialize succeeds
};

/// The result list: create it empty with new, fill it with Veska::getResult, release it with
/// DestroyInstance.
class VeskaResultIf : public std::vector<Veska::ChordSequenceElement>
{
public:
    /// Destroys the list and its elements and sets handle to null; a null handle stays null.
    static void DestroyInstance(VeskaResultIf*& handle);
};
} // namespace tervan
