#pragma once
// Specification<T>: the sizes an algorithm accepts or delivers for one buffer type, with the
// test of a concrete buffer and the creation of a buffer of the largest allowed size.
// T is Vector<float>, Vector<int>, ComplexVector, or MultiChannel<Vector<float> > (below).

#include <memory>
#include <string>

#include "ComplexVector.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/NumElementsSpecification.h"
#include "trvVector.h"

namespace tervan
{
template <typename V>
class MultiChannel;
class MultiChannelLayout;

namespace SpecificationDetail
{
inline int numElementsOf(const Vector<float>& v) { return v.size(); }
inline int numElementsOf(const Vector<int>& v) { return v.size(); }
inline int numElementsOf(const ComplexVector& v) { return v.size(); }

template <typename T>
void reallocateZeroed(Vector<T>& v, int n) { v.reallocate(n); }
inline void reallocateZeroed(ComplexVector& v, int n) { v.allocate(n); }
} // namespace SpecificationDetail

template <typename T>
class Specification
{
public:
    /// Unbounded.
    Specification() = default;
    Specification(const optional<int>& numElements) : m_numElements(numElements) {}
    Specification(int numElements) : m_numElements(numElements) {}
    Specification(const Range<int>& range) : m_numElements(range) {}
    Specification(const NumElementsSpecification& numElements) : m_numElements(numElements) {}

    bool specifiesFixedNumElements() const { return m_numElements.specifiesFixedNumElements(); }
    bool specifiesNumElementsRange() const { return m_numElements.specifiesNumElementsRange(); }
    /// Throws AlgorithmExceptions::InvalidState when the count is not fixed.
    int getNumElements() const { return m_numElements.getNumElements(); }
    Range<int> getNumElementsRange() const { return m_numElements.getNumElementsRange(); }
    void setNumElements(int numElements) { m_numElements.setNumElements(numElements); }
    void setNumElements(const Range<int>& range) { m_numElements.setNumElements(range); }
    const NumElementsSpecification& getNumElementsSpecification() const { return m_numElements; }

    Result canBeMergedWith(const Specification& other) const { return m_numElements.canBeMergedWith(other.m_numElements); }
    /// Throws AlgorithmExceptions::InvalidArgument when there is no common size.
    void mergeWith(const Specification& other) { m_numElements.mergeWith(other.m_numElements); }
    Specification mergedWith(const Specification& other) const
    {
        Specification merged(*this);
        merged.mergeWith(other);
        return merged;
    }

    /// Tests the instance's element count.
    Result isInstanceCompatible(const T& instance) const
    {
        return m_numElements.isNumElementsCompatible(SpecificationDetail::numElementsOf(instance));
    }

    /// A new instance of as many zeroed elements as the maximum (empty for a maximum below 1);
    /// the caller owns it. Throws AlgorithmExceptions::InvalidState without a maximum.
    std::unique_ptr<T> createInstance() const
    {
        const int n = maximumOrThrow("cannot create an instance with an unbounded number of elements");
        std::unique_ptr<T> instance(new T());
        SpecificationDetail::reallocateZeroed(*instance, n < 1 ? 0 : n);
        return instance;
    }

    /// Re-allocates the instance to as many zeroed elements as the maximum (empty for a maximum
    /// below 1). Throws AlgorithmExceptions::InvalidState without a maximum.
    void initializeInstance(T& instance) const
    {
        const int n = maximumOrThrow("cannot initialize an instance with an unbounded number of elements");
        SpecificationDetail::reallocateZeroed(instance, n < 1 ? 0 : n);
    }

    bool operator==(const Specification& other) const { return m_numElements == other.m_numElements; }
    bool operator!=(const Specification& other) const { return m_numElements != other.m_numElements; }

private:
    int maximumOrThrow(const char* message) const
    {
        const Range<int> range = m_numElements.getNumElementsRange();
        if (!range.maximum.has_value())
            throw AlgorithmExceptions::InvalidState(this, message);
        return range.maximum.value();
    }

    NumElementsSpecification m_numElements;
};

/// Sizes of a multichannel buffer: element counts per channel, the channel count, and an
/// optional expected layout (not owned: the caller keeps it alive as long as this object).
template <>
class Specification<MultiChannel<Vector<float> > >
{
public:
    /// Unbounded elements and channels, no expected layout.
    Specification() = default;
    explicit Specification(const Specification<Vector<float> >& elements,
                           const NumElementsSpecification& numChannels = NumElementsSpecification(),
                           const MultiChannelLayout* layout = nullptr)
        : m_elements(elements), m_numChannels(numChannels), m_pLayout(layout)
    {
    }

    const Specification<Vector<float> >& getElementSpecification() const { return m_elements; }
    const NumElementsSpecification& getNumChannelsSpecification() const { return m_numChannels; }
    const MultiChannelLayout* getChannelLayout() const { return m_pLayout; }
    void setElementSpecification(const Specification<Vector<float> >& elements) { m_elements = elements; }
    void setNumChannelsSpecification(const NumElementsSpecification& numChannels) { m_numChannels = numChannels; }
    void setChannelLayout(const MultiChannelLayout* layout) { m_pLayout = layout; }

    /// Collects every failure: the channel count against its specification, the layout when
    /// one is expected (and is not multi-mono), and the visible elements of every channel.
    Result isInstanceCompatible(const MultiChannel<Vector<float> >& instance) const;

private:
    Specification<Vector<float> > m_elements;
    NumElementsSpecification m_numChannels;
    const MultiChannelLayout* m_pLayout = nullptr;
};

} // namespace tervan
