#pragma once
// ChromaPredictor: the chroma network and the chroma time series made from its output. The
// network maps every frame of kNumOfBands standardised log band values to a bass and a treble
// chroma (kNumOfChromaBins sigmoid outputs each, bass first); the series holds them at
// kInterpolationFactor times the frame rate, treble first. The predictor owns its network; the
// series belongs to the caller.

#include <string_view>
#include <vector>

#include "CTimeSeries.h"
#include "tervan/nn/Model.h"
#include "tervan/nn/Tensor.h"
#include "trvVector.h"

class ChromaPredictor
{
public:
    static constexpr int kNumOfBands = 180;        ///< network inputs per frame
    static constexpr int kNumOfChromaBins = 12;    ///< pitch classes C ... B
    static constexpr int kNumOfOutputs = 24;       ///< network outputs per frame: bass 0-11, treble 12-23
    static constexpr int kInterpolationFactor = 2; ///< chroma frames per network frame
    static constexpr int kTrebleColumn = 0;        ///< first treble column of the chord decoder's series
    static constexpr int kBassColumn = 12;         ///< first bass column of the chord decoder's series

    /// Loads the network compiled into the program (Veska_resources::Model).
    ChromaPredictor();
    /// Loads a network from its model text. Throws tervan::nn::Error for a malformed text.
    explicit ChromaPredictor(std::string_view modelText);

    // Owns the network's weights.
    ChromaPredictor(const ChromaPredictor&) = delete;
    ChromaPredictor& operator=(const ChromaPredictor&) = delete;

    /// Runs the network once over all iNumOfFrames frames of kNumOfBands values (input, row after
    /// row; moved into the network's tensor, so pass it with std::move where it is not needed
    /// afterwards). Returns a tensor of iNumOfFrames x kNumOfOutputs. No frame gives an empty
    /// tensor without running the network. A negative count or an input of another size throws
    /// std::invalid_argument, a network whose output is not of that shape std::runtime_error.
    tervan::nn::Tensor predict(std::vector<float> input, int iNumOfFrames) const;

    /// predict, then the chroma of every frame into chroma, which is re-initialised for
    /// kInterpolationFactor x iNumOfFrames frames of kNumOfOutputs columns (treble at
    /// kTrebleColumn, bass at kBassColumn). silentFrames and fFps as for mapChromasToTimeSeries.
    void computeChroma(std::vector<float> input, int iNumOfFrames, const std::vector<int>& silentFrames, float fFps,
                       CTimeSeries<float>& chroma) const;

    /// Appends 2T rows to series for T network frames of kNumOfOutputs values (pNetworkOutput,
    /// row after row): outputs 12-23 go to the 12 columns from iTrebleColumn on, outputs 0-11 to
    /// those from iBassColumn on. Frames listed in silentFrames (ascending) count as all zero.
    /// Network frame t lies at t / fFps seconds; the 2T rows spread evenly over the same span and
    /// are interpolated linearly, clamped at 0. A single frame gives two equal rows, at 0 and
    /// 1 / (2 fFps). Throws std::invalid_argument for a negative T, a column range outside the
    /// series or a frame rate that is not positive and finite.
    static void mapChromasToTimeSeries(const float* pNetworkOutput, int iNumOfFrames, const std::vector<int>& silentFrames,
                                       float fFps, CTimeSeries<float>& series, int iTrebleColumn, int iBassColumn);

    /// Piecewise-linear interpolation of (inPositions, inValues), positions ascending, at
    /// outPositions into outValues; every result is clamped at 0 from below. Outside the input
    /// positions the end values continue, or with bExtrapolate the end segments are extended.
    /// A segment of zero width gives its right value; a single input point is constant, no input
    /// point gives 0. Mismatched sizes throw std::invalid_argument.
    static void interpolate(const Vector<float>& inPositions, const Vector<float>& inValues, const Vector<float>& outPositions,
                            Vector<float>& outValues, bool bExtrapolate);

private:
    tervan::nn::Model m_Model;
};
