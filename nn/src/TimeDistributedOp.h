#pragma once
// TimeDistributedOp: an op run on every frame of its input as on a separate item.

#include <memory>

#include "Op.h"

namespace tervan::nn::detail
{

class TimeDistributedOp : public Op
{
public:
    TimeDistributedOp(std::string label, std::unique_ptr<Op> inner);

    Dims outputShape(const Dims& in) const override;
    bool frameLocal(const Dims& in) const override { return in.size() >= 2; }
    bool reshapeOnly() const override { return m_inner->reshapeOnly(); }
    void run(const float* in, const Dims& inShape, std::size_t n, float* out, Scratch& scratch) const override;

private:
    std::unique_ptr<Op> m_inner;
};

} // namespace tervan::nn::detail
