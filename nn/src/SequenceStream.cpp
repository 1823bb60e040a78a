#include "tervan/nn/SequenceStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "LstmOp.h"
#include "kernels/KernelSet.h"
#include "kernels/RowPacking.h"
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

// The kept rows are compressed without loss, a block of the op's steps at a time, in the format
// of kernels/RowPacking.h: about 16 % less than the floats themselves on the beat network's first
// layer.
namespace
{
using detail::rowpacking::kMantissaBits;
using detail::rowpacking::kPadBytes;

/// Worst-case bytes of a block of rows x columns floats, padding included.
std::size_t maxPackedBytes(std::size_t rows, std::size_t columns)
{
    return (detail::checkedMul(detail::checkedMul(rows, columns), 12 + kMantissaBits) + 7) / 8 + kPadBytes;
}

struct Free
{
    void operator()(uint8_t* p) const { std::free(p); }
};
} // namespace

struct SequenceStream::Impl
{
    Impl(const Model::Impl& m, const detail::LstmOp& op, std::size_t chunkBytes)
        : model(m), first(op), features(op.features()), units(op.config().units), gates(4 * units), stride(units + gates),
          pending(detail::checkedMul(detail::LstmOp::kBlockSteps, features)),
          projected(detail::checkedMul(detail::LstmOp::kBlockSteps, gates)),
          rows(detail::checkedMul(detail::LstmOp::kBlockSteps, stride)), zeros(stride, 0.0f), state(6 * units),
          chunkSize(std::max(chunkBytes, maxPackedBytes(detail::LstmOp::kBlockSteps, stride)))
    {
    }

    /// Runs the pending rows (one block, or the last one) through the forward direction and
    /// keeps their forward output and backward projections, packed. Everything that can throw
    /// comes before any change.
    void runBlock()
    {
        const std::size_t need = maxPackedBytes(numPending, stride);
        blocks.reserve(blocks.size() + 1);
        if (chunks.empty() || chunks.back().used + need > chunkSize)
        {
            chunks.reserve(chunks.size() + 1);
            // Not initialised: only the bytes written become resident.
            uint8_t* p = static_cast<uint8_t*>(std::malloc(chunkSize));
            if (!p)
                throw std::bad_alloc();
            chunks.push_back(Chunk{std::unique_ptr<uint8_t, Free>(p), 0});
        }
        float* base = rows.data();
        first.project(0, pending.data(), numPending, projected.data(), gates);
        first.project(1, pending.data(), numPending, base + units, stride);
        first.recur(0, projected.data(), gates, numPending, false, numDone > 0, base, stride, state.data());
        Chunk& chunk = chunks.back();
        const std::size_t bytes = detail::kernels().packRows(base, numPending, stride, stride, zeros.data(),
                                                                chunk.data.get() + chunk.used);
        blocks.push_back(Block{chunks.size() - 1, chunk.used, numPending});
        chunk.used += bytes + kPadBytes;
        numDone += numPending;
        numPending = 0;
    }

    void clear()
    {
        chunks.clear();
        blocks.clear();
        numPending = 0;
        numDone = 0;
        bFailed = false;
    }

    struct Chunk
    {
        std::unique_ptr<uint8_t, Free> data;
        std::size_t used;
    };
    struct Block
    {
        std::size_t chunk;
        std::size_t offset;  // bytes into the chunk
        std::size_t rows;
    };

    const Model::Impl& model;
    const detail::LstmOp& first;
    const std::size_t features;
    const std::size_t units;
    const std::size_t gates;
    const std::size_t stride;  // floats kept per row
    std::vector<float> pending;  // rows not yet run: at most a block
    std::size_t numPending = 0;
    std::size_t numDone = 0;     // rows in the blocks
    std::vector<float> projected;  // one block's forward projections
    std::vector<float> rows;       // one block's kept rows, unpacked
    std::vector<float> zeros;      // the row before a block's first
    std::vector<float> state;      // h, c and gate inputs of the running direction
    const std::size_t chunkSize;
    std::vector<Chunk> chunks;
    std::vector<Block> blocks;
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

    // The backward direction, blocks from the last to the first as the op runs them. A block's
    // output (both directions) takes the place of its packed rows, which are always longer; a
    // chunk whose blocks are all done keeps only their outputs, packed at its start, and gives
    // back the rest.
    const std::size_t outUnits = 2 * s.units;
    const std::size_t outBytes = outUnits * sizeof(float);
    float* base = s.rows.data();
    for (std::size_t b = s.blocks.size(); b-- > 0;)
    {
        const Impl::Block& block = s.blocks[b];
        uint8_t* chunk = s.chunks[block.chunk].data.get();
        detail::kernels().unpackRows(chunk + block.offset, block.rows, s.stride, base, s.stride, s.zeros.data());
        s.first.recur(1, base + s.units, s.stride, block.rows, true, b + 1 < s.blocks.size(), base + s.units, s.stride,
                      s.state.data());
        for (std::size_t r = 0; r < block.rows; ++r)
            std::memcpy(chunk + block.offset + r * outBytes, base + r * s.stride, outBytes);
        if (b > 0 && s.blocks[b - 1].chunk == block.chunk)
            continue;
        std::size_t packed = 0;
        for (std::size_t j = b; j < s.blocks.size() && s.blocks[j].chunk == block.chunk; ++j)
        {
            std::memmove(chunk + packed, chunk + s.blocks[j].offset, s.blocks[j].rows * outBytes);
            packed += s.blocks[j].rows * outBytes;
        }
        // Shrinking in place; should the allocator move the block instead, it stays as it is.
        if (void* p = std::realloc(chunk, std::max<std::size_t>(packed, 1)))
        {
            s.chunks[block.chunk].data.release();
            s.chunks[block.chunk].data.reset(static_cast<uint8_t*>(p));
        }
        s.chunks[block.chunk].used = packed;
    }

    // The layer's output in one block, each chunk freed once copied.
    std::vector<float> output;
    output.reserve(detail::checkedMul(steps, outUnits));
    for (Impl::Chunk& chunk : s.chunks)
    {
        // Appended as copied: no zeros written first.
        const float* values = reinterpret_cast<const float*>(chunk.data.get());
        output.insert(output.end(), values, values + chunk.used / sizeof(float));
        chunk.data.reset();
    }
    s.chunks.clear();
    s.blocks.clear();
    s.numDone = 0;

    detail::Dims outShape;
    std::vector<float> values = s.model.chain.runAfterFirst(std::move(output), {steps, s.features}, outShape);
    s.bFailed = false;
    return Tensor(Shape(outShape), std::move(values));
}

void SequenceStream::clear() { m_impl->clear(); }

} // namespace tervan::nn
