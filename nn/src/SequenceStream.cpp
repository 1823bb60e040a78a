#include "tervan/nn/SequenceStream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "LstmOp.h"
#include "ModelImpl.h"
#include "tervan/nn/Error.h"

namespace tervan::nn
{

namespace
{
const detail::LstmOp* streamingLayer(const Model::Impl& model)
{
    if (model.chain.size() < 1 || model.inputDims.size() != 2)
        return nullptr;
    const auto* lstm = dynamic_cast<const detail::LstmOp*>(&model.chain.op(0));
    if (!lstm || lstm->directions() != 2 || lstm->config().merge != detail::LstmOp::Merge::Concat
        || !lstm->config().returnSequences)
        return nullptr;
    if (model.inputDims[1] != detail::kUnknown && model.inputDims[1] != lstm->features())
        return nullptr;
    return lstm;
}
} // namespace

struct SequenceStream::Impl
{
    Impl(const Model::Impl& m, const detail::LstmOp& op, std::size_t chunkBytes)
        : model(m), first(op), features(op.features()), units(op.config().units), gates(4 * units), stride(units + gates),
          pending(detail::checkedMul(detail::LstmOp::kBlockSteps, features)),
          projected(detail::checkedMul(detail::LstmOp::kBlockSteps, gates)), state(6 * units)
    {
        const std::size_t blocks = std::max<std::size_t>(chunkBytes / (stride * sizeof(float)) / detail::LstmOp::kBlockSteps, 1);
        rowsPerChunk = blocks * detail::LstmOp::kBlockSteps;
    }

    /// Row t of the chunks: the forward output (units), then the backward projection (gates),
    /// which the backward output replaces once the recurrence has read it.
    float* row(std::size_t t) { return chunks[t / rowsPerChunk].get() + (t % rowsPerChunk) * stride; }

    /// Runs the pending rows (one block, or the last one) through the forward direction and
    /// keeps their backward projections. Everything that can throw comes before any change.
    void runBlock()
    {
        if (numDone == chunks.size() * rowsPerChunk)
        {
            chunks.reserve(chunks.size() + 1);
            // Not initialised: only the rows written become resident.
            void* p = std::malloc(detail::checkedMul(detail::checkedMul(rowsPerChunk, stride), sizeof(float)));
            if (!p)
                throw std::bad_alloc();
            chunks.emplace_back(static_cast<float*>(p));
        }
        float* base = row(numDone);
        first.project(0, pending.data(), numPending, projected.data(), gates);
        first.project(1, pending.data(), numPending, base + units, stride);
        first.recur(0, projected.data(), gates, numPending, false, numDone > 0, base, stride, state.data());
        numDone += numPending;
        numPending = 0;
    }

    void clear()
    {
        chunks.clear();
        numPending = 0;
        numDone = 0;
        bFailed = false;
    }

    const Model::Impl& model;
    const detail::LstmOp& first;
    const std::size_t features;
    const std::size_t units;
    const std::size_t gates;
    const std::size_t stride;  // floats kept per row
    std::size_t rowsPerChunk = 0;
    std::vector<float> pending;  // rows not yet run: at most a block
    std::size_t numPending = 0;
    std::size_t numDone = 0;     // rows in the chunks
    std::vector<float> projected;  // one block's forward projections
    std::vector<float> state;      // h, c and gate inputs of the running direction
    struct Free
    {
        void operator()(float* p) const { std::free(p); }
    };
    std::vector<std::unique_ptr<float, Free>> chunks;
    bool bFailed = false;
};

bool SequenceStream::supports(const Model& model) { return streamingLayer(*model.m_impl) != nullptr; }

SequenceStream::SequenceStream(const Model& model, std::size_t chunkBytes)
{
    const detail::LstmOp* lstm = streamingLayer(*model.m_impl);
    if (!lstm)
        throw Error("the model's input cannot stream: its first layer is not a bidirectional LSTM returning "
                    "concatenated sequences");
    m_impl = std::make_unique<Impl>(*model.m_impl, *lstm, chunkBytes);
}

SequenceStream::~SequenceStream() = default;

std::size_t SequenceStream::rowSize() const { return m_impl->features; }

std::size_t SequenceStream::numRows() const { return m_impl->numDone + m_impl->numPending; }

void SequenceStream::append(const float* row)
{
    Impl& s = *m_impl;
    if (s.bFailed)
        throw Error("the stream lost its rows to a failed prediction; clear it first");
    std::memcpy(s.pending.data() + s.numPending * s.features, row, s.features * sizeof(float));
    if (++s.numPending < detail::LstmOp::kBlockSteps)
        return;
    try
    {
        s.runBlock();
    }
    catch (...)
    {
        --s.numPending;
        throw;
    }
}

Tensor SequenceStream::finish()
{
    Impl& s = *m_impl;
    if (s.bFailed)
        throw Error("the stream lost its rows to a failed prediction; clear it first");
    s.bFailed = true;  // until the output is there
    if (s.numPending > 0)
        s.runBlock();
    const std::size_t steps = s.numDone;

    // The backward direction, blocks from the last to the first as the op runs them; its
    // output takes the place of the projections it has read. A chunk whose rows are all done
    // keeps only their output (both directions, packed at its start) and gives back the rest.
    const std::size_t outUnits = 2 * s.units;
    const auto packChunk = [&](std::size_t c) {
        float* chunk = s.chunks[c].get();
        const std::size_t rows = std::min(steps, (c + 1) * s.rowsPerChunk) - c * s.rowsPerChunk;
        for (std::size_t r = 0; r < rows; ++r)  // forward: a row never moves past its source
            std::memmove(chunk + r * outUnits, chunk + r * s.stride, outUnits * sizeof(float));
        // Shrinking in place; should the allocator move the block instead, it stays as it is.
        if (void* p = std::realloc(chunk, std::max<std::size_t>(rows * outUnits, 1) * sizeof(float)))
        {
            s.chunks[c].release();
            s.chunks[c].reset(static_cast<float*>(p));
        }
    };
    const std::size_t numBlocks = (steps + detail::LstmOp::kBlockSteps - 1) / detail::LstmOp::kBlockSteps;
    for (std::size_t b = 0; b < numBlocks; ++b)
    {
        const std::size_t firstStep = (numBlocks - 1 - b) * detail::LstmOp::kBlockSteps;
        const std::size_t count = std::min(detail::LstmOp::kBlockSteps, steps - firstStep);
        float* base = s.row(firstStep) + s.units;
        s.first.recur(1, base, s.stride, count, true, b > 0, base, s.stride, s.state.data());
        if (firstStep % s.rowsPerChunk == 0)
            packChunk(firstStep / s.rowsPerChunk);
    }

    // The layer's output in one block, each chunk freed once copied.
    std::vector<float> output;
    output.reserve(detail::checkedMul(steps, outUnits));
    for (std::size_t c = 0; c < s.chunks.size(); ++c)
    {
        const std::size_t rows = std::min(steps, (c + 1) * s.rowsPerChunk) - c * s.rowsPerChunk;
        const float* packed = s.chunks[c].get();
        output.insert(output.end(), packed, packed + rows * outUnits);
        s.chunks[c].reset();
    }
    s.chunks.clear();
    s.numDone = 0;

    detail::Dims outShape;
    std::vector<float> values = s.model.chain.runAfterFirst(std::move(output), {steps, s.features}, outShape);
    s.bFailed = false;
    return Tensor(Shape(outShape), std::move(values));
}

void SequenceStream::clear() { m_impl->clear(); }

} // namespace tervan::nn
