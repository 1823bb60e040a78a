#pragma once
// SurroundChannelLayout: a channel layout with an optional loudspeaker position per channel.
// Positions are the nominal ITU-R BS.775 angles in degrees.

#include <string>
#include <vector>

#include "tervan/MultiChannelLayout.h"
#include "tervan/Optional.h"

namespace tervan
{
class SurroundChannelLayout : public MultiChannelLayout
{
public:
    struct Position
    {
        Position() = default;
        Position(float azimuthInDegrees, float elevationInDegrees) : azimuth(azimuthInDegrees), elevation(elevationInDegrees) {}
        /// Both angles compare equal (so a NaN angle is never equal).
        bool operator==(const Position& other) const { return azimuth == other.azimuth && elevation == other.elevation; }
        bool operator!=(const Position& other) const { return !(*this == other); }

        float azimuth = 0.f;   // degrees, negative to the left
        float elevation = 0.f; // degrees
    };

    /// One position entry per channel; throws AlgorithmExceptions::InvalidArgument otherwise.
    SurroundChannelLayout(const std::string& name, const std::vector<ChannelName>& channels,
                          const std::vector<optional<Position>>& positions, bool customLayout);
    ~SurroundChannelLayout() override;

    /// A layout flagged as custom.
    static SurroundChannelLayout createCustomLayout(const std::string& name, const std::vector<ChannelName>& channels,
                                                    const std::vector<optional<Position>>& positions);

    /// Throws AlgorithmExceptions::InvalidArgument for an index outside 0..numChannels-1.
    const optional<Position>& getPosition(int channelIndex) const;
    bool isCustomLayout() const { return m_bCustomLayout; }

    static const SurroundChannelLayout empty;
    static const SurroundChannelLayout mono;
    static const SurroundChannelLayout stereo;
    static const SurroundChannelLayout lcr;
    static const SurroundChannelLayout surround5point0;
    static const SurroundChannelLayout surround5point1;

private:
    std::vector<optional<Position>> m_positions;
    bool m_bCustomLayout;
};

/// The predefined layouts by value.
namespace SurroundChannelLayouts
{
SurroundChannelLayout empty();
SurroundChannelLayout mono();
SurroundChannelLayout stereo();
SurroundChannelLayout lcr();
SurroundChannelLayout surround5point0();
SurroundChannelLayout surround5point1();
} // namespace SurroundChannelLayouts

} // namespace tervan
