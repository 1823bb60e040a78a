#include "Chain.h"

#include <algorithm>

namespace tervan::nn::detail
{

namespace
{
// Floats of one block buffer between two frame-local ops: a few MB, which bounds the frames per
// block for wide layers while narrow ones still get blocks of hundreds of frames.
constexpr std::size_t kBlockFloats = std::size_t(1) << 20;
} // namespace

Chain::Chain(std::vector<std::unique_ptr<Op>> ops) : m_ops(std::move(ops)) {}

Dims Chain::outputShape(const Dims& in) const
{
    Dims shape = in;
    for (const auto& op : m_ops)
        shape = op->outputShape(shape);
    return shape;
}

std::vector<float> Chain::run(const float* in, const Dims& inShape, Dims& outShape) const
{
    std::vector<Dims> shapes{inShape};
    for (const auto& op : m_ops)
        shapes.push_back(op->outputShape(shapes.back()));

    Scratch scratch;
    std::vector<float> current;
    bool owned = false;
    const float* src = in;
    std::size_t i = 0;
    while (i < m_ops.size())
    {
        const Op& op = *m_ops[i];
        if (op.reshapeOnly() && !op.frameLocal(shapes[i]))
        {
            ++i;
            continue;
        }
        std::vector<float> next;
        std::size_t end = i + 1;
        if (op.frameLocal(shapes[i]))
        {
            while (end < m_ops.size() && m_ops[end]->frameLocal(shapes[end]))
                ++end;
            next = runBlocks(src, i, end, shapes, scratch);
        }
        else
        {
            next.resize(product(shapes[i + 1]));
            op.run(src, shapes[i], 1, next.data(), scratch);
        }
        current = std::move(next);
        owned = true;
        src = current.data();
        i = end;
    }
    outShape = shapes.back();
    if (!owned)
        current.assign(in, in + product(inShape));
    return current;
}

std::vector<float> Chain::runBlocks(const float* in, std::size_t first, std::size_t last,
                                    const std::vector<Dims>& shapes, Scratch& scratch) const
{
    const std::size_t frames = shapes[first][0];
    std::vector<float> out(product(shapes[last]));

    // Ops that compute; the last one writes straight into out.
    std::vector<std::size_t> compute;
    for (std::size_t i = first; i < last; ++i)
        if (!m_ops[i]->reshapeOnly())
            compute.push_back(i);
    if (compute.empty())
    {
        std::copy(in, in + out.size(), out.begin());
        return out;
    }

    std::size_t widest = 1;
    for (std::size_t c = 0; c + 1 < compute.size(); ++c)
        widest = std::max(widest, product(shapes[compute[c] + 1], 1));
    const std::size_t block = compute.size() == 1 ? std::max<std::size_t>(frames, 1)
                                                  : std::clamp<std::size_t>(kBlockFloats / widest, 1, std::max<std::size_t>(frames, 1));
    std::vector<float> buffers[2];
    if (compute.size() > 1)
    {
        buffers[0].resize(checkedMul(block, widest));
        buffers[1].resize(buffers[0].size());
    }

    const std::size_t inFrame = product(shapes[first], 1);
    const std::size_t outFrame = product(shapes[last], 1);
    for (std::size_t f0 = 0; f0 < frames; f0 += block)
    {
        const std::size_t count = std::min(block, frames - f0);
        const float* src = in + f0 * inFrame;
        for (std::size_t c = 0; c < compute.size(); ++c)
        {
            const std::size_t i = compute[c];
            Dims shape = shapes[i];
            shape[0] = count;
            float* dst = c + 1 == compute.size() ? out.data() + f0 * outFrame : buffers[c % 2].data();
            m_ops[i]->run(src, shape, 1, dst, scratch);
            src = dst;
        }
    }
    return out;
}

} // namespace tervan::nn::detail
