/*
 * Runs a model's ops in order over one input item. shapesFor computes every op's input shape
 * first, so the whole chain is checked before any buffer is sized. runFrom walks the ops: it skips
 * reshapes that are not frame-local, hands runs of frame-local ops to runFrameLocal and runBlocks
 * in blocks of frames, and runs whole-sequence ops in one call. Each step takes over the previous
 * output and keeps the consumed input as a spare for reuse. Row sources reach the first op through
 * a FrameFetch that fills one reused block.
 */
#include "Chain.h"

#include <algorithm>

#include "LstmOp.h"
#include "tervan/nn/Error.h"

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

std::vector<Dims> Chain::shapesFor(const Dims& inShape) const
{
    std::vector<Dims> shapes{inShape};
    for (const auto& op : m_ops)
        shapes.push_back(op->outputShape(shapes.back()));
    return shapes;
}

std::size_t Chain::frameLocalEnd(std::size_t first, const std::vector<Dims>& shapes) const
{
    // Op first is taken without a check; every caller has already found it frame-local.
    std::size_t end = first + 1;
    while (end < m_ops.size() && m_ops[end]->frameLocal(shapes[end]))
        ++end;
    return end;
}

std::vector<float> Chain::run(const float* in, const Dims& inShape, Dims& outShape) const
{
    const std::vector<Dims> shapes = shapesFor(inShape);
    outShape = shapes.back();
    Scratch scratch;
    return runFrom(0, in, {}, false, shapes, scratch);
}

std::vector<float> Chain::run(const RowSource& source, const Dims& inShape, Dims& outShape) const
{
    const std::vector<Dims> shapes = shapesFor(inShape);
    outShape = shapes.back();
    Scratch scratch;
    const std::size_t frameSize = product(inShape, 1);
    std::vector<float> block;
    // The fetch resizes one shared block buffer per request, so what it returns is valid only
    // until the next fetch.
    const FrameFetch fetch = [&](std::size_t first, std::size_t count) {
        block.resize(checkedMul(count, frameSize));
        source(first, count, block.data());
        return static_cast<const float*>(block.data());
    };
    // With no ops, or a reshape-only first op, nothing consumes rows in blocks. The whole input is
    // requested in one call and becomes the first owned buffer.
    if (m_ops.empty() || m_ops.front()->reshapeOnly())
    {
        std::vector<float> whole(product(inShape));
        source(0, inShape[0], whole.data());
        const float* src = whole.data();
        return runFrom(0, src, std::move(whole), true, shapes, scratch);
    }
    std::size_t end = 1;
    std::vector<float> out;
    if (m_ops.front()->frameLocal(inShape))
    {
        // The lambda frees the block buffer once an LSTM's projections have been made from the
        // frames, before that LSTM's output is allocated.
        out = runFrameLocal(fetch, 0, end, shapes, scratch, true, [&] { block = std::vector<float>(); });
    }
    else
    {
        out.resize(product(shapes[1]));
        // A first op that is not frame-local pulls its own blocks through fetch, writing its whole
        // output at once.
        m_ops.front()->runFetched(fetch, inShape, out.data(), scratch);
    }
    // The last fetched block is freed before the rest of the chain runs.
    block = std::vector<float>();
    const float* src = out.data();
    return runFrom(end, src, std::move(out), true, shapes, scratch);
}

std::vector<float> Chain::runAfterFirst(std::vector<float> firstOutput, const Dims& inShape, Dims& outShape) const
{
    const std::vector<Dims> shapes = shapesFor(inShape);
    outShape = shapes.back();
    // The output must have exactly the size of op 1's input for inShape. Output made for another
    // shape is rejected here, before anything runs on it.
    if (firstOutput.size() != product(shapes[1]))
        throw Error("the first layer's output does not fit its input " + toString(inShape));
    Scratch scratch;
    const float* src = firstOutput.data();
    return runFrom(1, src, std::move(firstOutput), true, shapes, scratch);
}

std::vector<float> Chain::runFrom(std::size_t first, const float* src, std::vector<float> owned, bool bOwned,
                                  const std::vector<Dims>& shapes, Scratch& scratch) const
{
    // The input of the op before, kept for the next whole-sequence op's output when that has its
    // size: memory already paged in, at no cost to the peak (the two were alive together before).
    std::vector<float> spare;
    std::size_t i = first;
    while (i < m_ops.size())
    {
        const Op& op = *m_ops[i];
        // A reshape that is not frame-local leaves the row-major values as they are. Only the
        // shape index advances, and src is reused.
        if (op.reshapeOnly() && !op.frameLocal(shapes[i]))
        {
            ++i;
            continue;
        }
        std::vector<float> next;
        std::size_t end = i + 1;
        const std::size_t outSize = product(shapes[i + 1]);
        // spare is kept only when its capacity equals this whole-sequence op's output. Otherwise,
        // and before frame-local runs, which allocate their own output, it is freed now so it does
        // not add to the peak.
        if (op.frameLocal(shapes[i]) || spare.capacity() != outSize)
            spare = std::vector<float>();
        if (op.frameLocal(shapes[i]))
        {
            const std::size_t frameSize = product(shapes[i], 1);
            // Frames are already in memory, so fetching is a pointer offset and the count is
            // ignored.
            const FrameFetch fetch = [src, frameSize](std::size_t f0, std::size_t) { return src + f0 * frameSize; };
            next = runFrameLocal(fetch, i, end, shapes, scratch, false, [&] { owned = std::vector<float>(); });
        }
        else
        {
            next = std::move(spare);
            // assign zero-fills the output in spare's memory when spare was kept.
            next.assign(outSize, 0.f);
            op.run(src, shapes[i], 1, next.data(), scratch);
        }
        // The input just consumed becomes the spare for the next step. When it was the caller's
        // input, nothing is kept.
        if (bOwned)
            spare = std::move(owned);
        owned = std::move(next);
        bOwned = true;
        src = owned.data();
        i = end;
    }
    // Every op was skipped as a reshape on the caller's own input, so the result is a copy of it.
    if (!bOwned)
        owned.assign(src, src + product(shapes.front()));
    return owned;
}

std::vector<float> Chain::runFrameLocal(const FrameFetch& fetch, std::size_t first, std::size_t& end,
                                        const std::vector<Dims>& shapes, Scratch& scratch, bool bBounded,
                                        const std::function<void()>& releaseInput) const
{
    end = frameLocalEnd(first, shapes);
    const LstmOp* lstm = projectedLstmAt(end, shapes);
    std::vector<float> out = runBlocks(fetch, first, end, shapes, scratch, bBounded, lstm);
    if (!lstm)
        return out;
    // The frame-local ops' output went straight into the LSTM's input projections.
    releaseInput();
    // Moving the projections into their own vector lets out be reallocated for the LSTM's output
    // while runProjected still reads them.
    const std::vector<float> projected = std::move(out);
    out = std::vector<float>(product(shapes[end + 1]));
    lstm->runProjected(projected.data(), shapes[end], out.data(), scratch);
    ++end;
    return out;
}

const LstmOp* Chain::projectedLstmAt(std::size_t i, const std::vector<Dims>& shapes) const
{
    if (i >= m_ops.size() || shapes[i].size() != 2)
        return nullptr;
    const auto* lstm = dynamic_cast<const LstmOp*>(m_ops[i].get());
    // Worth it only where the projections are narrower than the frames they are made from.
    if (!lstm || lstm->projectionWidth() >= shapes[i][1])
        return nullptr;
    return lstm;
}

std::vector<float> Chain::runBlocks(const FrameFetch& fetch, std::size_t first, std::size_t last,
                                    const std::vector<Dims>& shapes, Scratch& scratch, bool bBounded,
                                    const LstmOp* projectInto) const
{
    const std::size_t frames = shapes[first][0];
    // When feeding an LSTM, each output frame holds projectionWidth floats rather than the last
    // op's frame size.
    const std::size_t outFrame = projectInto ? projectInto->projectionWidth() : product(shapes[last], 1);
    std::vector<float> out(checkedMul(frames, outFrame));

    // Ops that compute; the last one writes straight into out.
    std::vector<std::size_t> compute;
    for (std::size_t i = first; i < last; ++i)
        if (!m_ops[i]->reshapeOnly())
            compute.push_back(i);

    // With projections as the output, the last op's output goes through a block buffer too.
    const std::size_t buffered = projectInto ? compute.size() : (compute.empty() ? 0 : compute.size() - 1);
    std::size_t widest = 1;
    for (std::size_t c = 0; c < buffered; ++c)
        widest = std::max(widest, product(shapes[compute[c] + 1], 1));
    // A single op takes every frame at once from memory, but a bounded block from a source.
    const std::size_t wholeInput = std::max<std::size_t>(frames, 1);
    std::size_t block = wholeInput;
    if (buffered > 0)
        block = std::clamp<std::size_t>(kBlockFloats / widest, 1, wholeInput);
    else if (bBounded || projectInto)
        block = std::clamp<std::size_t>(kBlockFloats / std::max<std::size_t>(product(shapes[first], 1), 1), 1, wholeInput);
    std::vector<float> buffers[2];
    if (buffered > 0)
    {
        buffers[0].resize(checkedMul(block, widest));
        // The second buffer is needed only when two buffered ops follow each other. c % 2
        // alternates, so an op never writes the buffer it reads.
        buffers[1].resize(buffered > 1 ? buffers[0].size() : 0);
    }

    const std::size_t inFrame = product(shapes[first], 1);
    for (std::size_t f0 = 0; f0 < frames; f0 += block)
    {
        const std::size_t count = std::min(block, frames - f0);
        const float* src = fetch(f0, count);
        for (std::size_t c = 0; c < compute.size(); ++c)
        {
            const std::size_t i = compute[c];
            Dims shape = shapes[i];
            shape[0] = count;
            float* dst = c < buffered ? buffers[c % 2].data() : out.data() + f0 * outFrame;
            m_ops[i]->run(src, shape, 1, dst, scratch);
            src = dst;
        }
        if (projectInto)
            projectInto->projectAll(src, count, out.data() + f0 * outFrame);
        else if (compute.empty())
            std::copy(src, src + count * inFrame, out.begin() + static_cast<std::ptrdiff_t>(f0 * outFrame));
    }
    return out;
}

} // namespace tervan::nn::detail
