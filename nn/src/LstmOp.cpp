#include "LstmOp.h"

#include <algorithm>

#include "kernels/KernelSet.h"

namespace tervan::nn::detail
{

LstmOp::LstmOp(std::string label, const Config& config, std::vector<std::vector<float>> recurrent)
    : Op(std::move(label)), m_config(config), m_recurrent(std::move(recurrent))
{
}

Dims LstmOp::outputShape(const Dims& in) const
{
    if (in.size() != 2)
        fail("needs an input of (steps, features), got " + toString(in));
    if (in[1] != 4 * m_config.units * directions())
        fail("input " + toString(in) + " does not hold the " + std::to_string(4 * m_config.units * directions())
             + " gate inputs per step the recurrence takes");
    if (m_config.returnSequences)
        return {in[0], outputUnits()};
    return {outputUnits()};
}

void LstmOp::run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const
{
    const std::size_t u = m_config.units;
    const std::size_t steps = inShape[0];
    const std::size_t gates = 4 * u * directions();
    const std::size_t outU = outputUnits();
    const bool seq = m_config.returnSequences;
    const std::size_t outPerItem = seq ? checkedMul(steps, outU) : outU;
    // A merge other than concat needs the backward outputs beside the forward ones.
    const bool separate = directions() == 2 && m_config.merge != Merge::Concat;
    const std::size_t backPerItem = separate ? (seq ? checkedMul(steps, u) : u) : 0;
    scratch.resize(std::max(scratch.size(), 6 * u + backPerItem));
    float* const back = scratch.data() + 6 * u;
    const KernelSet& k = kernels();

    for (std::size_t item = 0; item < n; ++item)
    {
        const float* proj = in + item * steps * gates;
        float* y = out + item * outPerItem;
        // With no steps the last state is the zero initial state.
        std::fill(y, y + outPerItem, 0.0f);
        for (std::size_t d = 0; d < directions(); ++d)
        {
            LstmRun run{};
            run.projection = proj + d * 4 * u;
            run.projectionStride = gates;
            run.recurrent = m_recurrent[d].data();
            run.output = separate && d == 1 ? back : y + (d == 1 ? u : 0);
            run.outputStride = seq ? (separate && d == 1 ? u : outU) : 0;
            run.steps = steps;
            run.units = u;
            run.reverse = d == 1;
            run.activation = m_config.activation;
            run.recurrentActivation = m_config.recurrentActivation;
            run.scratch = scratch.data();
            if (separate && d == 1)
                std::fill(back, back + backPerItem, 0.0f);
            k.lstm(run);
        }
        if (!separate)
            continue;
        for (std::size_t i = 0; i < backPerItem; ++i)
        {
            switch (m_config.merge)
            {
            case Merge::Sum:
                y[i] += back[i];
                break;
            case Merge::Mul:
                y[i] *= back[i];
                break;
            case Merge::Ave:
                y[i] = (y[i] + back[i]) * 0.5f;
                break;
            default:
                break;
            }
        }
    }
}

} // namespace tervan::nn::detail
