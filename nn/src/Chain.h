#pragma once
// Chain: the ops of a model in order, and the way they run. Consecutive frame-local ops run
// together on blocks of frames, so that between two whole-sequence steps only the input and
// the output of the block's last op exist for all frames (or, before an LSTM with fewer gate
// inputs than the frames are wide, that LSTM's input projections).

#include <functional>
#include <memory>
#include <vector>

#include "Op.h"
#include "tervan/nn/Model.h"

namespace tervan::nn::detail
{

class LstmOp;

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
    /// The same on an input whose frames (rows along the first axis) the source supplies: block
    /// by block when the first op is frame-local or reads its input in blocks itself, otherwise
    /// gathered whole first.
    std::vector<float> run(const RowSource& source, const Dims& inShape, Dims& outShape) const;
    /// The chain after its first op, given that op's output for an input of inShape (taken
    /// over and released once the next op has run); sets outShape to the chain's output.
    std::vector<float> runAfterFirst(std::vector<float> firstOutput, const Dims& inShape, Dims& outShape) const;

    std::size_t size() const { return m_ops.size(); }
    const Op& op(std::size_t i) const { return *m_ops[i]; }

private:
    /// shapes[i] is op i's input, the last entry the chain's output.
    std::vector<Dims> shapesFor(const Dims& inShape) const;
    /// Runs ops [first, end) on src, op first's input; with bOwned, owned holds src (else src is
    /// the caller's input and the output is a copy of it when no op computes).
    std::vector<float> runFrom(std::size_t first, const float* src, std::vector<float> owned, bool bOwned,
                               const std::vector<Dims>& shapes, Scratch& scratch) const;
    /// Runs ops [first, last), all frame-local, on blocks of frames; a single op gets every
    /// frame in one block unless bBounded. With projectInto, each block's output is turned into
    /// that LSTM's input projections, and those are what is returned.
    std::vector<float> runBlocks(const FrameFetch& fetch, std::size_t first, std::size_t last,
                                 const std::vector<Dims>& shapes, Scratch& scratch, bool bBounded,
                                 const LstmOp* projectInto = nullptr) const;
    /// Runs the frame-local ops from op first on and sets end past them; when an LSTM with
    /// narrower projections follows, their output goes straight into its projections,
    /// releaseInput drops the input, the LSTM runs too and end moves past it.
    std::vector<float> runFrameLocal(const FrameFetch& fetch, std::size_t first, std::size_t& end,
                                     const std::vector<Dims>& shapes, Scratch& scratch, bool bBounded,
                                     const std::function<void()>& releaseInput) const;
    /// Op i when it is an LSTM over a sequence whose input projections are narrower than its
    /// input frames: the frame-local ops before it then hand it projections instead of frames.
    const LstmOp* projectedLstmAt(std::size_t i, const std::vector<Dims>& shapes) const;
    /// The end of the run of frame-local ops that starts at op first.
    std::size_t frameLocalEnd(std::size_t first, const std::vector<Dims>& shapes) const;

    std::vector<std::unique_ptr<Op>> m_ops;
};

} // namespace tervan::nn::detail
