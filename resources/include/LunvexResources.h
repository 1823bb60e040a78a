#pragma once
// Data compiled into the program for the beat tracker: its network as the JSON model text that
// tervan::nn::readModelFromString reads (docs/model-format.md), and its filter-bank table (JSON:
// resolution -> band -> bin -> weight). Both live in the program's read-only data, each followed
// by a terminating zero byte; nothing is copied or allocated, and they may be read at any time,
// also during static initialisation.

#include <cstdint>

extern "C"
{
extern const char tervan_resources_beat_model[];
extern const std::uint64_t tervan_resources_beat_model_size;
extern const char tervan_resources_beat_filter_banks[];
extern const std::uint64_t tervan_resources_beat_filter_banks_size;
}

namespace tervan::Lunvex_resources
{
/// The beat network's model text, zero-terminated.
constexpr const char* FdeepModel = tervan_resources_beat_model;
/// Length of FdeepModel in bytes, without the terminating zero.
inline const std::uint64_t& FdeepModel_size = tervan_resources_beat_model_size;

/// The filter-bank table's JSON text, zero-terminated.
constexpr const char* FilterBanks = tervan_resources_beat_filter_banks;
/// Length of FilterBanks in bytes, without the terminating zero.
inline const std::uint64_t& FilterBanks_size = tervan_resources_beat_filter_banks_size;
} // namespace tervan::Lunvex_resources
