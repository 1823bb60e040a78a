// The kernels of one instruction-set level. The build compiles this file once per level with
// that level's flags, its own namespace (TERVAN_NN_KERNEL_NS) and its getter's name
// (TERVAN_NN_KERNEL_GETTER) and name (TERVAN_NN_KERNEL_NAME); see nn/CMakeLists.txt.

#include <Eigen/Core>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "Base64Tables.h"
#include "kernels/KernelSet.h"
#include "kernels/RowPacking.h"

namespace tervan::nn::detail
{
namespace TERVAN_NN_KERNEL_NS
{
namespace
{

using Eigen::Index;
using RowMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using RowArray = Eigen::Array<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using Strided = Eigen::OuterStride<>;
using Vec = Eigen::Map<Eigen::ArrayXf>;
using ConstVec = Eigen::Map<const Eigen::ArrayXf>;

Index idx(std::size_t n) { return static_cast<Index>(n); }

// Loops over a block's registers: unrolled, so that the accumulators stay in registers.
#if defined(__GNUC__) && !defined(__clang__)
#define TERVAN_UNROLL _Pragma("GCC unroll 32")
#else
#define TERVAN_UNROLL
#endif

void gemm(std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda, const float* b,
          std::size_t ldb, float* c, std::size_t ldc)
{
    if (m == 0 || n == 0 || k == 0)
        return;
    Eigen::Map<const RowMatrix, Eigen::Unaligned, Strided> A(a, idx(m), idx(k), Strided(idx(lda)));
    Eigen::Map<const RowMatrix, Eigen::Unaligned, Strided> B(b, idx(k), idx(n), Strided(idx(ldb)));
    Eigen::Map<RowMatrix, Eigen::Unaligned, Strided> C(c, idx(m), idx(n), Strided(idx(ldc)));
    C.noalias() += A * B;
}

// Eigen runs the elements before a buffer's first aligned packet, and those after its last
// whole one, through its scalar functions, which do not always round as the packet ones do
// (exp, and sigmoid below -9, call std::exp). Which elements those are depends on the address,
// so the same values in another buffer would give other bits. Elementwise functions therefore
// run on an aligned copy padded to whole packets: every element takes the packet path.
constexpr std::size_t kPacketFloats = 16;  // a multiple of every level's packet
constexpr std::size_t kCopyFloats = 256;

template <typename Function>
void packetwise(float* x, std::size_t n, Function function)
{
    alignas(64) float block[kCopyFloats];
    for (std::size_t i = 0; i < n; i += kCopyFloats)
    {
        const std::size_t count = std::min(kCopyFloats, n - i);
        const std::size_t padded = (count + kPacketFloats - 1) / kPacketFloats * kPacketFloats;
        std::copy(x + i, x + i + count, block);
        std::fill(block + count, block + padded, 0.0f);
        Eigen::Map<Eigen::ArrayXf, Eigen::Aligned64> v(block, idx(padded));
        function(v);
        std::copy(block, block + count, x + i);
    }
}

void activate(Activation activation, float* x, std::size_t rows, std::size_t cols)
{
    // Relu and hard sigmoid round alike in scalar and packet code.
    Vec v(x, idx(rows * cols));
    switch (activation)
    {
    case Activation::Linear:
        break;
    case Activation::Relu:
        v = v.max(0.0f);
        break;
    case Activation::Sigmoid:
        packetwise(x, rows * cols, [](auto& block) { block = block.logistic(); });
        break;
    case Activation::HardSigmoid:
        v = (v * 0.2f + 0.5f).max(0.0f).min(1.0f);
        break;
    case Activation::Tanh:
        packetwise(x, rows * cols, [](auto& block) { block = block.tanh(); });
        break;
    case Activation::Softmax:
        if (cols == 0)
            break;
        for (std::size_t r = 0; r < rows; ++r)
        {
            Vec row(x + r * cols, idx(cols));
            row -= row.maxCoeff();
        }
        packetwise(x, rows * cols, [](auto& block) { block = block.exp(); });
        for (std::size_t r = 0; r < rows; ++r)
        {
            float* row = x + r * cols;
            // In order: Eigen's sum would group the terms by the row's alignment.
            float sum = 0.0f;
            for (std::size_t c = 0; c < cols; ++c)
                sum += row[c];
            Vec(row, idx(cols)) *= 1.0f / sum;
        }
        break;
    }
}

void scaleShift(const float* x, float* y, std::size_t outer, std::size_t channels, std::size_t inner,
                const float* scale, const float* shift)
{
    if (outer == 0 || channels == 0 || inner == 0)
        return;
    ConstVec s(scale, idx(channels));
    ConstVec t(shift, idx(channels));
    if (inner == 1)
    {
        Eigen::Map<const RowArray> X(x, idx(outer), idx(channels));
        Eigen::Map<RowArray> Y(y, idx(outer), idx(channels));
        Y = (X.rowwise() * s.transpose()).rowwise() + t.transpose();
        return;
    }
    for (std::size_t o = 0; o < outer; ++o)
    {
        for (std::size_t c = 0; c < channels; ++c)
        {
            const std::size_t at = (o * channels + c) * inner;
            Vec(y + at, idx(inner)) = ConstVec(x + at, idx(inner)) * scale[c] + shift[c];
        }
    }
}

void maxPool(const float* x, std::size_t items, std::size_t length, std::size_t channels, std::size_t pool,
             std::size_t stride, std::size_t padLeft, std::size_t outLength, float* y)
{
    for (std::size_t item = 0; item < items; ++item)
    {
        const float* in = x + item * length * channels;
        float* out = y + item * outLength * channels;
        for (std::size_t j = 0; j < outLength; ++j)
        {
            // Window [j stride - padLeft, + pool) clipped to [0, length).
            const std::size_t start = j * stride;
            const std::size_t first = start > padLeft ? start - padLeft : 0;
            const std::size_t last = std::min(length, start + pool > padLeft ? start + pool - padLeft : 0);
            float* o = out + j * channels;
            if (first >= last)
            {
                std::fill(o, o + channels, 0.0f);
                continue;
            }
            std::copy(in + first * channels, in + (first + 1) * channels, o);
            // The library's vector and scalar max, as its expressions used them: the first
            // operand is kept on ties and not-a-numbers.
            for (std::size_t r = first + 1; r < last; ++r)
            {
                using namespace Eigen::internal;
                using P = packet_traits<float>::type;
                constexpr std::size_t lanes = sizeof(P) / sizeof(float);
                const float* x = in + r * channels;
                std::size_t c = 0;
                for (; c + lanes <= channels; c += lanes)
                    pstoreu(o + c, pmax(ploadu<P>(o + c), ploadu<P>(x + c)));
                for (; c < channels; ++c)
                    o[c] = std::max(o[c], x[c]);
            }
        }
    }
}

void lstmGeneral(const LstmRun& run)
{
    const std::size_t u = run.units;
    float* h = run.scratch;
    float* c = h + u;
    float* z = c + u; // 4 u gate inputs; the c slot is reused for act(c)
    if (!run.resume)
        std::fill(h, h + 2 * u, 0.0f);
    Eigen::Map<const RowMatrix> R(run.recurrent, idx(u), idx(4 * u));
    Eigen::Map<Eigen::RowVectorXf> Z(z, idx(4 * u));
    Eigen::Map<const Eigen::RowVectorXf> H(h, idx(u));
    Vec hv(h, idx(u)), cv(c, idx(u));
    ConstVec gi(z, idx(u)), gf(z + u, idx(u)), go(z + 3 * u, idx(u));
    Vec gc(z + 2 * u, idx(u));
    for (std::size_t s = 0; s < run.steps; ++s)
    {
        const std::size_t t = run.reverse ? run.steps - 1 - s : s;
        Z = Eigen::Map<const Eigen::RowVectorXf>(run.projection + t * run.projectionStride, idx(4 * u));
        Z.noalias() += H * R;
        activate(run.recurrentActivation, z, 1, 2 * u);
        activate(run.activation, z + 2 * u, 1, u);
        activate(run.recurrentActivation, z + 3 * u, 1, u);
        cv = gf * cv + gi * gc;
        gc = cv;
        activate(run.activation, z + 2 * u, 1, u);
        hv = go * gc;
        std::memcpy(run.output + t * run.outputStride, h, u * sizeof(float));
    }
}

using Packet = Eigen::internal::packet_traits<float>::type;
constexpr std::size_t kLanes = sizeof(Packet) / sizeof(float);
static_assert(kLstmGateAlign % kLanes == 0, "a padded gate holds whole vectors");
// The library's matrix-vector product sums fewer than 128 terms in one run; with more it adds
// its partial sums to the result in turn, which the padded path does not copy.
constexpr std::size_t kMaxPaddedUnits = 127;
constexpr std::size_t kMaxPaddedGates = 4 * lstmGateStride(kMaxPaddedUnits);

// z[p] = sum over j of h[j] r[j][p], p < count vectors, in the order of j: the products and
// sums the library's matrix-vector product forms, one fused multiply-add per term.
template <std::size_t kCount>
inline void recurrentVectors(const float* r, std::size_t rowStride, const float* h, std::size_t units, Packet* z)
{
    using namespace Eigen::internal;
    Packet acc[kCount];
    TERVAN_UNROLL
    for (std::size_t p = 0; p < kCount; ++p)
        acc[p] = pset1<Packet>(0.0f);
    for (std::size_t j = 0; j < units; ++j)
    {
        const Packet b = pset1<Packet>(h[j]);
        const float* row = r + j * rowStride;
        TERVAN_UNROLL
        for (std::size_t p = 0; p < kCount; ++p)
            acc[p] = pmadd(ploadu<Packet>(row + p * kLanes), b, acc[p]);
    }
    TERVAN_UNROLL
    for (std::size_t p = 0; p < kCount; ++p)
        z[p] = acc[p];
}

// The recurrence with sigmoid gates and tanh cells on the padded weights: every gate starts on
// a vector, so the gates are activated a vector at a time without the copies activate needs.
// The same bits as lstmGeneral: each element takes the same operations in the same order
// (the activations are elementwise, whatever vector an element sits in).
void lstmPadded(const LstmRun& run)
{
    using namespace Eigen::internal;
    const std::size_t u = run.units;
    const std::size_t stride = lstmGateStride(u);
    const std::size_t vectors = 4 * stride / kLanes;
    const std::size_t gateVectors = stride / kLanes;
    float* h = run.scratch;
    float* c = h + u;
    if (!run.resume)
        std::fill(h, h + 2 * u, 0.0f);
    alignas(64) float z[kMaxPaddedGates];
    alignas(64) float cell[kMaxPaddedGates / 4];
    std::fill(cell, cell + stride, 0.0f);
    Packet* const zv = reinterpret_cast<Packet*>(z);
    const scalar_logistic_op<float> sigmoid;
    const scalar_tanh_op<float> tanh;
    Vec hv(h, idx(u)), cv(c, idx(u));
    ConstVec gi(z, idx(u)), gf(z + stride, idx(u)), go(z + 3 * stride, idx(u));
    Vec gc(z + 2 * stride, idx(u));
    Vec tv(cell, idx(u));
    for (std::size_t s = 0; s < run.steps; ++s)
    {
        const std::size_t t = run.reverse ? run.steps - 1 - s : s;
        std::size_t p = 0;
        for (; p + 8 <= vectors; p += 8)
            recurrentVectors<8>(run.recurrentPadded + p * kLanes, 4 * stride, h, u, zv + p);
        for (; p + 4 <= vectors; p += 4)
            recurrentVectors<4>(run.recurrentPadded + p * kLanes, 4 * stride, h, u, zv + p);
        // Projection plus product, rounded once as the library's product adds its sum.
        const float* x = run.projection + t * run.projectionStride;
        for (std::size_t g = 0; g < 4; ++g)
        {
            float* zg = z + g * stride;
            const float* xg = x + g * u;
            std::size_t i = 0;
            for (; i + kLanes <= u; i += kLanes)
                pstore(zg + i, padd(ploadu<Packet>(xg + i), pload<Packet>(zg + i)));
            for (; i < u; ++i)
                zg[i] = xg[i] + zg[i];
        }
        for (std::size_t v = 0; v < vectors; ++v)
            zv[v] = v / gateVectors == 2 ? tanh.packetOp(zv[v]) : sigmoid.packetOp(zv[v]);
        cv = gf * cv + gi * gc;
        tv = cv;
        for (std::size_t v = 0; v < gateVectors; ++v)
        {
            Packet* cp = reinterpret_cast<Packet*>(cell) + v;
            *cp = tanh.packetOp(*cp);
        }
        hv = go * tv;
        std::memcpy(run.output + t * run.outputStride, h, u * sizeof(float));
    }
}

void lstm(const LstmRun& run)
{
    using namespace Eigen::internal;
    const bool packetActivations =
        functor_traits<scalar_tanh_op<float>>::PacketAccess && functor_traits<scalar_logistic_op<float>>::PacketAccess;
    if (packetActivations && run.recurrentPadded != nullptr && run.activation == Activation::Tanh
        && run.recurrentActivation == Activation::Sigmoid && run.units <= kMaxPaddedUnits)
        lstmPadded(run);
    else
        lstmGeneral(run);
}

#include "kernels/Base64Kernels.inc"
#include "kernels/RowPackingKernels.inc"

} // namespace
} // namespace TERVAN_NN_KERNEL_NS

const KernelSet& TERVAN_NN_KERNEL_GETTER()
{
    namespace k = TERVAN_NN_KERNEL_NS;
    static const KernelSet set{TERVAN_NN_KERNEL_NAME, k::gemm, k::activate, k::scaleShift, k::maxPool, k::lstm,
                               k::decodeBase64Groups, k::base64Run, k::packRows, k::unpackRows};
    return set;
}

} // namespace tervan::nn::detail
