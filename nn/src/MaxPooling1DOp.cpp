/*
 * Finds the output length and left padding of 1D max pooling, then hands every item to the kernel
 * set's maxPool.
 */
#include "MaxPooling1DOp.h"

#include "kernels/KernelSet.h"

namespace tervan::nn::detail
{

MaxPooling1DOp::MaxPooling1DOp(std::string label, std::size_t pool, std::size_t stride, bool samePadding)
    : Op(std::move(label)), m_pool(pool), m_stride(stride), m_same(samePadding)
{
}

std::size_t MaxPooling1DOp::outLength(std::size_t length) const
{
    if (m_same)
        return (length + m_stride - 1) / m_stride;
    // Valid: windows lie wholly inside the input, e.g. length 7, pool 3, stride 2 gives (7 - 3) /
    // 2 + 1 = 3.
    return length < m_pool ? 0 : (length - m_pool) / m_stride + 1;
}

Dims MaxPooling1DOp::outputShape(const Dims& in) const
{
    if (in.size() != 2)
        fail("needs an input of (steps, channels), got " + toString(in));
    // Unknown steps keep the input shape without checks.
    if (in[0] == kUnknown)
        return in;
    if (!m_same && in[0] < m_pool)
        fail("input of " + std::to_string(in[0]) + " steps is shorter than the pool of " + std::to_string(m_pool));
    return {outLength(in[0]), in[1]};
}

void MaxPooling1DOp::run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch&) const
{
    const std::size_t length = inShape[0];
    const std::size_t outLen = outLength(length);
    std::size_t left = 0;
    // Half the rows the windows overrun go on the left, the odd one on the right. E.g. length 5,
    // pool 2, stride 2: outLen 3, needed 6, left 0.
    if (m_same && outLen > 0)
    {
        const std::size_t needed = (outLen - 1) * m_stride + m_pool;
        left = needed > length ? (needed - length) / 2 : 0;
    }
    kernels().maxPool(in, n, length, inShape[1], m_pool, m_stride, left, outLen, out);
}

} // namespace tervan::nn::detail
