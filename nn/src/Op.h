#pragma once
// Op: one step of a model's computation. A Keras layer becomes one op or a few (a
// TimeDistributed wrapper around the ops of its inner layer). An op runs on n consecutive items of one
// shape; a "frame" is one position along an item's first axis.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "Dims.h"

namespace tervan::nn::detail
{

/// Temporary floats an op may grow while it runs; owned by the caller of run().
using Scratch = std::vector<float>;

/// Frames [first, first + count) of one input item, in any order and as often as asked; the
/// pointer stays valid until the next call.
using FrameFetch = std::function<const float*(std::size_t first, std::size_t count)>;

class Op
{
public:
    /// label: "layer 'name' (Kind)", the start of every message about this op.
    explicit Op(std::string label) : m_label(std::move(label)) {}
    virtual ~Op() = default;
    Op(const Op&) = delete;
    Op& operator=(const Op&) = delete;

    const std::string& label() const { return m_label; }

    /// Item shape out for an item shape in; sizes may be kUnknown while the model loads.
    /// Throws Error, naming the layer, for a shape the op cannot take.
    virtual Dims outputShape(const Dims& in) const = 0;

    /// True when output frame t depends on input frame t only, so that the op may run on any
    /// slice of frames.
    virtual bool frameLocal(const Dims& in) const = 0;

    /// True when the output is the input's memory under another shape.
    virtual bool reshapeOnly() const { return false; }

    /// n items of shape in (checked by outputShape) to n items of outputShape(in).
    virtual void run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const = 0;

    /// One item whose frames come from fetch. An op that reads its input a block of frames at a
    /// time overrides this; the default fetches all frames at once and runs on them.
    virtual void runFetched(const FrameFetch& fetch, const Dims& inShape, float* out, Scratch& scratch) const;

protected:
    /// Throws Error(label + ": " + what).
    [[noreturn]] void fail(const std::string& what) const;

private:
    std::string m_label;
};

/// Every row of out (rows x bias.size()) set to bias; to 0 when bias is empty (cols given).
void fillRows(float* out, std::size_t rows, std::size_t cols, const std::vector<float>& bias);

} // namespace tervan::nn::detail
