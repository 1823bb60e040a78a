#pragma once
// Chain: the ops of a model in order, and the way they run. Consecutive frame-local ops run
// together on blocks of frames, so that between two whole-sequence steps only the input and
// the output of the block's last op exist for all frames.

#include <memory>
#include <vector>

#include "Op.h"

namespace tervan::nn::detail
{

class Chain
{
public:
    explicit Chain(std::vector<std::unique_ptr<Op>> ops);
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    /// Item shape the chain gives for an input item shape; sizes may be kUnknown. Throws Error
    /// naming the first layer that cannot take its input.
    Dims outputShape(const Dims& in) const;

    /// Runs on one input item whose shape outputShape accepted; returns the output values and
    /// sets outShape.
    std::vector<float> run(const float* in, const Dims& inShape, Dims& outShape) const;

private:
    /// Runs ops [first, last), all frame-local, on blocks of frames; shapes[i] is op i's input.
    std::vector<float> runBlocks(const float* in, std::size_t first, std::size_t last, const std::vector<Dims>& shapes,
                                 Scratch& scratch) const;

    std::vector<std::unique_ptr<Op>> m_ops;
};

} // namespace tervan::nn::detail
