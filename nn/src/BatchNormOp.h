#pragma once
// BatchNormOp: Keras BatchNormalization at inference, folded into y = x scale + shift per
// channel of one axis.

#include <vector>

#include "Op.h"

namespace tervan::nn::detail
{

class BatchNormOp : public Op
{
public:
    /// kerasAxis counts the batch axis as Keras does (2 is the second axis of an item; -1 the
    /// last). gamma and beta may be empty (scale 1, offset 0).
    BatchNormOp(std::string label, int kerasAxis, float epsilon, const std::vector<float>& mean,
                const std::vector<float>& variance, const std::vector<float>& gamma, const std::vector<float>& beta);

    Dims outputShape(const Dims& in) const override;
    bool frameLocal(const Dims& in) const override;
    void run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const override;

private:
    /// The axis within an item of the given rank; throws Error when there is none.
    std::size_t itemAxis(std::size_t rank) const;

    int m_kerasAxis;
    std::vector<float> m_scale;
    std::vector<float> m_shift;
};

} // namespace tervan::nn::detail
