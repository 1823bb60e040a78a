#pragma once
// MultiChannelLayout: the names of the channels of a multichannel buffer. Layouts compare by
// identity: buffers of one layout refer to one shared layout object, which must outlive them.
// The predefined layouts are static objects; multiMono(n) hands out one layout per count.

#include <ostream>
#include <string>
#include <vector>

namespace tervan
{
class MultiChannelLayout
{
public:
    struct ChannelName
    {
        std::string name;
        std::string abbreviation;
    };

    /// Name "empty", no channels.
    MultiChannelLayout();
    MultiChannelLayout(const std::string& name, const std::vector<ChannelName>& channels);
    /// n independent mono channels: name "<n>-channel", channels "Channel 1".. with
    /// abbreviations "1"..; throws AlgorithmExceptions::InvalidArgument for n < 1.
    explicit MultiChannelLayout(int numChannels);
    MultiChannelLayout(const MultiChannelLayout&) = default;
    MultiChannelLayout& operator=(const MultiChannelLayout&) = default;
    virtual ~MultiChannelLayout();

    /// The one multi-mono layout of numChannels channels, made on first request and kept until
    /// the program ends; throws AlgorithmExceptions::InvalidArgument for 0. Callable from any
    /// thread; the reference stays valid to the end.
    static const MultiChannelLayout& multiMono(unsigned int numChannels);
    /// No channels.
    static const MultiChannelLayout empty;

    const std::string& getName() const { return m_name; }
    int getNumChannels() const { return static_cast<int>(m_channels.size()); }
    bool isMultiMono() const { return m_bMultiMono; }
    /// Throws AlgorithmExceptions::InvalidArgument for an index outside 0..numChannels-1.
    const ChannelName& getChannelInfo(int channelIndex) const;
    const std::string& getChannelName(int channelIndex) const { return getChannelInfo(channelIndex).name; }
    const std::string& getAbbreviatedChannelName(int channelIndex) const
    {
        return getChannelInfo(channelIndex).abbreviation;
    }

    /// Identity, not contents.
    bool operator==(const MultiChannelLayout& other) const { return this == &other; }
    bool operator!=(const MultiChannelLayout& other) const { return this != &other; }

private:
    std::string m_name;
    std::vector<ChannelName> m_channels;
    bool m_bMultiMono;
};

/// Writes the layout's name.
std::ostream& operator<<(std::ostream& out, const MultiChannelLayout& layout);

} // namespace tervan
