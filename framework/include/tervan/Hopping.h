#pragma once
// Hopping: turns a stream of hops into overlapping frames. Each process call takes exactly one
// hop of new samples and returns the latest frame: the previous frame shifted left by one hop
// with the new hop at its end. The frame starts as zeros (after reset). processInPlace does the
// same and lends the frame out instead of copying it.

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

    /// process without the copy: takes one hop and returns the latest frame, a view of the
    /// block's own buffer (read only; valid until the next call, reset or release). Throws as
    /// process.
    Vector<float>::Section processInPlace(const Vector<float>& input);

    int getBlockSize() const { return m_iBlockSize; }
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
    /// Moves the frame on by the hop in input.
    void advance(const Vector<float>& input);

    // The frame is m_iBlockSize samples from m_iStart on. Hops are appended behind it, so the
    // frame moves through the buffer and is shifted back to its start only when it reaches the end.
    Vector<float> m_buffer;
    int m_iBlockSize = 0;
    int m_iStart = 0;
    int m_iHopSize = 0;
    uint64_t m_uiFrameCount = 0; // process calls since the last prepare
};

} // namespace tervan
