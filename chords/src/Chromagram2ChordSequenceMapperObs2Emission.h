#pragma once
// The chord decoder's emission model: how well one chroma frame fits each chord state. The score
// is the dot product of the frame's treble and bass chroma with the chord's templates, relative
// to the treble chroma's norm, times the chord's likelihood, the no-chord weight for "N" and,
// with a key prior, the chord's key weight. An all-zero frame is silence: 1 for "N", 0 otherwise.
// The model reads the dictionary (not owned), which must outlive it.

#include "Chromagram2ChordSequenceMapper.h"
#include "MusicTheory/Chord.h"
#include "MusicTheory/Key.h"

namespace tervan
{
class Chromagram2ChordSequenceMapper::Obs2Emission : public Viterbi::Obs2Emission
{
public:
    /// Below this key weight the key prior is off.
    static constexpr float kKeyWeightThreshold = 0.0001f;

    /// Copies the templates and computes the key weights. Refused with std::invalid_argument: a
    /// null dictionary, a negative offset, trebleWeight or keyWeight outside [0, 1], a negative
    /// or non-finite noChordWeight. A key prior with a key without root throws the music theory
    /// model's exception.
    Obs2Emission(const VeskaUtils::ChordDictionary* pDictionary, int trebleOffset, int bassOffset, float trebleWeight,
                 const VeskaGlobals::Key& key, float keyWeight, float noChordWeight);
    ~Obs2Emission() override = default;

    Obs2Emission(const Obs2Emission&) = delete;
    Obs2Emission& operator=(const Obs2Emission&) = delete;

    /// The score of state iState for one observation; the frame index takes no part. A state
    /// outside the dictionary throws std::out_of_range, a non-zero observation too short for the
    /// offsets std::invalid_argument.
    float getProbability(int iState, int iFrame, const Vector<float>& observation) override;
    /// Every state's score at once, with the frame's silence test and norm computed once; the
    /// scores are exactly those of getProbability.
    void getProbabilities(int iFrame, const Vector<float>& observation, float* pScores, int iNumOfStates) override;

    /// 1 for a chord in the key (or without key prior), 1 - keyWeight otherwise.
    float getKeyWeight(int iState) const { return m_KeyWeights[iState]; }

    /// A chord is in the key when its pitch classes, root first, are the lower ones of one of the
    /// key's seven diatonic tetrads, compared by chroma index.
    static bool isInKey(const tervan::MusicTheory::Chord& chord, const tervan::MusicTheory::Key& key);

    /// Chords scored side by side: iStride (a multiple of kChordsPerBlock) chords' templates by
    /// bin, bin k's values at pByBin + k * iStride. pDots[c] = the dot of the 12 values of pChroma
    /// with chord c's, summed in bin order like a dot of one chord at a time, so bit for bit the
    /// same.
    static constexpr int kChordsPerBlock = 8;
    static void templateDots(const float* pChroma, const float* pByBin, int iStride, float* pDots);

private:
    void computeKeyWeights();
    // A non-silent observation's score for iState from its template dots.
    float scoreOfDots(int iState, float fTrebleDot, float fBassDot, float fNorm) const;
    // The norm that the scores of a non-silent observation are taken relative to; 0 when the
    // frame counts as silence.
    float getNorm(const Vector<float>& observation) const;
    // The score of a state for observation values o; fNorm from getNorm.
    float score(int iState, const float* o, float fNorm) const;

    const VeskaUtils::ChordDictionary* m_pDictionary;
    int m_iTrebleOffset;
    int m_iBassOffset;
    float m_fTrebleWeight;
    VeskaGlobals::Key m_Key;
    float m_fKeyWeight;
    float m_fNoChordWeight;
    Vector<float> m_KeyWeights;

    int m_iNumOfStates;
    int m_iNoChordState;
    int m_iMinObservationSize;   // values the offsets need
    Vector<float> m_Templates;   // per state: 12 treble, then 12 bass values
    Vector<float> m_Likelihoods;
    // The templates by bin for templateDots: 12 treble, then 12 bass rows of m_iStride values,
    // zero past the last state; the frame's dots go to m_Dots (treble, then bass).
    int m_iStride;
    Vector<float> m_TemplatesByBin;
    Vector<float> m_Dots;
};
} // namespace tervan
