#pragma once
// KnownStates: downbeats the caller already knows, turned into constraints on the decoding. For
// each known downbeat: the frame it lies on (snapped to the strongest beat activation within a
// quarter beat of the given time), the downbeat state the decoder must take there, and the
// states that stay allowed from that frame on (every position of that meter at tempi within the
// tolerance).

#include <map>
#include <vector>

#include "Lunvex.h"
#include "LunvexStateSpace.h"
#include "tervan/nn/Tensor.h"
#include "trvVector.h"

namespace tervan
{
class KnownStates
{
public:
    /// networkOutput: the beat network's output, frames x (beat, downbeat, no beat). Each known
    /// downbeat needs a finite time whose quarter-beat window reaches the output's frames, a
    /// finite tempo above 0 and a finite tolerance >= 0 (else std::invalid_argument), and a meter
    /// of the space (else std::out_of_range). When no tempo of the grid lies within the
    /// tolerance, the states at the tempo of the required downbeat state are allowed. Of several
    /// downbeats on one frame the first one counts. The space must outlive this object.
    KnownStates(const std::vector<Lunvex::KnownDownbeat>& knownDownbeats, LunvexStateSpace& stateSpace,
                const nn::Tensor& networkOutput);

    /// Frame of a known downbeat, within the output's frames.
    int quantizeToFrame(const Lunvex::KnownDownbeat& knownDownbeat, const nn::Tensor& networkOutput) const;

    bool frameStateIsKnown(int frame) const { return m_KnownStates.count(frame) != 0; }
    /// The state index required at a known frame; any other frame throws std::out_of_range.
    int getKnownStateIdxForKnownFrame(int frame) const;
    /// State indices allowed at a frame (ascending): those of the latest known frame not after
    /// it, or every state before the first known frame.
    const std::vector<int>& getNonExcludedStateIdxs(int frame) const;
    /// True for the list of every state.
    bool allowsAllStates(const std::vector<int>& stateIdxs) const { return &stateIdxs == &m_AllStates; }

    /// values[i] *= the Gaussian window of the same length.
    void multiplyWithGaussianWindow(Vector<float>& values) const;
    /// Fills the window: for odd length 2w + 1, exp(-0.5 (x / sigma)^2) at offsets x = -w .. w
    /// from the centre, sigma a quarter of the length.
    void generateGaussianWindow(Vector<float>& window) const;

private:
    int m_iHopSizeInMs;
    std::map<int, int> m_KnownStates;
    std::map<int, std::vector<int>> m_AllowedStates;
    std::vector<int> m_AllStates;
};
} // namespace tervan
