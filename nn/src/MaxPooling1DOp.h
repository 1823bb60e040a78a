#pragma once
// MaxPooling1DOp: Keras MaxPooling1D on items of (steps, channels); "same" padding takes the
// maximum over the real rows of a window only.

#include "Op.h"

namespace tervan::nn::detail
{

class MaxPooling1DOp : public Op
{
public:
    MaxPooling1DOp(std::string label, std::size_t pool, std::size_t stride, bool samePadding);

    Dims outputShape(const Dims& in) const override;
    bool frameLocal(const Dims&) const override { return false; }
    void run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const override;

private:
    std::size_t outLength(std::size_t length) const;

    std::size_t m_pool;
    std::size_t m_stride;
    bool m_same;
};

} // namespace tervan::nn::detail
