/*
 * Implements the exception hierarchy, whose messages name the offending argument, and integer
 * helpers: wrap folds values into an inclusive range for the interval and pitch-class code,
 * wrapToChromaIndex folds into 0..11, and floorTowardsZero truncates floats with saturation.
 */
#include "MusicTheory/Exceptions.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace tervan
{
namespace MusicTheory
{
Exception::Exception(std::string message) : m_message(std::move(message)) {}
Exception::~Exception() = default;
const char* Exception::what() const noexcept { return m_message.c_str(); }

InternalErrorException::InternalErrorException(const std::string& message) : Exception(message) {}
InternalErrorException::~InternalErrorException() = default;

InvalidOperationException::InvalidOperationException(const std::string& message) : Exception(message) {}
InvalidOperationException::~InvalidOperationException() = default;

OutOfRangeException::OutOfRangeException(const std::string& argumentName, const std::string& message)
    : Exception("Argument '" + argumentName + "' was out of range. " + message)
{
}
OutOfRangeException::~OutOfRangeException() = default;

InvalidArgumentException::InvalidArgumentException() : Exception("One or more argument was invalid.") {}
InvalidArgumentException::InvalidArgumentException(const std::string& argumentName, const std::string& message)
    : Exception("Argument '" + argumentName + "' was invalid. " + message)
{
}
InvalidArgumentException::~InvalidArgumentException() = default;

// Uses 64-bit arithmetic so the width and the shifts cannot overflow int, and an empty range
// returns lowest. Values below lowest are first lifted by whole widths: wrap(-3, 0, 11) has width
// 12, v becomes 9, result 9; wrap(14, 1, 7) gives 7.
int wrap(int value, int lowest, int highest)
{
    if (highest < lowest)
        return lowest;
    const int64_t width = static_cast<int64_t>(highest) - lowest + 1;
    int64_t v = value;
    if (lowest > v)
        v += ((lowest - v) / width + 1) * width; // truncating division
    return static_cast<int>(lowest + ((v - lowest) % width));
}

// Matches wrap(value, 0, 11) by another route: for -13 it adds 12 once for the whole twelve and 12
// more, giving 11.
int wrapToChromaIndex(int value)
{
    const int64_t v = value;
    if (v >= 0)
        return static_cast<int>(v % 12);
    return static_cast<int>((v + 12 * ((-v) / 12) + 12) % 12);
}

// NaN gives 0, and magnitudes from 2^31 up saturate to INT_MAX or INT_MIN; otherwise -2.7 gives -2
// and 2.7 gives 2.
template <typename T>
int floorTowardsZero(T value)
{
    if (std::isnan(value))
        return 0;
    // See the header: epsilon added to the magnitude before the floor.
    const T magnitude = std::floor(std::fabs(value) + std::numeric_limits<T>::epsilon());
    const T limit = static_cast<T>(2147483648.0); // 2^31, exact in float and double
    if (magnitude >= limit)
        return value >= 0 ? INT_MAX : INT_MIN;
    const int result = static_cast<int>(magnitude);
    return value >= 0 ? result : -result;
}

// Explicit instantiations let the template body stay in this source file.
template int floorTowardsZero<float>(float value);
template int floorTowardsZero<double>(double value);
} // namespace MusicTheory
} // namespace tervan
