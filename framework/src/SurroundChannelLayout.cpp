/*
 * SurroundChannelLayout extends a MultiChannelLayout with one optional two-value Position per
 * channel and a flag that tells custom layouts from predefined ones. The functions in
 * SurroundChannelLayouts build the predefined layouts from the position constants, with the flag
 * false. createCustomLayout builds a layout with the flag true. The static members are built once
 * from those functions during static initialisation.
 */
#include "tervan/SurroundChannelLayout.h"

#include "tervan/AlgorithmExceptions.h"

namespace tervan
{
namespace
{
typedef SurroundChannelLayout::Position Position;
typedef optional<Position> OptionalPosition;

const Position kLeft(-30.f, 0.f);
const Position kRight(30.f, 0.f);
const Position kCenter(0.f, 0.f);
const Position kLeftSurround(-110.f, 0.f);
const Position kRightSurround(110.f, 0.f);

// Every built-in layout goes through this helper, so all of them are marked as not custom.
SurroundChannelLayout predefined(const std::string& name, const std::vector<MultiChannelLayout::ChannelName>& channels,
                                 const std::vector<OptionalPosition>& positions)
{
    return SurroundChannelLayout(name, channels, positions, false);
}
} // namespace

SurroundChannelLayout::SurroundChannelLayout(const std::string& name, const std::vector<ChannelName>& channels,
                                             const std::vector<optional<Position>>& positions, bool customLayout)
    : MultiChannelLayout(name, channels), m_positions(positions), m_bCustomLayout(customLayout)
{
    // Checked after the base layout is built. Two channels with one position, for example, throw.
    if (m_positions.size() != channels.size())
        throw AlgorithmExceptions::InvalidArgument(this, "one position entry per channel is required");
}

SurroundChannelLayout::~SurroundChannelLayout() = default;

SurroundChannelLayout SurroundChannelLayout::createCustomLayout(const std::string& name,
                                                                const std::vector<ChannelName>& channels,
                                                                const std::vector<optional<Position>>& positions)
{
    return SurroundChannelLayout(name, channels, positions, true);
}

const optional<SurroundChannelLayout::Position>& SurroundChannelLayout::getPosition(int channelIndex) const
{
    // Valid indices are 0 to getNumChannels() - 1; an index equal to the channel count throws.
    if (channelIndex < 0 || channelIndex >= getNumChannels())
        throw AlgorithmExceptions::InvalidArgument(this, "invalid channelIndex");
    return m_positions[static_cast<size_t>(channelIndex)];
}

namespace SurroundChannelLayouts
{
SurroundChannelLayout empty()
{
    // Zero channels and zero positions, which still satisfies the one-per-channel check.
    return predefined("Empty", {}, {});
}

SurroundChannelLayout mono()
{
    return predefined("Mono", {{"Center", "C"}}, {kCenter});
}

SurroundChannelLayout stereo()
{
    return predefined("Stereo", {{"Left", "L"}, {"Right", "R"}}, {kLeft, kRight});
}

SurroundChannelLayout lcr()
{
    return predefined("LCR", {{"Left", "L"}, {"Center", "C"}, {"Right", "R"}}, {kLeft, kCenter, kRight});
}

SurroundChannelLayout surround5point0()
{
    return predefined("5.0",
                      {{"Left", "L"}, {"Right", "R"}, {"Center", "C"}, {"Left surround", "Ls"}, {"Right surround", "Rs"}},
                      {kLeft, kRight, kCenter, kLeftSurround, kRightSurround});
}

SurroundChannelLayout surround5point1()
{
    // The LFE channel has no position, so its entry is an empty optional. The other channels keep
    // the same order as in 5.0, with LFE placed after Center.
    return predefined("5.1",
                      {{"Left", "L"},
                       {"Right", "R"},
                       {"Center", "C"},
                       {"Low frequency effects", "LFE"},
                       {"Left surround", "Ls"},
                       {"Right surround", "Rs"}},
                      {kLeft, kRight, kCenter, OptionalPosition(), kLeftSurround, kRightSurround});
}
} // namespace SurroundChannelLayouts

// After the position constants above: same file, so they are built first.
const SurroundChannelLayout SurroundChannelLayout::empty = SurroundChannelLayouts::empty();
const SurroundChannelLayout SurroundChannelLayout::mono = SurroundChannelLayouts::mono();
const SurroundChannelLayout SurroundChannelLayout::stereo = SurroundChannelLayouts::stereo();
const SurroundChannelLayout SurroundChannelLayout::lcr = SurroundChannelLayouts::lcr();
const SurroundChannelLayout SurroundChannelLayout::surround5point0 = SurroundChannelLayouts::surround5point0();
const SurroundChannelLayout SurroundChannelLayout::surround5point1 = SurroundChannelLayouts::surround5point1();

} // namespace tervan
