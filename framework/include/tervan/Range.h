#pragma once
// Range: a lower and an upper bound, either of which may be absent (an open end).

#include "tervan/Optional.h"

namespace tervan
{
template <typename T>
struct Range
{
    Range() = default;
    Range(const optional<T>& lowest, const optional<T>& highest) : minimum(lowest), maximum(highest) {}

    bool operator==(const Range& other) const { return minimum == other.minimum && maximum == other.maximum; }
    bool operator!=(const Range& other) const { return !(*this == other); }

    optional<T> minimum;
    optional<T> maximum;
};

} // namespace tervan
