/*
 * Runs an inner op on every frame of each item by treating the first axis as further items.
 */
#include "TimeDistributedOp.h"

namespace tervan::nn::detail
{

TimeDistributedOp::TimeDistributedOp(std::string label, std::unique_ptr<Op> inner)
    : Op(std::move(label)), m_inner(std::move(inner))
{
}

Dims TimeDistributedOp::outputShape(const Dims& in) const
{
    if (in.size() < 2)
        fail("needs an input with a time axis and at least one more, got " + toString(in));
    // The inner op sees the shape without the time axis, and the same time size is put back in
    // front, so {10, 4} gives 10 followed by the inner output for {4}.
    Dims out = m_inner->outputShape(Dims(in.begin() + 1, in.end()));
    out.insert(out.begin(), in[0]);
    return out;
}

void TimeDistributedOp::run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const
{
    // n items of T frames become n*T inner items of one frame each, in the same contiguous layout.
    m_inner->run(in, Dims(inShape.begin() + 1, inShape.end()), checkedMul(n, inShape[0]), out, scratch);
}

} // namespace tervan::nn::detail
