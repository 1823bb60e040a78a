/*
 * VeskaImpl runs one analysis. Audio goes to the front end while the state is kPreProcessing, and
 * finishPreProcess moves the state to kPreProcessed. Each process call turns the stacked treble
 * and bass chroma into a chord sequence with a newly built Chromagram2ChordSequenceMapper, and
 * after that the state is kProcessed and getResult answers. The chroma is taken from the front end
 * once and kept for later runs; setChroma replaces it and discardChroma drops it. The key, bass
 * weight and dictionary are stored and read at each run. A run that fails drops the decoder and
 * returns to kPreProcessed, so no stale result is served.
 */
#include "VeskaImpl.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "Chromagram2ChordSequenceMapper.h"
#include "VeskaGlobalsChordImpl.h"
#include "VeskaGlobalsKeyImpl.h"
#include "trvVecLib.h"

namespace tervan
{
namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

// Each chroma frame holds the treble columns from 0 and the bass columns from 12; these offsets
// are passed to the decoder.
constexpr int kTrebleOffset = 0;
constexpr int kBassOffset = 12;

bool isWeight(float fWeight)
{
    // NaN fails both comparisons.
    return fWeight >= 0.f && fWeight <= 1.f;
}

bool hasRoot(const VeskaGlobals::Chord& chord)
{
    // A negative chroma index marks the no-root pitch class.
    return chord.getImpl().GetMusicTheoryRootPitch().getChromaIndex() >= 0;
}

bool hasChordType(const VeskaGlobals::Chord& chord)
{
    return !(chord.getImpl().GetMusicTheoryChordType() == MusicTheory::ChordType::none);
}
} // namespace

VeskaImpl::VeskaImpl(float fSampleRate, int iFileSizeInFrames, int iNumOfChannels)
    : m_FrontEnd(fSampleRate, iFileSizeInFrames, iNumOfChannels)
{
    // Asks the vector library to dispatch to its best CPU extension before any analysis work.
    trvVecLibDispatcher(kCPUExtensionBest);
}

VeskaImpl::~VeskaImpl() = default;

Veska::ErrorCode VeskaImpl::setTuningFrequency(float fTuningFrequencyInHz)
{
    // The front end decides which frequencies it accepts.
    return m_FrontEnd.setTuningFrequency(fTuningFrequencyInHz) ? Veska::kNoError : Veska::kInvalidArgument;
}

Veska::ErrorCode VeskaImpl::getTuningFrequency(float& fTuningFrequencyInHz) const
{
    // After a chroma import into a fresh instance no tuning is known: 0 Hz is no answer.
    const float fTuning = m_FrontEnd.getTuningFrequency();
    // Answers only once pre-processing is finished and the tuning is positive; NaN also fails the
    // test.
    if (m_eState == kPreProcessing || !(fTuning > 0.f))
        return Veska::kNotPreProcessed;
    fTuningFrequencyInHz = fTuning;
    return Veska::kNoError;
}

Veska::ErrorCode VeskaImpl::setKey(const VeskaGlobals::Key& key, float fWeight)
{
    if (!isWeight(fWeight))
        return Veska::kInvalidArgument;
    // A key prior needs a key to compare the chords with.
    if (fWeight > kKeyWeightThreshold && key.getImpl().GetMusicTheoryRootPitch().getChromaIndex() < 0)
        return Veska::kInvalidArgument;
    // Stored only after both checks pass. A weight at or below kKeyWeightThreshold may come with a
    // key that has no root.
    m_Key = key;
    m_fKeyWeight = fWeight;
    return Veska::kNoError;
}

Veska::ErrorCode VeskaImpl::setBassWeight(float fWeight)
{
    if (!isWeight(fWeight))
        return Veska::kInvalidArgument;
    // Only the treble weight is stored, as the complement of the bass weight: a bass weight of 0.3
    // gives a treble weight of 0.7.
    m_fTrebleWeight = 1.f - fWeight;
    return Veska::kNoError;
}

Veska::ErrorCode VeskaImpl::setChordDictionaryType(Veska::ChordDictionaryType type)
{
    // The custom vocabulary is chosen only by handing over its entries.
    if (type < Veska::kChordDictionaryMajorMinor || type > Veska::kChordDictionarySixths)
        return Veska::kInvalidArgument;
    // Takes effect at the next run, and the stored custom entries are not cleared.
    m_DictionaryType = type;
    return Veska::kNoError;
}

Veska::ErrorCode VeskaImpl::setCustomChordDictionary(const std::vector<Veska::ChordDictionaryEntry>& entries)
{
    bool bHasNoChord = false;
    const VeskaGlobals::Chord noChord;
    // Every entry is checked before anything is stored, so a refused list leaves the old
    // dictionary and type in place.
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const Veska::ChordDictionaryEntry& entry = entries[i];
        // Pairwise comparison whose cost grows with the square of the list length; two equal
        // chords, such as two "C:maj" entries, refuse the whole list.
        for (size_t j = 0; j < entries.size(); ++j)
            if (j != i && entries[j].chord == entry.chord)
                return Veska::kInvalidCustomDictionary;
        // Likelihoods must lie in [0, 1], and NaN is refused.
        if (!isWeight(entry.likelihood))
            return Veska::kInvalidLikelihood;
        // A chord needs both a root and a type, or neither; only the no-chord has neither.
        if (hasRoot(entry.chord) != hasChordType(entry.chord))
            return Veska::kInvalidCustomDictionary;
        if (entry.chord == noChord)
            bHasNoChord = true;
    }

    std::vector<Veska::ChordDictionaryEntry> dictionary(entries);
    // When the caller leaves out the no-chord, it is added with kCustomNoChordLikelihood, so the
    // stored dictionary always contains it.
    if (!bHasNoChord)
        dictionary.push_back(Veska::ChordDictionaryEntry{noChord, kCustomNoChordLikelihood});
    // The swap comes after the copy is complete, so a failed copy or push_back leaves the old
    // dictionary untouched.
    m_CustomDictionary.swap(dictionary);
    m_DictionaryType = Veska::kChordDictionaryCustom;
    return Veska::kNoError;
}

Veska::ErrorCode VeskaImpl::preProcess(const float* const* ppfInput, int iNumOfFrames)
{
    // Audio is accepted only until finishPreProcess succeeds.
    if (m_eState != kPreProcessing)
        return Veska::kPreProcessingFinished;
    try
    {
        // False from the front end means it refused the input.
        return m_FrontEnd.process(ppfInput, iNumOfFrames) ? Veska::kNoError : Veska::kInvalidArgument;
    }
    catch (const std::bad_alloc&)
    {
        return Veska::kOutOfMemory;
    }
}

Veska::ErrorCode VeskaImpl::finishPreProcess()
{
    if (m_eState != kPreProcessing)
        return Veska::kPreProcessingFinished;
    try
    {
        m_FrontEnd.finishProcess();
    }
    catch (const std::bad_alloc&)
    {
        return Veska::kOutOfMemory;
    }
    // Set only after finishProcess returns, so a failure leaves pre-processing open for another
    // attempt.
    m_eState = kPreProcessed;
    return Veska::kNoError;
}

Veska::ErrorCode VeskaImpl::process(const std::vector<VeskaGlobals::Beat>& beats, bool bSubdivideBeats, bool bFrequentChordChanges)
{
    return attemptRun([&] { return runDecoder(beats, bSubdivideBeats, bFrequentChordChanges); });
}

Veska::ErrorCode VeskaImpl::process(bool bFrequentChordChanges)
{
    // An empty beat list without subdivision.
    return attemptRun([&] { return runDecoder(std::vector<VeskaGlobals::Beat>(), false, bFrequentChordChanges); });
}

Veska::ErrorCode VeskaImpl::process(const CLunvexResultIf* pBeatTrackerResult, bool bFrequentChordChanges)
{
    // A refused tracker result is a failed run like any other: no earlier result survives it.
    if (!pBeatTrackerResult)
    {
        // The null check comes before the state check, so a null result drops any decoder even
        // during pre-processing, when the state itself is left unchanged.
        abandonRun();
        return Veska::kInvalidArgument;
    }
    if (m_eState == kPreProcessing)
        return Veska::kNotPreProcessed;
    // The beats are read inside attemptRun, so an invalid_argument from getBeats becomes
    // kInvalidArgument.
    return attemptRun([&] { return runDecoder(getBeats(*pBeatTrackerResult), false, bFrequentChordChanges); });
}

std::vector<VeskaGlobals::Beat> VeskaImpl::getBeats(const CLunvexResultIf& result)
{
    std::vector<VeskaGlobals::Beat> beats;
    const int iBeatsPerBar = result.getBeatsPerBar();
    // A non-positive bar length gives an empty list, which runs the same as a call without beats.
    if (iBeatsPerBar <= 0)
        return beats;
    const int iNumOfBeats = result.getNumBeats();
    if (iNumOfBeats < 0)
        throw std::invalid_argument("getNumBeats");
    // In 64 bits and reduced into 0 .. B - 1 first, so that no index or downbeat overflows.
    const int64_t B = iBeatsPerBar;
    // The offset is reduced into 0 to B-1 even for a negative index. With B = 4 and first downbeat
    // index 1, iOffset = 3, so beat 0 is number 4 and beat 1 is number 1.
    const int64_t iOffset = ((B - static_cast<int64_t>(result.getFirstDownbeatIndex())) % B + B) % B;
    beats.resize(static_cast<size_t>(iNumOfBeats));
    for (int i = 0; i < iNumOfBeats; ++i)
    {
        VeskaGlobals::Beat& beat = beats[static_cast<size_t>(i)];
        // Only time value 0 of each beat is read.
        beat.timeInS = result.getBeatTime(i, 0);
        beat.numberInBar = static_cast<int32_t>((iOffset + i) % B + 1);
        beat.beatsInBar = iBeatsPerBar;
    }
    return beats;
}

Veska::ErrorCode VeskaImpl::attemptRun(const std::function<Veska::ErrorCode()>& run)
{
    // No result may outlive a failed run: getResult answers 8 until the next success.
    try
    {
        return run();
    }
    catch (const std::bad_alloc&)
    {
        abandonRun();
        return Veska::kOutOfMemory;
    }
    catch (const std::invalid_argument&)
    {
        // Refused beats: the caller's list, a tracker's count, or what the decoder checks.
        abandonRun();
        return Veska::kInvalidArgument;
    }
    catch (...)
    {
        abandonRun();
        // Other exceptions are rethrown after the cleanup; Veska's guarded turns them into
        // kUnknownError.
        throw;
    }
}

Veska::ErrorCode VeskaImpl::runDecoder(const std::vector<VeskaGlobals::Beat>& beats, bool bSubdivideBeats, bool bFrequentChordChanges)
{
    if (m_eState == kPreProcessing)
        return Veska::kNotPreProcessed;
    // The caller's beats are checked before the chroma network runs, so that a refused list
    // costs nothing; the subdivision has limits of its own.
    Chromagram2ChordSequenceMapper::checkBeats(beats);
    if (bSubdivideBeats)
        Chromagram2ChordSequenceMapper::interpolateBeatResult(beats);
    decode(beats, bSubdivideBeats, bFrequentChordChanges);
    // Reached only when decode returned without throwing.
    m_eState = kProcessed;
    return Veska::kNoError;
}

void VeskaImpl::abandonRun() noexcept
{
    // Dropping the decoder makes getResult and the decoder accessors report nothing.
    m_pDecoder.reset();
    // Before the pre-processing is finished there is no run to abandon.
    if (m_eState == kProcessed)
        m_eState = kPreProcessed;
}

void VeskaImpl::decode(const std::vector<VeskaGlobals::Beat>& beats, bool bSubdivideBeats, bool bFrequentChordChanges)
{
    // The chroma is computed once, and later runs with other beats or settings reuse it.
    if (!hasChroma())
    {
        m_pChroma = m_FrontEnd.getStackedTrebleAndBassChroma();
        ++m_iNumOfChromaComputations;
    }
    // The old decoder is freed before the new one is allocated, so two decoders never exist at
    // once.
    m_pDecoder.reset();
    // Uses the dictionary type and custom entries in force at this moment.
    m_pDecoder = allocateObject<Chromagram2ChordSequenceMapper>(m_pChroma->getNumFrames(), m_DictionaryType, m_CustomDictionary);
    m_pDecoder->process(*m_pChroma, kTrebleOffset, kBassOffset, m_fTrebleWeight, beats, m_Key, m_fKeyWeight, bFrequentChordChanges,
                        bSubdivideBeats, Chromagram2ChordSequenceMapper::kNoChordWeight);
}

Veska::ErrorCode VeskaImpl::getResult(std::vector<Veska::ChordSequenceElement>& result, bool bMergeRelatedChords) const
{
    // Both checks are needed because discardChroma drops the decoder without changing the state,
    // so kProcessed alone does not prove a decoder exists.
    if (m_eState != kProcessed || !m_pDecoder)
        return Veska::kNoResult;
    m_pDecoder->getResult(result, bMergeRelatedChords);
    return Veska::kNoError;
}

bool VeskaImpl::getChroma(CTimeSeries<float>& out) const
{
    const int iNumOfFrames = m_pChroma ? m_pChroma->getNumFrames() : 0;
    // The output must be empty, hold exactly the frame count (0 when there is no chroma) and have
    // kChromaColumns columns; the stored chroma must have kChromaColumns columns too.
    if (out.getCapacity() != iNumOfFrames || out.getNumFrames() != 0 || out.getNumColumns() != kChromaColumns ||
        (m_pChroma && m_pChroma->getNumColumns() != kChromaColumns))
        return false;
    for (int k = 0; k < iNumOfFrames; ++k)
        out.appendFrame(m_pChroma->getFrame(k), m_pChroma->getTime(k));
    return true;
}

void VeskaImpl::setChroma(const CTimeSeries<float>& in)
{
    const int iNumOfFrames = in.getNumFrames();
    // Built in full in a local object before m_pChroma is replaced, so an exception leaves the old
    // chroma in place.
    auto pChroma = std::make_unique<CTimeSeries<float>>();
    pChroma->initialize(iNumOfFrames, in.getNumColumns(), 0);
    for (int k = 0; k < iNumOfFrames; ++k)
        pChroma->appendFrame(in.getFrame(k), in.getTime(k));
    m_pChroma = std::move(pChroma);
}

void VeskaImpl::discardChroma() noexcept
{
    // Drops the decoder together with the chroma; the state is left as it was.
    m_pDecoder.reset();
    m_pChroma.reset();
}

int VeskaImpl::getNumAnalysisBlocks() const
{
    // 0 before any successful run and after a failed one.
    return m_pDecoder ? m_pDecoder->getNumObservations() : 0;
}

int VeskaImpl::getNumViterbiStates() const
{
    return m_pDecoder ? m_pDecoder->getNumViterbiStates() : 0;
}

void VeskaImpl::getProbabilityMatrix(float** rows) const
{
    // With no decoder or null rows, the rows are left untouched.
    if (m_pDecoder && rows)
        m_pDecoder->getProbabilityMatrix(rows);
}
} // namespace tervan
