/*
 * Estimates the tuning frequency from a spectrum whose bands step by 1/iBinsPerSemitone of a
 * semitone upward from fFirstBinFreq. initialize stores this layout and computes the phase that
 * 440 Hz would have relative to the first band. It also precomputes a complex DFT basis that turns
 * once per semitone. estimateTuningFrequency takes the angle of the spectrum's coefficient on that
 * basis and converts its difference from the reference phase into a shift of 440 Hz by a fraction
 * of a semitone. initialize rebuilds the basis and the reference phase together whenever the
 * layout changes.
 */
#include "TuningFrequencyEstimation.h"

#include <cmath>
#include <stdexcept>
#include <utility>

#include "trvVecLib.h"

namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kTwelveTwoPi = 75.398224f; // 12 x 2 pi: phase per octave of a semitone-periodic component
constexpr float kReferenceTuning = 440.f;
constexpr float kSemitonesPerOctave = 12.f;
} // namespace

const float TuningFrequencyEstimation::m_fLog2 = 0.6931472f;

TuningFrequencyEstimation::TuningFrequencyEstimation()
{
    trvVecLibDispatcher(kCPUExtensionBest);
}

// Unlike initialize, bad arguments here throw std::invalid_argument naming the parameter; zero
// bins gives an empty basis.
TuningFrequencyEstimation::TuningFrequencyEstimation(float fFirstBinFreq, int iBinsPerSemitone, int iNumOfBins)
{
    if (!(fFirstBinFreq > 0.f) || !std::isfinite(fFirstBinFreq))
        throw std::invalid_argument("fFirstBinFreq");
    if (iBinsPerSemitone < 1)
        throw std::invalid_argument("iBinsPerSemitone");
    if (iNumOfBins < 0)
        throw std::invalid_argument("iNumOfBins");
    initialize(fFirstBinFreq, iBinsPerSemitone, iNumOfBins);
}

bool TuningFrequencyEstimation::initialize(float fFirstBinFreq, int iBinsPerSemitone, int iNumOfBins)
{
    trvVecLibDispatcher(kCPUExtensionBest);
    if (!(fFirstBinFreq > 0.f) || !std::isfinite(fFirstBinFreq) || iBinsPerSemitone < 1 || iNumOfBins < 0)
        return false;
    // The basis is allocated before any member changes, so a refusal or a thrown std::bad_alloc
    // leaves the object as it was.
    ComplexVector basis(iNumOfBins);
    m_fFirstBinFreq = fFirstBinFreq;
    m_iBinsPerSemitone = iBinsPerSemitone;
    m_iNumOfBins = iNumOfBins;
    m_Basis = std::move(basis);
    computeReferencePhase();
    allocateAndComputeDftBasisFunction();
    return true;
}

float TuningFrequencyEstimation::log2(float y)
{
    // Natural logarithm divided by ln 2.
    return std::log(y) / m_fLog2;
}

float TuningFrequencyEstimation::wrap(float x)
{
    return std::fmod(x + kPi, -kTwoPi);
}

void TuningFrequencyEstimation::computeReferencePhase()
{
    const float fBins = static_cast<float>(m_iBinsPerSemitone);
    // The bins factor cancels, so the phase is -2π times the semitone distance from the first band
    // up to 440 Hz.
    m_fReferencePhase = wrap(((log2(kReferenceTuning / m_fFirstBinFreq) * kSemitonesPerOctave) * fBins) * (-kTwoPi / fBins));
}

void TuningFrequencyEstimation::allocateAndComputeDftBasisFunction()
{
    if (m_Basis.size() != m_iNumOfBins)
        m_Basis.allocate(m_iNumOfBins);
    const float fStep = -kTwoPi / static_cast<float>(m_iBinsPerSemitone);
    for (int k = 0; k < m_iNumOfBins; ++k)
        m_Basis[k] = std::exp(std::complex<float>(0.f, fStep * static_cast<float>(k)));
}

std::complex<float> TuningFrequencyEstimation::computeDFTCoefficient(const Vector<float>& spectrum) const
{
    return m_Basis.dotProduct(spectrum);
}

float TuningFrequencyEstimation::estimateTuningFrequency(const Vector<float>& spectrum) const
{
    const std::complex<float> coefficient = computeDFTCoefficient(spectrum);
    return phase2TuningFreq(std::atan2(coefficient.imag(), coefficient.real()));
}

float TuningFrequencyEstimation::phase2TuningFreq(float theta) const
{
    // Dividing by 12 · 2π turns the phase difference into octaves, so a full 2π is one semitone.
    return kReferenceTuning * std::exp2(std::fmod(m_fReferencePhase - theta + kPi, -kTwoPi) / kTwelveTwoPi);
}

float TuningFrequencyEstimation::frequency2BinIndex(float f) const
{
    // Example: with a first band of 55 Hz and 3 bins per semitone, 110 Hz is 12 semitones up,
    // which gives index 36.
    return (log2(f / m_fFirstBinFreq) * kSemitonesPerOctave) * static_cast<float>(m_iBinsPerSemitone);
}
