#pragma once
// LstmOp: a Keras LSTM or Bidirectional(LSTM). Each direction runs over the sequence in blocks
// of steps: the block's input projection (x W + b, 4 units per step, gate order i, f, c, o) is
// formed just before the recurrence reaches it, so that the projections of a long sequence are
// never held whole; the input itself can come a block at a time too (runFetched). project and
// recur are those two steps for one block, for a caller that runs the directions itself
// (SequenceStream); the same blocks through them give the same values as runFetched.

#include <functional>
#include <vector>

#include "Activation.h"
#include "Op.h"

namespace tervan::nn::detail
{

class LstmOp : public Op
{
public:
    enum class Merge
    {
        None, // a single direction
        Concat,
        Sum,
        Mul,
        Ave
    };

    struct Config
    {
        std::size_t units;
        Merge merge;
        bool returnSequences;
        Activation activation;
        Activation recurrentActivation;
    };

    /// projection: features x (4 units x directions), row-major, [forward 4u | backward 4u]
    /// per row; bias: 4 units x directions values or empty; recurrent: per direction units x 4
    /// units, row-major (one entry, or forward and backward).
    LstmOp(std::string label, const Config& config, std::size_t features, std::vector<float> projection,
           std::vector<float> bias, std::vector<std::vector<float>> recurrent);

    /// Steps per block: runFetched forms the projections of steps [b kBlockSteps, (b + 1)
    /// kBlockSteps) in one product.
    static constexpr std::size_t kBlockSteps = 512;

    Dims outputShape(const Dims& in) const override;
    bool frameLocal(const Dims&) const override { return false; }
    void run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const override;
    void runFetched(const FrameFetch& fetch, const Dims& inShape, float* out, Scratch& scratch) const override;

    /// Floats per step of the input projections of every direction.
    std::size_t projectionWidth() const { return 4 * m_config.units * directions(); }
    /// Input projections of every direction for count steps (count x features(), contiguous):
    /// out row r (projectionWidth() floats, [forward | backward]) = bias + x_r W.
    void projectAll(const float* in, std::size_t count, float* out) const;
    /// The layer's output for an input of inShape whose projections projectAll gave, all steps
    /// in order; the same values as runFetched on that input.
    void runProjected(const float* projected, const Dims& inShape, float* out, Scratch& scratch) const;

    const Config& config() const { return m_config; }
    std::size_t features() const { return m_features; }
    std::size_t directions() const { return m_recurrent.size(); }

    /// Input projection of one direction for count steps of input (count x features(),
    /// contiguous): out row r (4 units, at out + r ldOut) = bias + x_r W.
    void project(std::size_t direction, const float* in, std::size_t count, float* out, std::size_t ldOut) const;
    /// The recurrence of one direction over count projected steps (rows projectionStride
    /// apart): h of step t to output + t outputStride (0: only the last is left). state holds
    /// 6 units floats (h, c, gate inputs); with resume it goes on from them, otherwise from zero.
    /// The output may overwrite the projection rows (a step reads its row before it writes).
    void recur(std::size_t direction, const float* projected, std::size_t projectionStride, std::size_t count, bool reverse,
               bool resume, float* output, std::size_t outputStride, float* state) const;

private:
    /// Rows of direction d's projections for steps [first, first + count), and their stride.
    using ProjectionSource = std::function<const float*(std::size_t d, std::size_t first, std::size_t count, std::size_t& stride)>;
    void runDirections(std::size_t steps, const ProjectionSource& projections, float* out, Scratch& scratch) const;

    // Per direction: the recurrent weights in the kernels' padded layout (see LstmRun).
    std::vector<std::vector<float>> m_recurrentPadded;
    std::size_t outputUnits() const { return m_config.merge == Merge::Concat ? 2 * m_config.units : m_config.units; }

    Config m_config;
    std::size_t m_features;
    std::vector<float> m_projection;
    std::vector<std::vector<float>> m_recurrent;
    std::vector<std::vector<float>> m_bias;  // per direction, empty without bias
};

} // namespace tervan::nn::detail
