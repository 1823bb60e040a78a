#pragma once
// Small helpers shared by the model's sources.

#include <vector>

namespace tervan
{
namespace MusicTheory
{
/** A list holding copies of the arguments in argument order */
template <typename T, typename... Rest>
std::vector<T> createStdVector(const T& first, const Rest&... rest)
{
    return std::vector<T>{first, static_cast<const T&>(rest)...};
}
} // namespace MusicTheory
} // namespace tervan
