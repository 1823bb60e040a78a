#pragma once
// TuningFrequencyEstimation: the concert A of a recording from the phase of one DFT coefficient
// of its averaged whitened band spectrum. With B bands per semitone, energy at well-tuned notes
// repeats every B bands; the phase of the component with that period tells how far the notes lie
// from the 440 Hz grid. The result lies within a quarter tone of 440 Hz.
// The object owns its DFT basis; estimating allocates nothing.

#include <complex>

#include "ComplexVector.h"
#include "trvVector.h"

class TuningFrequencyEstimation
{
public:
    /// ln 2.
    static const float m_fLog2;

    TuningFrequencyEstimation();
    /// As initialize; throws std::invalid_argument ("fFirstBinFreq", "iBinsPerSemitone",
    /// "iNumOfBins") for refused values.
    TuningFrequencyEstimation(float fFirstBinFreq, int iBinsPerSemitone, int iNumOfBins);
    virtual ~TuningFrequencyEstimation() = default;

    // One owner per basis.
    TuningFrequencyEstimation(const TuningFrequencyEstimation&) = delete;
    TuningFrequencyEstimation& operator=(const TuningFrequencyEstimation&) = delete;

    /// Band 0 centred at fFirstBinFreq Hz, iBinsPerSemitone bands per semitone, iNumOfBins bands.
    /// Refused (false, nothing changed) unless the frequency is positive and finite, the bands
    /// per semitone at least 1 and the band count at least 0. Throws std::bad_alloc.
    bool initialize(float fFirstBinFreq, int iBinsPerSemitone, int iNumOfBins);

    /// Tuning frequency in Hz of a band spectrum (its first getNumBins() values are used).
    float estimateTuningFrequency(const Vector<float>& spectrum) const;
    /// Sum of x[k] e^(-j 2 pi k / B) over the bands.
    std::complex<float> computeDFTCoefficient(const Vector<float>& spectrum) const;
    /// Tuning frequency for the phase theta of the DFT coefficient.
    float phase2TuningFreq(float theta) const;
    /// Fractional band index of frequency f.
    float frequency2BinIndex(float f) const;
    /// fmodf(x + pi, -2 pi): the remainder keeps the sign of x + pi.
    static float wrap(float x);

    float getReferencePhase() const { return m_fReferencePhase; }
    float getFirstBinFreq() const { return m_fFirstBinFreq; }
    int getBinsPerSemitone() const { return m_iBinsPerSemitone; }
    int getNumBins() const { return m_iNumOfBins; }
    const ComplexVector& getBasis() const { return m_Basis; }

private:
    void computeReferencePhase();
    void allocateAndComputeDftBasisFunction();
    /// ln(y) / ln 2 in float.
    static float log2(float y);

    float m_fFirstBinFreq = 0.f;
    int m_iBinsPerSemitone = 0;
    int m_iNumOfBins = 0;
    float m_fReferencePhase = 0.f; // phase of a spectrum tuned exactly to 440 Hz, shifted by pi
    ComplexVector m_Basis;
};
