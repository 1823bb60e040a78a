/*
 * Folds BatchNormalization's mean, variance, gamma and beta into one scale and one shift per
 * channel at construction. run is then a single kernel pass computing x * scale + shift along the
 * channel axis, which itemAxis maps from Keras numbering to the item's own axes.
 */
#include "BatchNormOp.h"

#include <cmath>

#include "kernels/KernelSet.h"

namespace tervan::nn::detail
{

BatchNormOp::BatchNormOp(std::string label, int kerasAxis, float epsilon, const std::vector<float>& mean,
                         const std::vector<float>& variance, const std::vector<float>& gamma,
                         const std::vector<float>& beta)
    : Op(std::move(label)), m_kerasAxis(kerasAxis), m_scale(mean.size()), m_shift(mean.size())
{
    for (std::size_t c = 0; c < mean.size(); ++c)
    {
        const float g = gamma.empty() ? 1.0f : gamma[c];
        const float b = beta.empty() ? 0.0f : beta[c];
        // Example: variance 3, epsilon 1, gamma 2, mean 4 and beta 1 give scale 2 / 2 = 1 and
        // shift 1 - 4 * 1 = -3.
        m_scale[c] = g / std::sqrt(variance[c] + epsilon);
        m_shift[c] = b - mean[c] * m_scale[c];
    }
}

std::size_t BatchNormOp::itemAxis(std::size_t rank) const
{
    // Keras counts the batch axis, which Dims lack, so Keras axis 1 is item axis 0. For example,
    // kerasAxis -1 on rank 3 gives 3, which is item axis 2.
    const long full = static_cast<long>(rank) + 1;
    const long axis = m_kerasAxis < 0 ? m_kerasAxis + full : m_kerasAxis;
    if (axis < 1 || axis >= full)
        fail("axis " + std::to_string(m_kerasAxis) + " is not an axis of an input of rank " + std::to_string(rank)
             + " (plus the batch axis)");
    return static_cast<std::size_t>(axis - 1);
}

Dims BatchNormOp::outputShape(const Dims& in) const
{
    const std::size_t axis = itemAxis(in.size());
    if (in[axis] != m_scale.size())
        fail("input " + toString(in) + " does not have the " + std::to_string(m_scale.size())
             + " channels the parameters hold on axis " + std::to_string(m_kerasAxis));
    return in;
}

// Frame-local only when the channels lie past the first (frame) axis, so each frame is normalised
// without the others.
bool BatchNormOp::frameLocal(const Dims& in) const { return in.size() >= 2 && itemAxis(in.size()) != 0; }

void BatchNormOp::run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch&) const
{
    const std::size_t axis = itemAxis(inShape.size());
    // outer spans the n items and every axis before the channel axis. The kernel walks the
    // channels inside it, each repeated over the product of the axes after the channel axis.
    std::size_t outer = n;
    for (std::size_t i = 0; i < axis; ++i)
        outer = checkedMul(outer, inShape[i]);
    kernels().scaleShift(in, out, outer, m_scale.size(), product(inShape, axis + 1), m_scale.data(), m_shift.data());
}

} // namespace tervan::nn::detail
