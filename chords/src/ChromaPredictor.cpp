/*
 * Loads the chroma network from model text and runs it once over all frames. The resulting frames
 * x 24 output becomes a chroma time series at twice the frame rate. computeChroma chains predict
 * and mapChromasToTimeSeries. mapChromasToTimeSeries zeroes silent frames, interpolates each of
 * the 24 outputs over time with interpolate, and appends rows with treble and bass at the caller's
 * columns.
 */
#include "ChromaPredictor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

#include "VeskaResources.h"
#include "tervan/nn/Shape.h"
#include "trvVecLib.h"

namespace
{
const trvVecLibStartupDispatch s_startupDispatch;

// Agreed tolerance of the chroma network's stored test case; the library loads without running it.
constexpr float kModelTolerance = 1e-5f;

// NaN is not below zero, so it passes through unchanged.
float clampAtZero(float fValue)
{
    return fValue < 0.f ? 0.f : fValue;
}
} // namespace

// Delegates to the text constructor with the model text built into the program.
ChromaPredictor::ChromaPredictor() : ChromaPredictor(Veska_resources::getModelText())
{
}

ChromaPredictor::ChromaPredictor(std::string_view modelText)
    : m_Model(tervan::nn::readModelFromString(modelText, false, tervan::nn::Logger(), kModelTolerance))
{
}

tervan::nn::Tensor ChromaPredictor::predict(std::vector<float> input, int iNumOfFrames) const
{
    if (iNumOfFrames < 0)
        throw std::invalid_argument("iNumOfFrames");
    const std::size_t T = static_cast<std::size_t>(iNumOfFrames);
    // Both checks are needed because division alone accepts a size with a remainder. Example: 3
    // frames need exactly 540 values.
    if (input.size() / kNumOfBands != T || input.size() % kNumOfBands != 0)
        throw std::invalid_argument("input");
    // Returns a 0 x 24 tensor without calling the network.
    if (iNumOfFrames == 0)
        return tervan::nn::Tensor(tervan::nn::Shape{0, static_cast<std::size_t>(kNumOfOutputs)});

    std::vector<tervan::nn::Tensor> inputs;
    // The tensor shape is frames x bands x 1. input is moved in, so its storage goes to the
    // tensor.
    inputs.emplace_back(tervan::nn::Shape{T, static_cast<std::size_t>(kNumOfBands), 1}, std::move(input));
    std::vector<tervan::nn::Tensor> outputs = m_Model.predict(inputs);
    if (outputs.size() != 1 || outputs[0].shape() != tervan::nn::Shape{T, static_cast<std::size_t>(kNumOfOutputs)})
        throw std::runtime_error("chroma network: output is not one tensor of frames x 24 values");
    return std::move(outputs[0]);
}

void ChromaPredictor::computeChroma(std::vector<float> input, int iNumOfFrames, const std::vector<int>& silentFrames, float fFps,
                                    CTimeSeries<float>& chroma) const
{
    // Keeps 2 T + 1, the capacity given to initialize below, inside the int range.
    if (iNumOfFrames > std::numeric_limits<int>::max() / kInterpolationFactor - 1)
        throw std::bad_alloc();
    const tervan::nn::Tensor output = predict(std::move(input), iNumOfFrames);
    // Example: T = 100 gives capacity 201 and increment 200. Growth needs count 200, but only rows
    // 0..199 are appended, so no copy occurs.
    const int iNumOfChromaFrames = kInterpolationFactor * iNumOfFrames;
    // One spare frame: writing the last frame then needs no growth (which would copy them all).
    chroma.initialize(iNumOfChromaFrames + 1, kNumOfOutputs, iNumOfChromaFrames);
    mapChromasToTimeSeries(output.data(), iNumOfFrames, silentFrames, fFps, chroma, kTrebleColumn, kBassColumn);
}

void ChromaPredictor::mapChromasToTimeSeries(const float* pNetworkOutput, int iNumOfFrames, const std::vector<int>& silentFrames,
                                             float fFps, CTimeSeries<float>& series, int iTrebleColumn, int iBassColumn)
{
    const int iNumOfColumns = series.getNumColumns();
    if (iNumOfFrames < 0)
        throw std::invalid_argument("iNumOfFrames");
    if (!(fFps > 0.f) || !std::isfinite(fFps))
        throw std::invalid_argument("fFps");
    if (iTrebleColumn < 0 || iTrebleColumn > iNumOfColumns - kNumOfChromaBins)
        throw std::invalid_argument("iTrebleColumn");
    if (iBassColumn < 0 || iBassColumn > iNumOfColumns - kNumOfChromaBins)
        throw std::invalid_argument("iBassColumn");
    // With no frames nothing is appended, and a null output pointer is accepted.
    if (iNumOfFrames == 0)
        return;
    if (!pNetworkOutput)
        throw std::invalid_argument("pNetworkOutput");
    // interpolated holds 24 x 2T values, so 48 T must fit in an int.
    if (iNumOfFrames > std::numeric_limits<int>::max() / (kInterpolationFactor * kNumOfOutputs))
        throw std::bad_alloc();

    const int T = iNumOfFrames;
    const int M = kInterpolationFactor * T;

    // Chroma frame times and network frame times, both from 0 to (T - 1) / fps.
    Vector<float> chromaTimes(M);
    Vector<float> networkTimes(T);
    if (T == 1)
    {
        // Nothing to interpolate between: the single frame is held for one chroma period.
        const float fChromaPeriod = 1.f / (static_cast<float>(kInterpolationFactor) * fFps);
        for (int i = 0; i < M; ++i)
            chromaTimes[i] = static_cast<float>(i) * fChromaPeriod;
    }
    else
    {
        // Example: T = 3 at 10 fps spans 0.2 s. The 6 chroma frames fall every 0.04 s and the
        // network frames at 0, 0.1 and 0.2 s, so the first and last chroma frames coincide with
        // network frames.
        const float fSpan = static_cast<float>(T - 1) / fFps;
        const float fChromaStep = fSpan / static_cast<float>(M - 1);
        const float fNetworkStep = fSpan / static_cast<float>(T - 1);
        for (int i = 0; i < M; ++i)
            chromaTimes[i] = static_cast<float>(i) * fChromaStep;
        for (int t = 0; t < T; ++t)
            networkTimes[t] = static_cast<float>(t) * fNetworkStep;
    }

    // One network column at a time, interpolated into column-major chroma values.
    Vector<float> column(T);
    Vector<float> interpolated(kNumOfOutputs * M);
    for (int c = 0; c < kNumOfOutputs; ++c)
    {
        for (int t = 0; t < T; ++t)
        {
            // binary_search needs silentFrames sorted ascending. Indices outside 0..T-1 match no
            // frame.
            const bool bSilent = std::binary_search(silentFrames.begin(), silentFrames.end(), t);
            column[t] = bSilent ? 0.f : pNetworkOutput[static_cast<std::size_t>(t) * kNumOfOutputs + c];
        }
        // A single network frame interpolates to a constant.
        Vector<float>::Section out(interpolated.data() + static_cast<std::size_t>(c) * M, M);
        interpolate(networkTimes, column, chromaTimes, out, false);
    }

    // Network outputs 12-23 are the treble chroma, 0-11 the bass chroma.
    Vector<float> row(iNumOfColumns);
    for (int i = 0; i < M; ++i)
    {
        for (int k = 0; k < kNumOfChromaBins; ++k)
        {
            // Treble columns take outputs 12-23 and bass columns outputs 0-11, each read at chroma
            // frame i of that output's block.
            row[iTrebleColumn + k] = interpolated[(kNumOfChromaBins + k) * M + i];
            row[iBassColumn + k] = interpolated[k * M + i];
        }
        // Appends rather than replaces, so these rows follow any frames already in series.
        series.appendFrame(row.data(), chromaTimes[i]);
    }
}

void ChromaPredictor::interpolate(const Vector<float>& inPositions, const Vector<float>& inValues, const Vector<float>& outPositions,
                                  Vector<float>& outValues, bool bExtrapolate)
{
    if (inValues.size() != inPositions.size())
        throw std::invalid_argument("inValues");
    if (outValues.size() != outPositions.size())
        throw std::invalid_argument("outValues");

    const int n = inPositions.size();
    const int iNumOut = outPositions.size();
    // With fewer than two points there is no segment: one point gives a constant, and no point
    // gives 0.
    if (n < 2)
    {
        const float fValue = n == 0 ? 0.f : clampAtZero(inValues[0]);
        for (int i = 0; i < iNumOut; ++i)
            outValues[i] = fValue;
        return;
    }

    const float* x = inPositions.data();
    const float* y = inValues.data();
    for (int i = 0; i < iNumOut; ++i)
    {
        const float a = outPositions[i];
        // Segment k spans x[k] .. x[k + 1]: the last one from x[n - 2] on, else the first that reaches a.
        int k = n - 2;
        if (!(a >= x[n - 2]))
            k = static_cast<int>(std::lower_bound(x + 1, x + n - 1, a) - (x + 1));
        const float x0 = x[k];
        const float x1 = x[k + 1];
        float fValue;
        // Without extrapolation, a point left of the first position or right of the last takes the
        // nearer end value.
        if (!bExtrapolate && a < x0)
            fValue = y[k];
        else if (!bExtrapolate && a > x1)
            fValue = y[k + 1];
        else if (x1 - x0 == 0.f)
            fValue = y[k + 1];
        else
            fValue = y[k] + (a - x0) * (y[k + 1] - y[k]) / (x1 - x0);
        // Negative results, for example from extrapolation, are cut to 0.
        outValues[i] = clampAtZero(fValue);
    }
}
