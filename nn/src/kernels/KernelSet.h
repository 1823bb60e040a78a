#pragma once
// KernelSet: the numeric inner loops, compiled once per instruction-set level (generic, AVX2,
// AVX-512) from one source; kernels() picks the best level the CPU runs. All matrices are
// row-major floats with explicit leading dimensions (floats between row starts).

#include <cstddef>
#include <cstdint>

#include "Activation.h"

namespace tervan::nn::detail
{

/// One direction of an LSTM over one sequence.
struct LstmRun
{
    const float* projection;     ///< steps rows of 4 units: x W + b, gate order i, f, c, o
    std::size_t projectionStride;
    const float* recurrent;      ///< units x 4 units
    /// The same weights with each gate's columns padded with zeros to lstmGateStride(units)
    /// (units x 4 strides, row-major), or null. The kernels read whole vectors from it.
    const float* recurrentPadded;
    float* output;               ///< h of every step; with outputStride 0 only the last is left
    std::size_t outputStride;
    std::size_t steps;
    std::size_t units;
    bool reverse;                ///< from the last step to the first, outputs stay aligned
    bool resume;                 ///< go on from the state in scratch instead of the zero state
    Activation activation;
    Activation recurrentActivation;
    float* scratch;              ///< 6 units floats: h, c, then the gate inputs
};

/// Multiple of every level's vector width.
constexpr std::size_t kLstmGateAlign = 16;
/// Floats per gate in the padded recurrent weights.
constexpr std::size_t lstmGateStride(std::size_t units)
{
    return (units + kLstmGateAlign - 1) / kLstmGateAlign * kLstmGateAlign;
}

struct KernelSet
{
    const char* name;
    /// C (m x n) += A (m x k) B (k x n). Rows of A may overlap (lda < k): a convolution's
    /// patches read straight from its input.
    void (*gemm)(std::size_t m, std::size_t n, std::size_t k, const float* a, std::size_t lda, const float* b,
                 std::size_t ldb, float* c, std::size_t ldc);
    /// In place on rows x cols contiguous values; softmax per row.
    void (*activate)(Activation activation, float* x, std::size_t rows, std::size_t cols);
    /// y = x scale[c] + shift[c] over (outer, channels, inner) blocks; y may be x.
    void (*scaleShift)(const float* x, float* y, std::size_t outer, std::size_t channels, std::size_t inner,
                       const float* scale, const float* shift);
    /// Max over windows of rows: items x length x channels in, items x outLength x channels
    /// out; window j covers rows j stride - padLeft ... + pool - 1, clipped to the item.
    void (*maxPool)(const float* x, std::size_t items, std::size_t length, std::size_t channels, std::size_t pool,
                    std::size_t stride, std::size_t padLeft, std::size_t outLength, float* y);
    void (*lstm)(const LstmRun& run);
    /// Decodes groups of 4 base64 characters (no padding) to 3 bytes each; false (bytes
    /// unspecified) for a character outside the alphabet, '=' included.
    bool (*decodeBase64Groups)(const unsigned char* in, std::size_t groups, unsigned char* out);
    /// How many of the n characters, from the first on, are of the base64 alphabet or '='.
    std::size_t (*base64Run)(const unsigned char* text, std::size_t n);
    /// Packs count rows of columns floats (stride apart; zeros: the row before the first) in
    /// the format of RowPacking.h to out; returns the bytes written. Stores whole 8-byte words:
    /// out needs rowpacking::kPadBytes beyond the packed bytes.
    std::size_t (*packRows)(const float* rows, std::size_t count, std::size_t columns, std::size_t stride,
                            const float* zeros, uint8_t* out);
    /// The inverse of packRows; reads up to rowpacking::kPadBytes beyond the packed bytes.
    void (*unpackRows)(const uint8_t* in, std::size_t count, std::size_t columns, float* rows, std::size_t stride,
                       const float* zeros);
};

const KernelSet& kernels();

// One per compiled level.
const KernelSet& genericKernels();
const KernelSet& avx2Kernels();
const KernelSet& avx512Kernels();

} // namespace tervan::nn::detail
