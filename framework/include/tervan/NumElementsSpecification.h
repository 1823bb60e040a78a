#pragma once
// NumElementsSpecification: how many elements a buffer may have: any number, exactly n, or a
// range with an optional minimum and an optional maximum.

#include <string>

#include "tervan/Optional.h"
#include "tervan/Range.h"
#include "tervan/Result.h"

namespace tervan
{
class NumElementsSpecification
{
public:
    /// Unbounded.
    NumElementsSpecification() = default;
    /// Fixed to n when n is set, unbounded otherwise.
    NumElementsSpecification(const optional<int>& numElements);
    /// Fixed to n.
    NumElementsSpecification(int numElements);
    NumElementsSpecification(const Range<int>& range);

    void setNumElements(int numElements);
    void setNumElements(const Range<int>& range);

    /// Both bounds present and equal.
    bool specifiesFixedNumElements() const;
    bool specifiesNumElementsRange() const { return !specifiesFixedNumElements(); }
    /// The fixed count; throws AlgorithmExceptions::InvalidState when it is not fixed.
    int getNumElements() const;
    Range<int> getNumElementsRange() const { return m_range; }

    /// Fails with "actual size: n; specified size: [min, max]" when n lies outside the bounds.
    Result isNumElementsCompatible(int numElements) const;
    /// Succeeds when the two specifications have a common count.
    Result canBeMergedWith(const NumElementsSpecification& other) const;
    /// Becomes the intersection; throws AlgorithmExceptions::InvalidArgument (and stays
    /// unchanged) when there is none.
    void mergeWith(const NumElementsSpecification& other);

    /// "[min, max]", an absent minimum written as -2147483648, an absent maximum as 2147483647.
    std::string toString() const;

    bool operator==(const NumElementsSpecification& other) const { return m_range == other.m_range; }
    bool operator!=(const NumElementsSpecification& other) const { return m_range != other.m_range; }

private:
    Range<int> m_range;
};

} // namespace tervan
