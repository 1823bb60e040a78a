#pragma once
// tervan::VeskaImpl: the analysis of one recording behind the facade. It feeds the audio to the
// chroma front-end, finishes the pre-processing, obtains the chroma once (the network runs at
// most once per recording) and builds a fresh chord decoder for every processing run with the
// settings of that moment. It also writes and reads the data chunk (VeskaImplDataChunk.cpp).
//
// States: 0 pre-processing -> finishPreProcess or a chunk import -> 1 pre-processed -> a
// successful processing run -> 2 processed. A failed run and a chunk import go back to 1; the
// state never returns to 0.
//
// Ownership: the object owns the front-end, the chroma and the decoder of the last run (storage
// from trvAllocator). Calls answer Veska::ErrorCode; out of memory is 1 from preProcess,
// finishPreProcess and process and an exception (std::bad_alloc) elsewhere, as is any failure
// that has no code of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "AllocatorObject.h"
#include "CTimeSeries.h"
#include "ChromagramExtraction.h"
#include "Veska.h"
#include "VeskaGlobals.h"

namespace tervan
{
class Chromagram2ChordSequenceMapper;

class VeskaImpl
{
public:
    /// The chunk's four leading bytes 00 76 72 74: "trv" and its zero read as a little-endian word.
    static constexpr uint32_t kChunkTag = 0x00767274u;
    static constexpr uint32_t kChunkVersion = 20105u;
    static constexpr int kChunkHeaderBytes = 20;
    static constexpr int kChromaColumns = 24;  // treble chroma C..B, then bass chroma C..B
    static constexpr float kDefaultTrebleWeight = 0.42f;
    /// Above this key weight the key prior is applied, and needs a key with a root.
    static constexpr float kKeyWeightThreshold = 0.0001f;
    /// Likelihood of the "N" entry added to a custom dictionary that lacks one.
    static constexpr float kCustomNoChordLikelihood = 0.5f;

    enum State : int
    {
        kPreProcessing = 0,
        kPreProcessed = 1,
        kProcessed = 2
    };

    /// Builds the front-end (std::invalid_argument for values it refuses, std::bad_alloc).
    VeskaImpl(float fSampleRate, int iFileSizeInFrames, int iNumOfChannels);
    virtual ~VeskaImpl();

    // Owns the front-end's converter and the decoder.
    VeskaImpl(const VeskaImpl&) = delete;
    VeskaImpl& operator=(const VeskaImpl&) = delete;

    Veska::ErrorCode setTuningFrequency(float fTuningFrequencyInHz);
    Veska::ErrorCode getTuningFrequency(float& fTuningFrequencyInHz) const;
    Veska::ErrorCode setKey(const VeskaGlobals::Key& key, float fWeight);
    Veska::ErrorCode setBassWeight(float fWeight);
    Veska::ErrorCode setChordDictionaryType(Veska::ChordDictionaryType type);
    Veska::ChordDictionaryType getChordDictionaryType() const { return m_DictionaryType; }
    Veska::ErrorCode setCustomChordDictionary(const std::vector<Veska::ChordDictionaryEntry>& entries);

    Veska::ErrorCode preProcess(const float* const* ppfInput, int iNumOfFrames);
    Veska::ErrorCode finishPreProcess();

    Veska::ErrorCode process(const std::vector<VeskaGlobals::Beat>& beats, bool bSubdivideBeats, bool bFrequentChordChanges);
    Veska::ErrorCode process(bool bFrequentChordChanges);
    /// Beats from a tracker result (see getBeats); null or a negative beat count is 2.
    Veska::ErrorCode process(const CLunvexResultIf* pBeatTrackerResult, bool bFrequentChordChanges);
    Veska::ErrorCode getResult(std::vector<Veska::ChordSequenceElement>& result, bool bMergeRelatedChords) const;

    /// The beat list of a tracker result: beat i at getBeatTime(i, 0), numbered within bars of
    /// getBeatsPerBar() beats so that beat getFirstDownbeatIndex() is a downbeat. Empty when the
    /// bar length is 0 or less; std::invalid_argument for a negative beat count.
    static std::vector<VeskaGlobals::Beat> getBeats(const CLunvexResultIf& result);

    /// Appends the driver's chroma to out, which must have capacity for exactly as many frames,
    /// hold none and have 24 columns; false (nothing copied) otherwise.
    bool getChroma(CTimeSeries<float>& out) const;
    /// Replaces the driver's chroma by a copy of in.
    void setChroma(const CTimeSeries<float>& in);

    // Data chunk (VeskaImplDataChunk.cpp).
    Veska::ErrorCode getDataChunkSizeInBytes(uint64_t& iSizeInBytes, Veska::DataChunkCheckpoint checkpoint) const;
    Veska::ErrorCode getDataChunk(void* pDestination, Veska::DataChunkCheckpoint checkpoint) const;
    Veska::ErrorCode setDataChunk(const void* pSource, int iSizeInBytes);

    // Diagnostics of the last processing run (0 / nothing before one).
    int getNumAnalysisBlocks() const;
    int getNumViterbiStates() const;
    /// Copies the decoder's per-frame state probabilities into rows (getNumAnalysisBlocks() rows
    /// of getNumViterbiStates() floats).
    void getProbabilityMatrix(float** rows) const;

    // Inspection.
    State getState() const { return m_eState; }
    float getTrebleWeight() const { return m_fTrebleWeight; }
    float getKeyWeight() const { return m_fKeyWeight; }
    const VeskaGlobals::Key& getKey() const { return m_Key; }
    const std::vector<Veska::ChordDictionaryEntry>& getCustomChordDictionary() const { return m_CustomDictionary; }
    /// The chroma the next run decodes; null before the first run or a chroma import.
    const CTimeSeries<float>* getChromaSeries() const { return m_pChroma.get(); }
    const ChromagramExtraction& getFrontEnd() const { return m_FrontEnd; }
    /// How often the chroma network has run for this instance.
    int getNumChromaComputations() const { return m_iNumOfChromaComputations; }

private:
    struct ChunkHeader
    {
        uint32_t tag = 0;
        uint32_t version = 0;
        uint32_t valuesPerFrame = 0;
        uint32_t frames = 0;
        uint32_t checkpoint = 0;
    };

    /// One processing attempt: std::bad_alloc is 1, std::invalid_argument (refused beats) 2, and
    /// any failure, those passed on included, abandons the run.
    Veska::ErrorCode attemptRun(const std::function<Veska::ErrorCode()>& run);
    /// The processing run (7 before the pre-processing is finished); sets the state to 2 on
    /// success and throws on failure.
    Veska::ErrorCode runDecoder(const std::vector<VeskaGlobals::Beat>& beats, bool bSubdivideBeats, bool bFrequentChordChanges);
    void decode(const std::vector<VeskaGlobals::Beat>& beats, bool bSubdivideBeats, bool bFrequentChordChanges);
    /// After a failed run: no decoder; a processed instance goes back to state 1.
    void abandonRun() noexcept;
    bool hasChroma() const { return m_pChroma && m_pChroma->getNumFrames() > 0; }
    /// Forgets the chroma and the decoder; the next run computes the chroma again.
    void discardChroma() noexcept;

    /// The body of a chunk whose header has been read; 9 (nothing changed) for anything refused.
    Veska::ErrorCode importSpectrogram(const unsigned char* pChunk, uint64_t iSizeInBytes, const ChunkHeader& header);
    Veska::ErrorCode importChroma(const unsigned char* pChunk, uint64_t iSizeInBytes, const ChunkHeader& header);

    mutable ChunkHeader m_ChunkHeader;  // the header of the last export or import
    ChromagramExtraction m_FrontEnd;
    std::unique_ptr<CTimeSeries<float>> m_pChroma;  // null until computed or imported
    AllocatorPtr<Chromagram2ChordSequenceMapper> m_pDecoder;
    Veska::ChordDictionaryType m_DictionaryType = Veska::kChordDictionarySixths;
    std::vector<Veska::ChordDictionaryEntry> m_CustomDictionary;
    float m_fTrebleWeight = kDefaultTrebleWeight;
    float m_fKeyWeight = 0.f;
    VeskaGlobals::Key m_Key;
    State m_eState = kPreProcessing;
    int m_iNumOfChromaComputations = 0;
};
} // namespace tervan
