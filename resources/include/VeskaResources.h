#pragma once
// Data compiled into the program: the chord library's chroma network as the JSON text that
// tervan::nn::readModelFromString reads (docs/model-format.md). The text lives in the program's
// read-only data; nothing is copied or allocated, and it may be read at any time, also during
// static initialisation.

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C"
{
extern const char tervan_resources_chroma_model[];
extern const std::uint64_t tervan_resources_chroma_model_size;
}

namespace Veska_resources
{
/// The chroma network's model text, followed by a terminating zero byte.
constexpr const char* Model = tervan_resources_chroma_model;

/// Length of Model in bytes, without the terminating zero.
inline std::size_t getModelSize() noexcept
{
    return static_cast<std::size_t>(tervan_resources_chroma_model_size);
}

inline std::string_view getModelText() noexcept
{
    return std::string_view(Model, getModelSize());
}
} // namespace Veska_resources
