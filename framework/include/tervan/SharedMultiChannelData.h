#pragma once
// SharedMultiChannelData<V>: the channel objects of a multichannel buffer, each on the heap and
// owned here. Copies of a MultiChannel read and write the data of the buffer they copied.

#include <memory>
#include <utility>
#include <vector>

#include "tervan/AlgorithmExceptions.h"
#include "tervan/Specification.h"

namespace tervan
{
template <typename V>
class SharedMultiChannelData
{
public:
    SharedMultiChannelData() = default;
    // One owner per channel object.
    SharedMultiChannelData(const SharedMultiChannelData&) = delete;
    SharedMultiChannelData& operator=(const SharedMultiChannelData&) = delete;
    virtual ~SharedMultiChannelData() { free(); }

    /// Releases everything, then makes numChannels channels of spec's maximum number of zeroed
    /// elements (none for numChannels < 1). When an allocation throws, the data stays empty.
    void allocate(int numChannels, const Specification<V>& spec)
    {
        free();
        if (numChannels < 1)
            return;
        std::vector<std::unique_ptr<V> > channels;
        channels.reserve(static_cast<size_t>(numChannels));
        for (int i = 0; i < numChannels; ++i)
            channels.push_back(spec.createInstance());
        m_channels.swap(channels);
        m_iNumChannels = numChannels;
    }

    /// Releases every channel object; the channel count becomes 0.
    void free() noexcept
    {
        m_channels.clear();
        m_iNumChannels = 0;
    }

    void swap(SharedMultiChannelData& other) noexcept
    {
        m_channels.swap(other.m_channels);
        std::swap(m_iNumChannels, other.m_iNumChannels);
    }

    int getNumChannels() const { return m_iNumChannels; }

    /// Throws AlgorithmExceptions::InvalidArgument for a channel outside 0..count-1.
    V& operator[](int channel)
    {
        checkChannel(channel);
        return *m_channels[static_cast<size_t>(channel)];
    }
    const V& operator[](int channel) const
    {
        checkChannel(channel);
        return *m_channels[static_cast<size_t>(channel)];
    }

private:
    void checkChannel(int channel) const
    {
        if (channel < 0 || channel >= m_iNumChannels)
            throw AlgorithmExceptions::InvalidArgument(this, "channel index out of bounds");
    }

    int m_iNumChannels = 0;
    std::vector<std::unique_ptr<V> > m_channels;
};

} // namespace tervan
