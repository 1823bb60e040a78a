#include "tervan/MultiChannelLayout.h"

#include <map>
#include <memory>
#include <mutex>

#include "tervan/AlgorithmExceptions.h"

namespace tervan
{
namespace
{
// Guards the multi-mono cache: instances set up on different threads ask for layouts at the
// same time. Constant-initialised, so usable from any static initialiser.
std::mutex g_multiMonoMutex;
} // namespace

const MultiChannelLayout MultiChannelLayout::empty;

MultiChannelLayout::MultiChannelLayout() : m_name("empty"), m_bMultiMono(false) {}

MultiChannelLayout::MultiChannelLayout(const std::string& name, const std::vector<ChannelName>& channels)
    : m_name(name), m_channels(channels), m_bMultiMono(false)
{
}

MultiChannelLayout::MultiChannelLayout(int numChannels) : m_bMultiMono(true)
{
    if (numChannels < 1)
        throw AlgorithmExceptions::InvalidArgument(this, "numChannels must be greater than 0");
    m_name = std::to_string(numChannels) + "-channel";
    m_channels.reserve(static_cast<size_t>(numChannels));
    for (int i = 1; i <= numChannels; ++i)
        m_channels.push_back({"Channel " + std::to_string(i), std::to_string(i)});
}

MultiChannelLayout::~MultiChannelLayout() = default;

const MultiChannelLayout& MultiChannelLayout::multiMono(unsigned int numChannels)
{
    if (numChannels == 0)
        throw AlgorithmExceptions::InvalidArgument(nullptr, "numChannels must be greater than 0");
    // Map nodes never move, and a layout once inserted stays to the end: the references handed
    // out remain valid after the lock is released.
    static std::map<unsigned int, std::unique_ptr<MultiChannelLayout>> s_layouts;
    const std::lock_guard<std::mutex> lock(g_multiMonoMutex);
    std::unique_ptr<MultiChannelLayout>& slot = s_layouts[numChannels];
    if (!slot)
    {
        try
        {
            // A count beyond int turns negative here and is refused by the constructor.
            slot.reset(new MultiChannelLayout(static_cast<int>(numChannels)));
        }
        catch (...)
        {
            s_layouts.erase(numChannels);
            throw;
        }
    }
    return *slot;
}

const MultiChannelLayout::ChannelName& MultiChannelLayout::getChannelInfo(int channelIndex) const
{
    if (channelIndex < 0 || channelIndex >= getNumChannels())
        throw AlgorithmExceptions::InvalidArgument(this, "invalid channelIndex");
    return m_channels[static_cast<size_t>(channelIndex)];
}

std::ostream& operator<<(std::ostream& out, const MultiChannelLayout& layout)
{
    return out << layout.getName();
}

} // namespace tervan
