#pragma once
// SequenceStream: one prediction of a model over a sequence whose rows arrive one after another
// (the frames of a running analysis), for a model whose first layer is a bidirectional LSTM that
// returns the whole sequence with its two directions concatenated. The forward direction runs
// while the rows arrive; of each row only its forward output and the backward direction's input
// projection are kept (5 units floats instead of the row's features), packed without loss into
// about 84 % of their size. finish() runs the backward
// direction and the rest of the model; its output equals Model::predict's on the same rows,
// value for value.
//
//   tervan::nn::SequenceStream stream(model);
//   for (...) stream.append(row);          // rowSize() floats each
//   tervan::nn::Tensor out = stream.finish();
//
// One thread uses a stream; the model is not owned and must outlive it.

#include <cstddef>
#include <memory>

#include "tervan/nn/Model.h"
#include "tervan/nn/Tensor.h"

namespace tervan::nn
{

class SequenceStream
{
public:
    /// Whether the model's input can stream (see above); otherwise predict it whole.
    static bool supports(const Model& model);

    static constexpr std::size_t kDefaultChunkBytes = std::size_t(40) << 20;

    /// Throws Error when supports(model) is false. What the stream keeps lives in chunks of
    /// about chunkBytes (whole blocks of rows; the default lies above the size from which the C
    /// library's allocator maps memory of its own, so that a freed chunk, or the part finish no
    /// longer needs, goes back to the system).
    explicit SequenceStream(const Model& model, std::size_t chunkBytes = kDefaultChunkBytes);
    ~SequenceStream();
    SequenceStream(const SequenceStream&) = delete;
    SequenceStream& operator=(const SequenceStream&) = delete;

    /// Floats per row: the model's input features.
    std::size_t rowSize() const;
    /// Rows appended since construction, the last finish or clear.
    std::size_t numRows() const;

    /// Appends one row. Throws std::bad_alloc with the stream unchanged; Error after a failed
    /// finish (until clear).
    void append(const float* row);
    /// The model's output over every row appended, shaped as predict's (rows first); the stream
    /// is empty afterwards and releases what it kept while the run goes on. When it throws (as
    /// predict does) the rows are lost: append and finish then throw Error until clear.
    Tensor finish();
    /// Drops every row and any failure.
    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tervan::nn
