/*
 * Runs an LSTM of one or two directions over blocks of at most kBlockSteps steps. For each block,
 * project sets the rows to bias + x W through the kernel gemm, and recur feeds those rows through
 * the kernel lstm, with h and c carried between blocks in a state buffer. runDirections drives the
 * blocks of each direction, the backward one from the last block, and merges the backward outputs
 * into the forward ones when the merge is not Concat. run, runFetched and runProjected differ only
 * in where the projection rows come from.
 */
#include "LstmOp.h"

#include <algorithm>

#include "kernels/KernelSet.h"

namespace tervan::nn::detail
{

LstmOp::LstmOp(std::string label, const Config& config, std::size_t features, std::vector<float> projection,
               std::vector<float> bias, std::vector<std::vector<float>> recurrent)
    : Op(std::move(label)), m_config(config), m_features(features), m_projection(std::move(projection)),
      m_recurrent(std::move(recurrent))
{
    // The flat bias holds 4 units per direction, forward first; each direction gets its own slice,
    // and an empty bias leaves every slice empty, which project reads as zeros.
    const std::size_t gates = 4 * m_config.units;
    m_bias.resize(directions());
    if (!bias.empty())
        for (std::size_t d = 0; d < directions(); ++d)
            m_bias[d].assign(bias.begin() + static_cast<std::ptrdiff_t>(d * gates),
                             bias.begin() + static_cast<std::ptrdiff_t>((d + 1) * gates));
    const std::size_t u = m_config.units;
    const std::size_t stride = lstmGateStride(u);
    m_recurrentPadded.resize(directions());
    for (std::size_t d = 0; d < directions(); ++d)
    {
        const std::vector<float>& r = m_recurrent[d];
        // A recurrent matrix of any other size gets no padded copy, and recur then passes nullptr
        // for it.
        if (r.size() != u * gates)
            continue;
        std::vector<float>& padded = m_recurrentPadded[d];
        padded.assign(u * 4 * stride, 0.0f);
        // Unit j's u weights for gate g (columns g u to (g + 1) u of row j) move to row j 4 + g of
        // the padded matrix; the floats past u in each stride-wide row stay zero.
        for (std::size_t j = 0; j < u; ++j)
            for (std::size_t g = 0; g < 4; ++g)
                std::copy(r.begin() + static_cast<std::ptrdiff_t>(j * gates + g * u),
                          r.begin() + static_cast<std::ptrdiff_t>(j * gates + (g + 1) * u),
                          padded.begin() + static_cast<std::ptrdiff_t>((j * 4 + g) * stride));
    }
}

Dims LstmOp::outputShape(const Dims& in) const
{
    if (in.size() != 2)
        fail("needs an input of (steps, features), got " + toString(in));
    if (in[1] != m_features)
        fail("input " + toString(in) + " does not hold the " + std::to_string(m_features) + " features per step the weights take");
    if (m_config.returnSequences)
        return {in[0], outputUnits()};
    return {outputUnits()};
}

void LstmOp::run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const
{
    const std::size_t itemSize = product(inShape);
    // outputShape also checks inShape and throws on a mismatch before any item runs.
    const std::size_t outSize = product(outputShape(inShape));
    for (std::size_t item = 0; item < n; ++item)
    {
        const float* x = in + item * itemSize;
        const std::size_t frame = m_features;
        // An item's frames lie end to end, so the block starting at step first begins at x + first
        // features.
        runFetched([x, frame](std::size_t first, std::size_t) { return x + first * frame; }, inShape, out + item * outSize,
                   scratch);
    }
}

void LstmOp::project(std::size_t direction, const float* in, std::size_t count, float* out, std::size_t ldOut) const
{
    const std::size_t gates = 4 * m_config.units;
    const std::vector<float>& bias = m_bias[direction];
    // Each row is preset to the bias, or zeros without one, so the product lands on top of it and
    // gives bias + x W.
    for (std::size_t r = 0; r < count; ++r)
    {
        float* row = out + r * ldOut;
        if (bias.empty())
            std::fill(row, row + gates, 0.0f);
        else
            std::copy(bias.begin(), bias.end(), row);
    }
    // Direction d's weights are the column block [d 4u, (d + 1) 4u) of the shared projection
    // matrix, hence the offset d gates and the leading dimension gates x directions.
    kernels().gemm(count, gates, m_features, in, m_features, m_projection.data() + direction * gates, gates * directions(), out,
                   ldOut);
}

void LstmOp::recur(std::size_t direction, const float* projected, std::size_t projectionStride, std::size_t count,
                   bool reverse, bool resume, float* output, std::size_t outputStride, float* state) const
{
    LstmRun run{};
    run.projection = projected;
    run.projectionStride = projectionStride;
    run.recurrent = m_recurrent[direction].data();
    run.recurrentPadded = m_recurrentPadded[direction].empty() ? nullptr : m_recurrentPadded[direction].data();
    run.output = output;
    run.outputStride = outputStride;
    run.steps = count;
    run.units = m_config.units;
    run.reverse = reverse;
    run.resume = resume;
    run.activation = m_config.activation;
    run.recurrentActivation = m_config.recurrentActivation;
    // state serves as the kernel's scratch; its h and c are what a resumed block goes on from.
    run.scratch = state;
    kernels().lstm(run);
}

void LstmOp::runFetched(const FrameFetch& fetch, const Dims& inShape, float* out, Scratch& scratch) const
{
    const std::size_t gates = 4 * m_config.units;
    // Room for one block: min(kBlockSteps, steps) rows of 4 units, at least one row so that a
    // zero-step input still allocates. E.g. 1000 steps, 64 units: 512 x 256 floats.
    std::vector<float> projected(checkedMul(std::min(kBlockSteps, std::max<std::size_t>(inShape[0], 1)), gates));
    runDirections(
        inShape[0],
        [&](std::size_t d, std::size_t first, std::size_t count, std::size_t& stride) {
            // The one buffer serves every block and direction; runDirections calls recur on it
            // before asking for the next block's projections.
            project(d, fetch(first, count), count, projected.data(), gates);
            stride = gates;
            return static_cast<const float*>(projected.data());
        },
        out, scratch);
}

void LstmOp::projectAll(const float* in, std::size_t count, float* out) const
{
    // Each direction's 4 units of columns sit side by side in a row of projectionWidth floats,
    // forward first.
    for (std::size_t d = 0; d < directions(); ++d)
        project(d, in, count, out + d * 4 * m_config.units, projectionWidth());
}

void LstmOp::runProjected(const float* projected, const Dims& inShape, float* out, Scratch& scratch) const
{
    const std::size_t width = projectionWidth();
    runDirections(
        inShape[0],
        [&](std::size_t d, std::size_t first, std::size_t, std::size_t& stride) {
            stride = width;
            // Every row was formed beforehand, so a block is just an offset: row first, column
            // block d.
            return projected + first * width + d * 4 * m_config.units;
        },
        out, scratch);
}

void LstmOp::runDirections(std::size_t steps, const ProjectionSource& projections, float* out, Scratch& scratch) const
{
    const std::size_t u = m_config.units;
    const std::size_t outU = outputUnits();
    const bool seq = m_config.returnSequences;
    // Per item: steps x outU floats with sequences, otherwise one row of outU.
    const std::size_t outPerItem = seq ? checkedMul(steps, outU) : outU;
    // A merge other than concat needs the backward outputs beside the forward ones.
    const bool separate = directions() == 2 && m_config.merge != Merge::Concat;
    const std::size_t backPerItem = separate ? (seq ? checkedMul(steps, u) : u) : 0;
    // scratch holds the 6 units of recurrence state, then the backward outputs when they are kept
    // apart.
    scratch.resize(std::max(scratch.size(), 6 * u + backPerItem));
    float* const back = scratch.data() + 6 * u;

    float* y = out;
    // With no steps the last state is the zero initial state.
    std::fill(y, y + outPerItem, 0.0f);
    for (std::size_t d = 0; d < directions(); ++d)
    {
        const bool reverse = d == 1;
        // With Concat, backward h fills the right half of each output row (offset u, stride outU);
        // other merges write it to back with stride u. E.g. 32 units with Concat: forward to
        // columns 0 to 31, backward to 32 to 63.
        float* const output = separate && reverse ? back : y + (reverse ? u : 0);
        // A stride of 0 without sequences makes every step write the same row, leaving only the
        // last h.
        const std::size_t outputStride = seq ? (separate && reverse ? u : outU) : 0;
        if (separate && reverse)
            std::fill(back, back + backPerItem, 0.0f);
        // Blocks in the direction's own order; within a block the kernel runs backwards too.
        const std::size_t numBlocks = (steps + kBlockSteps - 1) / kBlockSteps;
        for (std::size_t b = 0; b < numBlocks; ++b)
        {
            // Backward goes from the last block: with 1100 steps the blocks start at 1024, 512 and
            // 0, with counts 76, 512 and 512.
            const std::size_t first = (reverse ? numBlocks - 1 - b : b) * kBlockSteps;
            const std::size_t count = std::min(kBlockSteps, steps - first);
            std::size_t stride = 0;
            const float* rows = projections(d, first, count, stride);
            // resume is false only for a direction's first block, so each direction starts from
            // the zero state.
            recur(d, rows, stride, count, reverse, b > 0, output + (seq ? first * outputStride : 0), outputStride,
                  scratch.data());
        }
    }
    if (!separate)
        return;
    // Element by element over the backward outputs; Ave halves the sum of the two directions.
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

} // namespace tervan::nn::detail
