/*
 * Builds and applies a bank of triangular filters that turns a linear FFT magnitude spectrum into
 * log-spaced bands. allocate places centres at fRef · 2^(k / binsPerOctave) inside [fMin, fMax]
 * and snaps each one to its nearest FFT bin. Filter f then runs from the previous centre bin to
 * the next one, peaking at its own centre, and its weights are normalised to sum 1 and packed into
 * one shared block. Members are assigned only after every step has succeeded, and free runs first,
 * so a refused or throwing allocate leaves an empty bank whose apply returns false. apply writes
 * one dot product per filter into m_Result.
 */
#include <cmath>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "ChromagramExtraction.h"
#include "trvVecLib.h"

namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

// Far more centres than any spectrum has bins: a larger request is a mistake, not a bank.
constexpr int64_t kMaxNumOfCentres = 1 << 16;

// False for zero, negatives, infinities and NaN, since any comparison with NaN is false.
bool positiveFinite(float x)
{
    return x > 0.f && std::isfinite(x);
}

// Exponent in float, power and product in double, stored as float.
float centreFrequency(int k, float fRef, float binsPerOctave)
{
    const float fExponent = static_cast<float>(k) / binsPerOctave;
    // Example: k = 12, binsPerOctave = 12 and fRef = 440 give 880; k = -12 gives 220.
    return static_cast<float>(static_cast<double>(fRef) * std::pow(2.0, static_cast<double>(fExponent)));
}

// The bin whose frequency is nearest to f; the lower one on equal distance.
int nearestBin(float f, const Vector<float>& binFrequencies)
{
    // Example: with bins at 0, 10 and 20 Hz, f = 15 is 5 Hz from both 10 and 20, and the strict
    // comparison keeps index 1. binFrequencies must hold at least one value.
    int iBest = 0;
    float fBest = std::fabs(binFrequencies[0] - f);
    for (int i = 1; i < binFrequencies.size(); ++i)
    {
        const float fDistance = std::fabs(binFrequencies[i] - f);
        if (fDistance < fBest)
        {
            fBest = fDistance;
            iBest = i;
        }
    }
    return iBest;
}
} // namespace

void ChromagramExtraction::FilterBank::free()
{
    m_Filters.clear();
    m_Weights.reallocate(0);
    m_CentreBins.reallocate(0);
    m_StartBins.reallocate(0);
    m_Result.reallocate(0);
    m_iNumOfFilters = 0;
    m_fFirstBinFreq = 0.f;
    m_iLastBin = 0;
}

bool ChromagramExtraction::FilterBank::allocate(int blockSize, float sampleRate, float binsPerOctave, float fMin,
                                                 float fMax, float fRef, bool removeDuplicates)
{
    free();
    if (blockSize < 4 || !positiveFinite(sampleRate) || !positiveFinite(binsPerOctave) || !positiveFinite(fMin) ||
        !positiveFinite(fMax) || !positiveFinite(fRef) || !(fMin < fMax))
        return false;

    const float fLo = std::floor(std::log2(fMin / fRef) * binsPerOctave);
    const float fHi = std::ceil(std::log2(fMax / fRef) * binsPerOctave);
    // The centre count is checked in double before the casts below, so an absurd range never
    // reaches int.
    if (!std::isfinite(fLo) || !std::isfinite(fHi) || static_cast<double>(fHi) - fLo + 1.0 > kMaxNumOfCentres)
        return false;
    int kLo = static_cast<int>(fLo);
    int kHi = static_cast<int>(fHi);
    // floor and ceil bracket the range, and float rounding can leave an end centre just outside
    // it. Example: fRef 440, 12 per octave and fMin 100 give floor(-25.65) = -26, whose centre at
    // 98.0 Hz is dropped, so kLo becomes -25 (103.8 Hz).
    while (kLo <= kHi && centreFrequency(kLo, fRef, binsPerOctave) < fMin)
        ++kLo;
    while (kHi >= kLo && centreFrequency(kHi, fRef, binsPerOctave) > fMax)
        --kHi;
    const int iNumOfCentres = kHi - kLo + 1;
    if (iNumOfCentres < 2)
        return false;

    // blockSize >= 4 gives at least two bins, so nearestBin always has bins to search; bin i lies
    // at i · sampleRate / blockSize.
    const int iNumOfSpectrumBins = blockSize / 2;
    Vector<float> binFrequencies(iNumOfSpectrumBins);
    for (int i = 0; i < iNumOfSpectrumBins; ++i)
        binFrequencies[i] = static_cast<float>(i) * sampleRate / static_cast<float>(blockSize);

    Vector<int> centreBins(iNumOfCentres);
    int iNumOfCentreBins = 0;
    for (int k = kLo; k <= kHi; ++k)
    {
        const int iBin = nearestBin(centreFrequency(k, fRef, binsPerOctave), binFrequencies);
        // Centres rise, so equal bins can only be neighbours, and comparing with the last kept bin
        // removes every repeat.
        if (removeDuplicates && iNumOfCentreBins > 0 && centreBins[iNumOfCentreBins - 1] == iBin)
            continue;
        centreBins[iNumOfCentreBins++] = iBin;
    }
    // The last centre bin only closes the top of the last filter, so there is one filter fewer
    // than there are centre bins.
    const int F = iNumOfCentreBins - 1;
    if (F < 1)
        return false;

    // Extent of every band first, so that all weights go into one block.
    Vector<int> startBins(F), lengths(F);
    int64_t iTotal = 0;
    for (int f = 0; f < F; ++f)
    {
        // Filter 0 has no centre below it and starts at its own centre, so it only falls.
        const int lo = centreBins[f > 0 ? f - 1 : 0];
        const int c = centreBins[f];
        const int hi = centreBins[f + 1];
        // A band narrower than two bins cannot rise and fall: it is its centre bin alone.
        startBins[f] = hi - lo < 2 ? c : lo;
        lengths[f] = hi - lo < 2 ? 1 : hi - lo;
        iTotal += lengths[f];
    }

    if (iTotal > INT32_MAX)
        throw std::bad_alloc();
    Vector<float> weights(static_cast<int>(iTotal));
    std::vector<Vector<float>::Section> filters;
    filters.reserve(static_cast<size_t>(F));
    int iOffset = 0;
    int iLastBin = 0;
    for (int f = 0; f < F; ++f)
    {
        float* w = weights.data() + iOffset;
        const int start = startBins[f];
        const int length = lengths[f];
        if (length == 1)
        {
            w[0] = 1.f;
        }
        else
        {
            // Example: centre bins 10, 12 and 15 give start 10, length 5 and weights 0, 0.5, 1,
            // 0.667, 0.333. Their sum of 2.5 scales them to 0, 0.2, 0.4, 0.267, 0.133. The upper
            // neighbour's bin itself is not in the band.
            const int c = centreBins[f];
            const int end = start + length;
            int n = 0;
            for (int j = 0; j < c - start; ++j)
                w[n++] = static_cast<float>(j) / static_cast<float>(c - start);
            for (int j = 0; j < end - c; ++j)
                w[n++] = 1.f - static_cast<float>(j) / static_cast<float>(end - c);
            float fSum = 0.f;
            for (int j = 0; j < length; ++j)
                fSum += w[j];
            trvfRealMulC_I(w, 1.f / fSum, length);
        }
        filters.emplace_back(weights, iOffset, length);
        iOffset += length;
        // This tracks the highest bin any filter reads; apply refuses spectra that do not reach
        // it.
        if (start + length - 1 > iLastBin)
            iLastBin = start + length - 1;
    }

    Vector<int> finalCentreBins(iNumOfCentreBins);
    for (int i = 0; i < iNumOfCentreBins; ++i)
        finalCentreBins[i] = centreBins[i];

    m_Result.reallocate(F);
    m_Weights = std::move(weights);
    m_Filters = std::move(filters); // the views stay valid: moving a Vector keeps its storage
    m_CentreBins = std::move(finalCentreBins);
    m_StartBins = std::move(startBins);
    m_iNumOfFilters = F;
    m_fFirstBinFreq = centreFrequency(kLo, fRef, binsPerOctave);
    m_iLastBin = iLastBin;
    return true;
}

bool ChromagramExtraction::FilterBank::apply(const Vector<float>& magnitudes)
{
    if (m_iNumOfFilters < 1 || magnitudes.size() <= m_iLastBin)
        return false;
    float* pfMagnitudes = const_cast<float*>(magnitudes.data());
    for (int f = 0; f < m_iNumOfFilters; ++f)
    {
        Vector<float>::Section& filter = m_Filters[static_cast<size_t>(f)];
        // Each filter's weights meet the magnitudes from its own start bin, so only the bins under
        // that filter take part.
        trvfRealDotProduct(filter.data(), pfMagnitudes + m_StartBins[f], &m_Result[f], filter.size());
    }
    return true;
}

const Vector<float>* ChromagramExtraction::FilterBank::getFilter(int i) const
{
    // Null for an index outside [0, number of filters), so every index gives null while the bank
    // is empty.
    if (i < 0 || i >= m_iNumOfFilters)
        return nullptr;
    return &m_Filters[static_cast<size_t>(i)];
}
