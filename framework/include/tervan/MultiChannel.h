#pragma once
// MultiChannel<V>: one channel object of type V (Vector<float>, Vector<int> or ComplexVector)
// per channel of a layout, all with the same number of visible elements. The channels are
// either the buffer's own (allocated from a size specification, or caller arrays wrapped with
// setExternalArrays) or, for a copy, those of the buffer it was copied from: a copy is a view
// that reads and writes the source's samples, releases nothing and must not outlive it.
// The layout object is not owned and must outlive the buffer.

#include <algorithm>

#include "ComplexVector.h"
#include "tervan/AlgorithmExceptions.h"
#include "tervan/MultiChannelLayout.h"
#include "tervan/SharedMultiChannelData.h"
#include "tervan/Specification.h"
#include "trvVecLib.h"
#include "trvVector.h"

namespace tervan
{
class MultiChannelBase
{
public:
    virtual ~MultiChannelBase();
    virtual int getNumChannels() const = 0;
    /// True when the channels in use are the buffer's own (false for a copy).
    virtual bool hasOwnership() const = 0;
};

namespace MultiChannelDetail
{
template <typename V>
struct ChannelTraits;
template <>
struct ChannelTraits<Vector<float> >
{
    typedef float Sample;
    typedef float& ElementRef;
};
template <>
struct ChannelTraits<Vector<int> >
{
    typedef int Sample;
    typedef int& ElementRef;
};
template <>
struct ChannelTraits<ComplexVector>
{
    typedef float Sample; // external arrays and sample pointers are for real channels only
    typedef ComplexVector::Element<float> ElementRef;
};

template <typename T>
bool ownsItsStorage(const Vector<T>& v)
{
    return v.ownsData() || v.data() == nullptr;
}
inline bool ownsItsStorage(const ComplexVector&)
{
    return true;
}

template <typename T>
int sizeOf(const Vector<T>& v)
{
    return v.size();
}
inline int sizeOf(const ComplexVector& v)
{
    return v.size();
}

template <typename T>
T* samplesOf(Vector<T>& v)
{
    return v.data();
}
template <typename T>
const T* samplesOf(const Vector<T>& v)
{
    return v.data();
}

inline void setAllSamples(float* p, float value, int n)
{
    trvfSetZero(p, n);
    trvfRealAddC_I(p, value, n);
}
inline void setAllSamples(int* p, int value, int n)
{
    std::fill(p, p + n, value);
}
} // namespace MultiChannelDetail

template <typename V, typename ElementRef, typename Derived>
class MultiChannelVector : public MultiChannelBase
{
public:
    typedef typename MultiChannelDetail::ChannelTraits<V>::Sample Sample;

    int getNumChannels() const override { return m_pData->getNumChannels(); }
    bool hasOwnership() const override { return m_pData == &m_ownData; }

    const MultiChannelLayout& getLayout() const { return *m_pLayout; }
    /// Visible elements per channel.
    int getNumElements() const { return m_iNumElements; }
    /// Index of the first visible element in every channel object.
    int getStartOffset() const { return m_iStartOffset; }

    /// The whole channel object (visible elements from getStartOffset() on); throws
    /// AlgorithmExceptions::InvalidArgument for a channel outside 0..getNumChannels()-1.
    V& operator[](int channel) { return (*m_pData)[channel]; }
    const V& operator[](int channel) const { return (*m_pData)[channel]; }
    /// Visible element i of a channel; i is not checked.
    ElementRef operator()(int channel, int i) { return (*m_pData)[channel][m_iStartOffset + i]; }

    /// The first visible sample of a channel (Vector channels).
    Sample* getChannelData(int channel) { return MultiChannelDetail::samplesOf((*m_pData)[channel]) + m_iStartOffset; }
    const Sample* getChannelData(int channel) const
    {
        return MultiChannelDetail::samplesOf((*static_cast<const SharedMultiChannelData<V>*>(m_pData))[channel]) +
               m_iStartOffset;
    }

    /// Gives the buffer its own channels for its layout and spec's fixed count: kept (values
    /// included) when they already have that shape and own their storage, re-allocated and
    /// zeroed otherwise. Throws AlgorithmExceptions::InvalidState when spec is not fixed.
    void initializeOwnedData(const Specification<V>& spec)
    {
        const int c = m_pLayout->getNumChannels();
        const int n = spec.getNumElements();
        const bool ownStorage = ownChannelsOwnTheirStorage();
        const bool keep = ownStorage && m_ownData.getNumChannels() == c && c >= 1 && n >= 1 &&
                          MultiChannelDetail::sizeOf(m_ownData[0]) == n;
        if (!keep && (m_ownData.getNumChannels() != c || (c >= 1 && n >= 1) || !ownStorage))
            m_ownData.allocate(c, spec);
        m_pData = &m_ownData;
        m_iStartOffset = 0;
        m_iNumElements = c < 1 ? 0 : MultiChannelDetail::sizeOf(m_ownData[0]);
    }

    /// Every visible element becomes value (Vector channels).
    void setAll(Sample value)
    {
        for (int c = 0; c < getNumChannels(); ++c)
            MultiChannelDetail::setAllSamples(getChannelData(c), value, m_iNumElements);
    }

    /// pointers[i] = first visible sample of channel i. Throws AlgorithmExceptions::InvalidState
    /// when numChannels is not getNumChannels().
    void fillDoublePointerArray(Sample** pointers, int numChannels)
    {
        checkPointerArray(numChannels);
        for (int c = 0; c < numChannels; ++c)
            pointers[c] = getChannelData(c);
    }
    void fillConstDoublePointerArray(const Sample** pointers, int numChannels) const
    {
        checkPointerArray(numChannels);
        for (int c = 0; c < numChannels; ++c)
            pointers[c] = getChannelData(c);
    }

protected:
    explicit MultiChannelVector(const MultiChannelLayout& layout) : m_pLayout(&layout), m_pData(&m_ownData) {}
    // A view of other's channels.
    MultiChannelVector(const MultiChannelVector& other)
        : m_pLayout(other.m_pLayout), m_pData(other.m_pData), m_iStartOffset(other.m_iStartOffset),
          m_iNumElements(other.m_iNumElements)
    {
    }
    MultiChannelVector(MultiChannelVector&& other) noexcept
        : m_pLayout(other.m_pLayout), m_pData(other.m_pData), m_iStartOffset(other.m_iStartOffset),
          m_iNumElements(other.m_iNumElements)
    {
        if (other.m_pData == &other.m_ownData)
        {
            m_ownData.swap(other.m_ownData);
            m_pData = &m_ownData;
        }
        other.m_pLayout = &MultiChannelLayout::empty;
        other.m_pData = &other.m_ownData;
        other.m_iStartOffset = 0;
        other.m_iNumElements = 0;
    }
    MultiChannelVector& operator=(const MultiChannelVector&) = delete;
    ~MultiChannelVector() override = default;

    void setLayout(const MultiChannelLayout& layout) { m_pLayout = &layout; }
    SharedMultiChannelData<V>& ownData() { return m_ownData; }
    void setVisibleElements(int startOffset, int numElements)
    {
        m_iStartOffset = startOffset;
        m_iNumElements = numElements;
    }

private:
    bool ownChannelsOwnTheirStorage() const
    {
        for (int c = 0; c < m_ownData.getNumChannels(); ++c)
            if (!MultiChannelDetail::ownsItsStorage(m_ownData[c]))
                return false;
        return true;
    }

    void checkPointerArray(int numChannels) const
    {
        if (numChannels != getNumChannels())
            throw AlgorithmExceptions::InvalidState(static_cast<const Derived*>(this),
                                                    "cannot fill double pointer array: different number of channels");
    }

    const MultiChannelLayout* m_pLayout;
    SharedMultiChannelData<V> m_ownData;
    SharedMultiChannelData<V>* m_pData;
    int m_iStartOffset = 0;
    int m_iNumElements = 0;
};

template <typename V>
class MultiChannel
    : public MultiChannelVector<V, typename MultiChannelDetail::ChannelTraits<V>::ElementRef, MultiChannel<V> >
{
    typedef MultiChannelVector<V, typename MultiChannelDetail::ChannelTraits<V>::ElementRef, MultiChannel<V> > Base;

public:
    typedef typename Base::Sample Sample;

    /// No channels, no elements.
    MultiChannel() : Base(MultiChannelLayout::empty) { this->initializeOwnedData(Specification<V>(0)); }
    /// One zeroed channel per channel of the layout, of spec's fixed count of elements. Throws
    /// AlgorithmExceptions::InvalidState when spec is not fixed.
    MultiChannel(const MultiChannelLayout& layout, const Specification<V>& spec) : Base(layout)
    {
        this->initializeOwnedData(spec);
    }
    /// Wraps one caller array of numElements samples per channel of the layout (Vector
    /// channels). With takeOwnership the buffer releases them through trvAllocator::free.
    MultiChannel(const MultiChannelLayout& layout, int numElements, Sample* const* arrays, bool takeOwnership)
        : Base(layout)
    {
        setExternalArrays(layout, numElements, arrays, takeOwnership);
    }
    /// A view of other's channels: shares their samples, releases nothing, must not outlive other.
    MultiChannel(const MultiChannel& other) : Base(other) {}
    /// Takes over other's own channels (a view stays a view); other becomes empty.
    MultiChannel(MultiChannel&& other) noexcept : Base(std::move(other)) {}
    // Assignment would have to choose between sharing and copying channels.
    MultiChannel& operator=(const MultiChannel&) = delete;
    ~MultiChannel() override = default;

    /// Sets the layout and wraps one caller array per channel (as the constructor does).
    /// Throws AlgorithmExceptions::InvalidArgument, changing nothing and taking nothing over,
    /// for a negative count, a null array list or a null array.
    void setExternalArrays(const MultiChannelLayout& layout, int numElements, Sample* const* arrays, bool takeOwnership)
    {
        const int c = layout.getNumChannels();
        if (numElements < 0 || (c > 0 && !arrays))
            throw AlgorithmExceptions::InvalidArgument(this, "one array of a non-negative length per channel is required");
        for (int i = 0; i < c; ++i)
            if (!arrays[i])
                throw AlgorithmExceptions::InvalidArgument(this, "one array of a non-negative length per channel is required");
        this->setLayout(layout);
        this->initializeOwnedData(Specification<V>(0));
        for (int i = 0; i < c; ++i)
            this->ownData()[i].adopt(arrays[i], numElements, takeOwnership);
        this->setVisibleElements(0, numElements);
    }
};

} // namespace tervan
