#pragma once
// LstmOp: a Keras LSTM or Bidirectional(LSTM). Each direction runs over the sequence in blocks
// of steps: the block's input projection (x W + b, 4 units per step, gate order i, f, c, o) is
// formed just before the recurrence reaches it, so that the projections of a long sequence are
// never held whole; the input itself can come a block at a time too (runFetched).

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

    Dims outputShape(const Dims& in) const override;
    bool frameLocal(const Dims&) const override { return false; }
    void run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const override;
    void runFetched(const FrameFetch& fetch, const Dims& inShape, float* out, Scratch& scratch) const override;

private:
    std::size_t directions() const { return m_recurrent.size(); }
    std::size_t outputUnits() const { return m_config.merge == Merge::Concat ? 2 * m_config.units : m_config.units; }

    Config m_config;
    std::size_t m_features;
    std::vector<float> m_projection;
    std::vector<std::vector<float>> m_recurrent;
    std::vector<std::vector<float>> m_bias;  // per direction, empty without bias
};

} // namespace tervan::nn::detail
