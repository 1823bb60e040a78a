// ChromagramExtraction: the chroma network's prediction and the chroma time series.

#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "ChromaPredictor.h"
#include "ChromagramExtraction.h"

// Compilation stops here if the front-end and the network disagree on the band count or the
// interpolation factor.
static_assert(ChromagramExtraction::kNumOfBands == ChromaPredictor::kNumOfBands, "the network reads the front-end's bands");
static_assert(ChromagramExtraction::kInterpolationFactor == ChromaPredictor::kInterpolationFactor,
              "the chroma series has the front-end's frame count");

// Runs the network on the stored input and returns a new series that the caller owns. Throws
// std::logic_error when there is no input yet and std::bad_alloc when the frame counts would
// overflow int. The output and its frame count are kept, so mapChromasToTimeSeries can later fill
// other series from the same prediction.
std::unique_ptr<CTimeSeries<float>> ChromagramExtraction::getStackedTrebleAndBassChroma()
{
    const float* pfInput = getNetworkInput();
    if (!pfInput)
        throw std::logic_error("ChromagramExtraction: no network input yet");
    const int T = m_iNumOfNetworkFrames;
    // Keeps kInterpolationFactor · T frames of kNumOfOutputs values each within int, which also
    // covers the chroma frame count computed below.
    if (T > std::numeric_limits<int>::max() / (kInterpolationFactor * ChromaPredictor::kNumOfOutputs))
        throw std::bad_alloc();

    // The shifted copy goes straight into the network's tensor; the stored input stays as it is.
    std::vector<float> input(static_cast<size_t>(T) * kNumOfBands);
    if (!copyShiftedNetworkInput(input.data(), input.size()))
        throw std::logic_error("ChromagramExtraction: no network input yet");
    loadNetwork();
    // input is moved into predict and is not touched afterwards.
    const tervan::nn::Tensor output = m_pNetwork->predict(std::move(input), T);
    m_NetworkOutput.assign(output.values().begin(), output.values().end());
    m_iNumOfPredictedFrames = T;

    const int iNumOfChromaFrames = kInterpolationFactor * T;
    auto pChroma = std::make_unique<CTimeSeries<float>>();
    // One spare frame: writing the last frame then needs no growth (which would copy them all).
    pChroma->initialize(iNumOfChromaFrames + 1, ChromaPredictor::kNumOfOutputs, iNumOfChromaFrames);
    mapChromasToTimeSeries(*pChroma, ChromaPredictor::kTrebleColumn, ChromaPredictor::kBassColumn);
    return pChroma;
}

void ChromagramExtraction::mapChromasToTimeSeries(CTimeSeries<float>& series, int iTrebleColumn, int iBassColumn) const
{
    // Reads the network output and frame count stored by the last getStackedTrebleAndBassChroma,
    // together with the silent frames and the frame rate.
    ChromaPredictor::mapChromasToTimeSeries(m_NetworkOutput.data(), m_iNumOfPredictedFrames, m_SilentFrames, getFps(), series,
                                            iTrebleColumn, iBassColumn);
}

void ChromagramExtraction::interpolate(const Vector<float>& inPositions, const Vector<float>& inValues,
                                       const Vector<float>& outPositions, Vector<float>& outValues, bool bExtrapolate) const
{
    ChromaPredictor::interpolate(inPositions, inValues, outPositions, outValues, bExtrapolate);
}
