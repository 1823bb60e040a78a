/*
 * Describes an allowed element count as a range whose ends are optional, where a missing end means
 * unbounded. A fixed count is a range with two equal ends. isNumElementsCompatible tests one count
 * against the range. mergeWith intersects two ranges after canBeMergedWith confirms that they can
 * meet. toString prints missing ends as INT_MIN and INT_MAX.
 */
#include "tervan/NumElementsSpecification.h"

#include <algorithm>
#include <climits>

#include "tervan/AlgorithmExceptions.h"

namespace tervan
{
namespace
{
int lowerBound(const Range<int>& range)
{
    return range.minimum.value_or(INT_MIN);
}

int upperBound(const Range<int>& range)
{
    return range.maximum.value_or(INT_MAX);
}
} // namespace

// An empty optional leaves both ends open, so any count is accepted.
NumElementsSpecification::NumElementsSpecification(const optional<int>& numElements)
    : m_range(numElements, numElements)
{
}

NumElementsSpecification::NumElementsSpecification(int numElements) : m_range(numElements, numElements) {}

NumElementsSpecification::NumElementsSpecification(const Range<int>& range) : m_range(range) {}

void NumElementsSpecification::setNumElements(int numElements)
{
    m_range = Range<int>(numElements, numElements);
}

void NumElementsSpecification::setNumElements(const Range<int>& range)
{
    m_range = range;
}

bool NumElementsSpecification::specifiesFixedNumElements() const
{
    return m_range.minimum.has_value() && m_range.maximum.has_value() &&
           m_range.minimum.value() == m_range.maximum.value();
}

int NumElementsSpecification::getNumElements() const
{
    if (!specifiesFixedNumElements())
        throw AlgorithmExceptions::InvalidState(this, "the number of elements is not set to a fixed value");
    return m_range.minimum.value();
}

Result NumElementsSpecification::isNumElementsCompatible(int numElements) const
{
    // For the range [4, 8], 3 is too few and 9 too many, while 4 and 8 are accepted.
    const bool tooFew = m_range.minimum.has_value() && m_range.minimum.value() > numElements;
    const bool tooMany = m_range.maximum.has_value() && m_range.maximum.value() < numElements;
    if (tooFew || tooMany)
        return Result(false, "actual size: " + std::to_string(numElements) + "; specified size: " + toString());
    return Result(true);
}

Result NumElementsSpecification::canBeMergedWith(const NumElementsSpecification& other) const
{
    const Range<int>& a = m_range;
    const Range<int>& b = other.m_range;
    // Ranges that are both open upward or both open downward always meet. Otherwise the largest
    // lower end must not exceed the smallest upper end: [1, 6] with [5, 8] passes (5 ≤ 6), while
    // [1, 4] with [5, 8] fails.
    if (a == b || (!a.maximum.has_value() && !b.maximum.has_value()) ||
        (!a.minimum.has_value() && !b.minimum.has_value()) ||
        std::max(lowerBound(a), lowerBound(b)) <= std::min(upperBound(a), upperBound(b)))
        return Result(true);
    return Result(false, "size: " + toString() + "; other size: " + other.toString());
}

void NumElementsSpecification::mergeWith(const NumElementsSpecification& other)
{
    const Result check = canBeMergedWith(other);
    if (!check)
        throw AlgorithmExceptions::InvalidArgument(
            this, "these specifications are not compatible: " + check.getAggregatedErrors());
    Range<int> merged;
    // An end stays open only when both inputs leave it open; for example, [2, open] merged with
    // [open, 10] gives [2, 10].
    if (m_range.minimum.has_value() || other.m_range.minimum.has_value())
        merged.minimum = std::max(lowerBound(m_range), lowerBound(other.m_range));
    if (m_range.maximum.has_value() || other.m_range.maximum.has_value())
        merged.maximum = std::min(upperBound(m_range), upperBound(other.m_range));
    m_range = merged;
}

std::string NumElementsSpecification::toString() const
{
    return "[" + std::to_string(lowerBound(m_range)) + ", " + std::to_string(upperBound(m_range)) + "]";
}

} // namespace tervan
