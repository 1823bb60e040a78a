#pragma once
// LstmOp: the recurrent part of a Keras LSTM or Bidirectional(LSTM). Its input is the per-step
// input projection (x W + b) that a DenseOp before it computed for all steps at once: 4 units
// per step and direction, the forward direction first.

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

    /// recurrent: per direction units x 4 units, row-major (one entry, or forward and backward).
    LstmOp(std::string label, const Config& config, std::vector<std::vector<float>> recurrent);

    Dims outputShape(const Dims& in) const override;
    bool frameLocal(const Dims&) const override { return false; }
    void run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const override;

private:
    std::size_t directions() const { return m_recurrent.size(); }
    std::size_t outputUnits() const { return m_config.merge == Merge::Concat ? 2 * m_config.units : m_config.units; }

    Config m_config;
    std::vector<std::vector<float>> m_recurrent;
};

} // namespace tervan::nn::detail
