#pragma once
// tervan::Chromagram2ChordSequenceMapper: decodes a chroma time series (treble and bass chroma
// of 12 pitch classes each per frame) into a chord sequence. It builds the chord states of a
// vocabulary, scores every frame against every state, runs a Viterbi search in which chords
// persist unless the frame carries a beat (when beats are given), and reads the decoded runs
// out as timed chords with ranked alternatives. The mapper owns its dictionary and decoder; the
// emission and transition models live only while process runs.

#include <memory>
#include <vector>

#include "CTimeSeries.h"
#include "ChordDictionary.h"
#include "Veska.h"
#include "VeskaGlobals.h"
#include "Viterbi.h"
#include "trvVector.h"

namespace tervan
{
class Chromagram2ChordSequenceMapper
{
public:
    class Obs2Emission;
    class StateTransition;

    /// Values per chroma frame the decoder hands the emission model: treble and bass chroma.
    static constexpr int kObservationDimension = 24;
    /// No-chord weight the analysis driver passes: "N" wins only where no chord fits well.
    static constexpr float kNoChordWeight = 0.8f;

    /// Builds the states of vocabulary 0 to 3, or of customDictionary for 4 (binary templates);
    /// any other vocabulary gives no state. The decoder has room for numObservations frames
    /// (negative: std::invalid_argument). Allocation failure throws std::bad_alloc.
    Chromagram2ChordSequenceMapper(int numObservations, Veska::ChordDictionaryType dictionaryType,
                                   const std::vector<Veska::ChordDictionaryEntry>& customDictionary);
    virtual ~Chromagram2ChordSequenceMapper();

    // Owns its decoder.
    Chromagram2ChordSequenceMapper(const Chromagram2ChordSequenceMapper&) = delete;
    Chromagram2ChordSequenceMapper& operator=(const Chromagram2ChordSequenceMapper&) = delete;

    /// Decodes the chroma (at most kObservationDimension columns; treble and bass chroma at the
    /// offsets). trebleWeight in [0, 1] weighs the treble fit against the bass fit; keyWeight in
    /// [0, 1] lowers chords outside the key's diatonic tetrads (above 0.0001 the key needs a
    /// root); noChordWeight >= 0 scales the "N" state. With beats, chords change only on frames
    /// that carry a beat; bSubdivideBeats first inserts a beat halfway between consecutive beats;
    /// bFrequentChordChanges makes staying on a chord less favoured. Beats must have finite
    /// times in ascending order (equal times allowed), 1 <= numberInBar <= beatsInBar, and need at
    /// least two chroma frames with increasing time stamps. Refused arguments (std::invalid_argument; the music theory model's
    /// exception for a key prior without root) change nothing; after any other failure no
    /// result is available until the next successful run.
    void process(const CTimeSeries<float>& chroma, int trebleOffset, int bassOffset, float trebleWeight,
                 const std::vector<VeskaGlobals::Beat>& beats, const VeskaGlobals::Key& key, float keyWeight,
                 bool bFrequentChordChanges, bool bSubdivideBeats, float noChordWeight);

    /// Appends one element per run of the decoded path (nothing before a successful process).
    /// Each element has the run's start time (with beats: 0 for frame 0, else the time of the beat
    /// on its start frame), its chord, the geometric mean of its scores over the run, and every
    /// other state's chord with that state's own geometric mean, best first. With
    /// bMergeRelatedChords consecutive chords sharing their first three pitch classes form one
    /// element, carried by the longest of them.
    void getResult(std::vector<Veska::ChordSequenceElement>& result, bool bMergeRelatedChords) const;
    /// One element for a decoded run (state and frames checked: std::invalid_argument).
    void addChordToResult(std::vector<Veska::ChordSequenceElement>& result, float fStartTimeInS,
                          const Viterbi::StateSequenceElement& run) const;

    /// Two beats per beat: each beat, then one halfway to the next (half the last interval after
    /// the last one), in bars of twice the length. std::invalid_argument for beats that
    /// checkBeats refuses or bars too long to double.
    static std::vector<VeskaGlobals::Beat> interpolateBeatResult(const std::vector<VeskaGlobals::Beat>& beats);
    /// Refuses (std::invalid_argument "beats") a list with a time that is not finite, times that
    /// descend, beats per bar below 1, a number in bar outside 1 .. beats per bar, or more beats
    /// than an int counts.
    static void checkBeats(const std::vector<VeskaGlobals::Beat>& beats);
    /// Maps every beat to the chroma frame nearest its time (frame period = time stamp 1 - time
    /// stamp 0) and every frame to the last beat on it (-1 for none). Needs the time stamps of a
    /// processed chroma with at least two frames and a positive period (std::invalid_argument
    /// "chroma" otherwise).
    void allocateAndComputeBeatIdxToBlockIdxMapping(const std::vector<VeskaGlobals::Beat>& beats);

    /// Chroma frames of the last run (0 before).
    int getNumObservations() const { return m_TimeStamps.size(); }
    int getNumViterbiStates() const { return m_Dictionary.getNumChords(); }
    /// The decoder's normalised best-path probabilities: rows holds one row of
    /// getNumViterbiStates() floats for every decoded frame. Nothing is written before a run.
    /// The decoder keeps only what the result reads, so they are computed again from its scores.
    void getProbabilityMatrix(float** rows) const;
    /// Decodes every frame pair by pair through the transition model's matrix: the reference
    /// that the default linear-time decoding reproduces exactly. Applies from the next process.
    void setPairwiseTransitions(bool bPairwise) { m_pViterbi->setPairwiseTransitions(bPairwise); }

    const VeskaUtils::ChordDictionary& getDictionary() const { return m_Dictionary; }
    /// Beats of the last run, after subdivision.
    const std::vector<VeskaGlobals::Beat>& getBeats() const { return m_Beats; }
    const Vector<int>& getBeatToFrame() const { return m_BeatToFrame; }
    const Vector<int>& getFrameToBeat() const { return m_FrameToBeat; }
    /// The decoded path as runs of equal states; empty before a successful run.
    std::vector<Viterbi::StateSequenceElement> getStateSequence() const;

private:
    static std::vector<Viterbi::StateSequenceElement> mergeRelatedRuns(const std::vector<Viterbi::StateSequenceElement>& runs,
                                                                       const VeskaUtils::ChordDictionary& dictionary);

    Vector<float> m_TimeStamps;
    std::vector<VeskaGlobals::Beat> m_Beats;
    bool m_bHasBeats = false;
    bool m_bFrequentChordChanges = false;
    Vector<int> m_BeatToFrame;
    Vector<int> m_FrameToBeat;
    VeskaUtils::ChordDictionary m_Dictionary;
    std::unique_ptr<Viterbi> m_pViterbi;
    bool m_bProcessed = false;
};
} // namespace tervan
