#pragma once
// Hopping: turns a stream of hops into overlapping frames. Each process call takes exactly one
// hop of new samples and returns the latest frame: the previous frame shifted left by one hop
// with the new hop at its end. The frame starts as zeros (after reset).

#include <cstdint>
#include <string>

#include "tervan/Algorithm.h"
#include "tervan/AlgorithmExtensions.h"
#include "tervan/Parameter.h"
#include "trvVector.h"

namespace tervan
{
class Hopping : public Algorithm<Vector<float>, Vector<float> >, public AlgorithmExtensions::IntroducesLatency
{
public:
    struct PrepareParameters
    {
        /// Frame length in samples (> 0).
        static const Parameter<int> blockSize;
        /// New samples per process call (> 0, at most blockSize).
        static const Parameter<int> hopSize;
    };

    explicit Hopping(const std::string& id);
    ~Hopping() override;

    /// Fixed to the hop size (0 before the first prepare).
    Specification<Vector<float> > getInputRequirements() const override;
    /// Fixed to the block size.
    Specification<Vector<float> > getOutputRequirements() const override;

    int getBlockSize() const { return m_frame.size(); }
    /// blockSize - hopSize samples.
    int getLatencyInSamples() const override;
    /// How many samples of the frame are real input: hops seen so far times the hop size, at
    /// most the block size.
    int getNumSamplesInBuffer() const;

protected:
    /// Also refuses a hop larger than the block.
    Result onCanPrepare(const Parameters& parameters) const override;
    void onPrepare(const Parameters& parameters) override;
    /// Zeroes the frame; the hop count goes on.
    void onReset() override;
    void onReleaseResources() override;
    void onProcess(const Vector<float>& input, Vector<float>& output) override;

private:
    Vector<float> m_frame;
    int m_iHopSize = 0;
    uint64_t m_uiFrameCount = 0; // process calls since the last prepare
};

} // namespace tervan
