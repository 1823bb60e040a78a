/*
 * Turns a chroma time series into a chord sequence with a Viterbi decoder over the states of a
 * ChordDictionary. process checks its inputs and stores the frame times, the optional beats
 * (subdivided on request) and the beat-frame maps. It then runs the decoder with an emission model
 * and a transition model: the emission model scores chroma against chord templates using the key
 * and the weights, and the transition model is built on the beats. After a completed process,
 * getStateSequence, getProbabilityMatrix and getResult read the decoder. getResult can merge
 * related runs, and it turns each run into an element with its start time, probability and every
 * other state ranked as a candidate.
 */
#include "Chromagram2ChordSequenceMapper.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "Chromagram2ChordSequenceMapperObs2Emission.h"
#include "Chromagram2ChordSequenceMapperStateTransition.h"
#include "VeskaGlobalsChordImpl.h"
#include "trvVecLib.h"

namespace MT = tervan::MusicTheory;

namespace tervan
{
namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

constexpr int kNumOfChromaBins = VeskaUtils::ChordTemplateGenerator::kNumOfChromaBins;
// Pitch classes that must agree for two chords to count as related: root, third and fifth.
constexpr int kNumOfRelatedPitchClasses = 3;
// Beats per bar of a subdivided bar.
constexpr int kSubdivision = 2;

// Rounds half away from zero into the int range: a beat far outside the recording keeps a frame
// that no decoded frame reaches.
int roundToFrame(float x)
{
    // Example: 2.5 gives 3 and -2.5 gives -3. A value beyond the int range saturates at its limit.
    const double dRounded = x >= 0.f ? std::trunc(static_cast<double>(x) + 0.5) : std::trunc(static_cast<double>(x) - 0.5);
    if (dRounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (dRounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(dRounded);
}

// Two chords count as related when both have at least three pitch classes and their first three
// agree position by position.
bool areRelated(const MT::Chord& a, const MT::Chord& b)
{
    // "N" and anything with fewer tones has no third and fifth to share.
    if (a.getNumPitchClasses() < kNumOfRelatedPitchClasses || b.getNumPitchClasses() < kNumOfRelatedPitchClasses)
        return false;
    for (int i = 0; i < kNumOfRelatedPitchClasses; ++i)
        if (a.getPitchClass(i) != b.getPitchClass(i))
            return false;
    return true;
}

VeskaGlobals::Chord toPublicChord(const MT::Chord& chord)
{
    return VeskaGlobals::Chord(new VeskaGlobals::Chord::Impl(chord));
}
} // namespace

Chromagram2ChordSequenceMapper::Chromagram2ChordSequenceMapper(int numObservations, Veska::ChordDictionaryType dictionaryType,
                                                               const std::vector<Veska::ChordDictionaryEntry>& customDictionary)
{
    // A dictionary type not listed here leaves the dictionary empty.
    switch (dictionaryType)
    {
    case Veska::kChordDictionaryMajorMinor:
    case Veska::kChordDictionaryTriadsSuspended:
    case Veska::kChordDictionarySevenths:
    case Veska::kChordDictionarySixths:
        // The public value is cast straight to the built-in enumeration, and built-in vocabularies
        // always use binary templates here.
        m_Dictionary.init(static_cast<VeskaUtils::ChordDictionary::DictionaryType>(dictionaryType), VeskaUtils::ChordDictionary::kBinary);
        break;
    case Veska::kChordDictionaryCustom:
        m_Dictionary.init(customDictionary, VeskaUtils::ChordDictionary::kBinary);
        break;
    }
    // The result reads every frame's scores back; the path needs only the back-pointers.
    m_pViterbi = std::make_unique<Viterbi>(m_Dictionary.getNumChords(), numObservations, kObservationDimension, true,
                                           Viterbi::kKeepEmissionScores);
}

Chromagram2ChordSequenceMapper::~Chromagram2ChordSequenceMapper() = default;

void Chromagram2ChordSequenceMapper::checkBeats(const std::vector<VeskaGlobals::Beat>& beats)
{
    if (beats.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw std::invalid_argument("beats");
    // Each beat must be finite and no earlier than the one before it. Its bar must have at least
    // one beat, and its number must lie in 1..beatsInBar.
    for (size_t b = 0; b < beats.size(); ++b)
    {
        const VeskaGlobals::Beat& beat = beats[b];
        if (!std::isfinite(beat.timeInS) || (b > 0 && beat.timeInS < beats[b - 1].timeInS))
            throw std::invalid_argument("beats");
        if (beat.beatsInBar < 1 || beat.numberInBar < 1 || beat.numberInBar > beat.beatsInBar)
            throw std::invalid_argument("beats");
    }
}

std::vector<VeskaGlobals::Beat> Chromagram2ChordSequenceMapper::interpolateBeatResult(const std::vector<VeskaGlobals::Beat>& beats)
{
    checkBeats(beats);
    // Both the doubled beat count and each doubled bar length must fit in the integer range.
    if (beats.size() > static_cast<size_t>(std::numeric_limits<int>::max() / kSubdivision))
        throw std::invalid_argument("beats");
    for (const VeskaGlobals::Beat& beat : beats)
        if (beat.beatsInBar > std::numeric_limits<int32_t>::max() / kSubdivision)
            throw std::invalid_argument("beats");

    std::vector<VeskaGlobals::Beat> subdivided;
    subdivided.reserve(beats.size() * kSubdivision);
    float fInterval = 0.f;
    for (size_t k = 0; k < beats.size(); ++k)
    {
        const VeskaGlobals::Beat& beat = beats[k];
        // The beat after the last one lies half the previous interval later.
        if (k + 1 < beats.size())
            fInterval = beats[k + 1].timeInS - beat.timeInS;
        const int32_t iBeatsInBar = kSubdivision * beat.beatsInBar;
        // Beat n of B becomes beats 2n - 1 and 2n of 2B. Example: beat 3 of 4 at 1.0 s, with the
        // next beat at 1.5 s, gives (1.0 s, 5 of 8) and (1.25 s, 6 of 8). Because n <= B, the
        // modulo never wraps.
        const int32_t iNumber = kSubdivision * beat.numberInBar - 1;
        const uint32_t uInsertedNumber = static_cast<uint32_t>(iNumber) % static_cast<uint32_t>(iBeatsInBar) + 1u;
        subdivided.push_back(VeskaGlobals::Beat{beat.timeInS, iNumber, iBeatsInBar});
        subdivided.push_back(VeskaGlobals::Beat{static_cast<float>(static_cast<double>(fInterval) * 0.5 + static_cast<double>(beat.timeInS)),
                                                static_cast<int32_t>(uInsertedNumber), iBeatsInBar});
    }
    return subdivided;
}

void Chromagram2ChordSequenceMapper::allocateAndComputeBeatIdxToBlockIdxMapping(const std::vector<VeskaGlobals::Beat>& beats)
{
    const int iNumOfFrames = m_TimeStamps.size();
    if (iNumOfFrames < 2)
        throw std::invalid_argument("chroma");
    // The frame period comes from the first two time stamps only, so frames are treated as evenly
    // spaced.
    const float fPeriod = m_TimeStamps[1] - m_TimeStamps[0];
    if (!(fPeriod > 0.f) || !std::isfinite(fPeriod))
        throw std::invalid_argument("chroma");
    if (beats.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw std::invalid_argument("beats");

    const int iNumOfBeats = static_cast<int>(beats.size());
    m_BeatToFrame.reallocate(iNumOfBeats);
    m_FrameToBeat.reallocate(iNumOfFrames);
    for (int t = 0; t < iNumOfFrames; ++t)
        m_FrameToBeat[t] = -1;
    for (int b = 0; b < iNumOfBeats; ++b)
    {
        // Example: with a period of 0.05 s, a beat at 1.23 s goes to frame round(24.6) = 25. A
        // beat outside the recording keeps its out-of-range frame in m_BeatToFrame but marks no
        // frame. When two beats round to the same frame, the later one wins.
        const int iFrame = roundToFrame(beats[static_cast<size_t>(b)].timeInS / fPeriod);
        m_BeatToFrame[b] = iFrame;
        if (iFrame >= 0 && iFrame < iNumOfFrames)
            m_FrameToBeat[iFrame] = b;
    }
}

void Chromagram2ChordSequenceMapper::process(const CTimeSeries<float>& chroma, int trebleOffset, int bassOffset, float trebleWeight,
                                             const std::vector<VeskaGlobals::Beat>& beats, const VeskaGlobals::Key& key,
                                             float keyWeight, bool bFrequentChordChanges, bool bSubdivideBeats, float noChordWeight)
{
    // Everything the caller gives is checked before any state changes.
    const int iNumOfColumns = chroma.getNumColumns();
    const int iNumOfFrames = chroma.getNumFrames();
    if (iNumOfColumns > kObservationDimension)
        throw std::invalid_argument("chroma");
    if (trebleOffset < 0 || trebleOffset > iNumOfColumns - kNumOfChromaBins)
        throw std::invalid_argument("trebleOffset");
    if (bassOffset < 0 || bassOffset > iNumOfColumns - kNumOfChromaBins)
        throw std::invalid_argument("bassOffset");
    checkBeats(beats);
    const bool bHasBeats = !beats.empty();
    // Beats are placed by the frame period, which needs two frames a positive time apart.
    if (bHasBeats && (iNumOfFrames < 2 || !(chroma.getTime(1) - chroma.getTime(0) > 0.f) ||
                      !std::isfinite(chroma.getTime(1) - chroma.getTime(0))))
        throw std::invalid_argument("chroma");
    // Computed before any member changes, so a throwing subdivision leaves the previous result
    // intact.
    std::vector<VeskaGlobals::Beat> runBeats = bHasBeats && bSubdivideBeats ? interpolateBeatResult(beats) : beats;
    Obs2Emission emission(&m_Dictionary, trebleOffset, bassOffset, trebleWeight, key, keyWeight, noChordWeight);

    // Cleared before the members change, so if a later step fails, the getters return nothing
    // instead of mixing old and new data.
    m_bProcessed = false;

    if (m_TimeStamps.size() != iNumOfFrames)
        m_TimeStamps.reallocate(iNumOfFrames);
    for (int t = 0; t < iNumOfFrames; ++t)
        m_TimeStamps[t] = chroma.getTime(t);
    m_Beats = std::move(runBeats);
    m_bHasBeats = bHasBeats;
    m_bFrequentChordChanges = bFrequentChordChanges;
    if (m_bHasBeats)
    {
        allocateAndComputeBeatIdxToBlockIdxMapping(m_Beats);
    }
    else
    {
        m_BeatToFrame.reallocate(0);
        m_FrameToBeat.reallocate(0);
    }

    // The transition model reads m_BeatToFrame and m_Beats, which must already hold this run's
    // values.
    StateTransition transition(m_Dictionary, m_BeatToFrame, m_Beats, bFrequentChordChanges);
    if (!m_pViterbi->process(chroma, emission, transition))
        throw std::invalid_argument("chroma");
    m_bProcessed = true;
}

std::vector<Viterbi::StateSequenceElement> Chromagram2ChordSequenceMapper::getStateSequence() const
{
    if (!m_bProcessed)
        return {};
    // Empty until a process call has completed.
    return m_pViterbi->getStateSequence();
}

void Chromagram2ChordSequenceMapper::getProbabilityMatrix(float** rows) const
{
    if (!m_bProcessed)
        return;
    // A fresh model follows the frames from the start, as during the run.
    StateTransition transition(m_Dictionary, m_BeatToFrame, m_Beats, m_bFrequentChordChanges);
    m_pViterbi->getStateProbabilities(transition, rows);
}

std::vector<Viterbi::StateSequenceElement> Chromagram2ChordSequenceMapper::mergeRelatedRuns(
    const std::vector<Viterbi::StateSequenceElement>& runs, const VeskaUtils::ChordDictionary& dictionary)
{
    std::vector<Viterbi::StateSequenceElement> merged;
    merged.reserve(runs.size());
    size_t iFirst = 0;
    while (iFirst < runs.size())
    {
        // The group runs while each chord is related to its successor; the longest run (the
        // earliest of equally long ones) gives the group its chord.
        size_t iLast = iFirst;
        Viterbi::StateSequenceElement group = runs[iFirst];
        // Example: runs of 4, 6 and 3 frames where only the first two are related give one run of
        // 10 frames with the second run's chord, followed by the third run unchanged.
        while (iLast + 1 < runs.size() && areRelated(dictionary[runs[iLast].iState], dictionary[runs[iLast + 1].iState]))
        {
            ++iLast;
            // The group keeps the first run's start frame; only its length grows.
            group.iLengthInFrames += runs[iLast].iLengthInFrames;
        }
        int iLongest = runs[iFirst].iLengthInFrames;
        for (size_t r = iFirst + 1; r <= iLast; ++r)
        {
            if (runs[r].iLengthInFrames > iLongest)
            {
                iLongest = runs[r].iLengthInFrames;
                group.iState = runs[r].iState;
            }
        }
        merged.push_back(group);
        iFirst = iLast + 1;
    }
    return merged;
}

void Chromagram2ChordSequenceMapper::getResult(std::vector<Veska::ChordSequenceElement>& result, bool bMergeRelatedChords) const
{
    std::vector<Viterbi::StateSequenceElement> runs = getStateSequence();
    if (bMergeRelatedChords)
        runs = mergeRelatedRuns(runs, m_Dictionary);

    // Room for every run at once: the elements' chords do not move, so a growing list would copy
    // them all, and hold both copies for a moment.
    result.reserve(result.size() + runs.size());
    for (const Viterbi::StateSequenceElement& run : runs)
    {
        // Without beats, a run starts at the time stamp of its own first frame.
        float fStartTimeInS = m_TimeStamps[run.iStartFrame];
        if (m_bHasBeats)
        {
            // A chord changes only on a beat, so its start is that beat's time; the first chord
            // starts with the recording.
            if (run.iStartFrame == 0)
            {
                fStartTimeInS = 0.f;
            }
            else
            {
                const int iBeat = m_FrameToBeat[run.iStartFrame];
                // A run that starts on a frame with no beat mapped to it is dropped from the
                // result.
                if (iBeat < 0)
                    continue;
                fStartTimeInS = m_Beats[static_cast<size_t>(iBeat)].timeInS;
            }
        }
        addChordToResult(result, fStartTimeInS, run);
    }
}

void Chromagram2ChordSequenceMapper::addChordToResult(std::vector<Veska::ChordSequenceElement>& result, float fStartTimeInS,
                                                      const Viterbi::StateSequenceElement& run) const
{
    // Refuses to read the decoder before a process call has completed.
    if (!m_bProcessed)
        throw std::invalid_argument("run");
    const int n = m_Dictionary.getNumChords();

    // Every state's own geometric mean over the run's frames (checks the run as well).
    const float fProbability = m_pViterbi->getAverageEmissionProbability(run);
    // scores and states are both indexed by state number, and the sort below permutes them
    // together.
    std::vector<float> scores(static_cast<size_t>(n));
    std::vector<int> states(static_cast<size_t>(n));
    m_pViterbi->getAverageEmissionProbabilities(run, scores.data());
    for (int k = 0; k < n; ++k)
        states[static_cast<size_t>(k)] = k;

    Veska::ChordSequenceElement element;
    element.startTimeInS = fStartTimeInS;
    element.probability = fProbability;
    element.chord = toPublicChord(m_Dictionary[run.iState]);

    // Exchange sort, best first; its strict comparison fixes the order of equal scores.
    for (int i = 0; i < n; ++i)
    {
        for (int j = i + 1; j < n; ++j)
        {
            // Swaps whenever a later score is higher, so position i ends up with the highest of
            // the remaining scores. This costs n squared comparisons over all states.
            if (scores[static_cast<size_t>(i)] < scores[static_cast<size_t>(j)])
            {
                std::swap(scores[static_cast<size_t>(i)], scores[static_cast<size_t>(j)]);
                std::swap(states[static_cast<size_t>(i)], states[static_cast<size_t>(j)]);
            }
        }
    }
    // Every state except the chosen one becomes a candidate, listed by falling score: n - 1
    // entries for a non-empty dictionary.
    element.candidates.reserve(n > 0 ? static_cast<size_t>(n - 1) : 0);
    for (int r = 0; r < n; ++r)
    {
        const int iState = states[static_cast<size_t>(r)];
        if (iState != run.iState)
            element.candidates.push_back(Veska::ChordElement{toPublicChord(m_Dictionary[iState]), scores[static_cast<size_t>(r)]});
    }
    // Moved in, so the chord and candidate list are not copied again.
    result.push_back(std::move(element));
}
} // namespace tervan
