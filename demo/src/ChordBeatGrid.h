#pragma once
// The tracker's beats as the chord library takes them. The tracker leaves out the beats in the
// silence after the music, but the chord decoding changes chords only on beats: the grid goes on
// at the last beat interval to the end of the recording, so that the last chord can end there.
// Header only: the command-line analysis hands its chords the same grid.

#include <cmath>
#include <cstdint>
#include <vector>

#include "Lunvex.h"
#include "VeskaGlobals.h"

namespace tervan
{
/// beats: the tracker's result, ascending. endInS: the recording's length. None when some beat
/// has no place in a bar (the tracker found no downbeat to number it from), since the chord
/// library needs that place.
inline std::vector<VeskaGlobals::Beat> chordBeatGrid(const std::vector<Lunvex::Beat>& beats, float endInS)
{
    std::vector<VeskaGlobals::Beat> grid;
    grid.reserve(beats.size());
    for (const Lunvex::Beat& b : beats)
    {
        if (b.beatsInBar < 1 || b.numberInBar < 1 || b.numberInBar > b.beatsInBar)
            return {};
        grid.push_back(VeskaGlobals::Beat{b.timeInS, b.numberInBar, b.beatsInBar});
    }
    if (grid.size() < 2 || !std::isfinite(endInS))
        return grid;
    // The decoder never places beats closer than this (250 BPM); anything closer is no interval
    // to go on with.
    constexpr double kMinIntervalInS = 0.2;
    const double interval = static_cast<double>(grid.back().timeInS) - grid[grid.size() - 2].timeInS;
    if (!(interval >= kMinIntervalInS))
        return grid;
    const VeskaGlobals::Beat last = grid.back();
    int32_t number = last.numberInBar;
    for (int64_t k = 1;; ++k)
    {
        const double time = static_cast<double>(last.timeInS) + static_cast<double>(k) * interval;
        if (time >= endInS)
            break;
        number = number % last.beatsInBar + 1;
        grid.push_back(VeskaGlobals::Beat{static_cast<float>(time), number, last.beatsInBar});
    }
    return grid;
}

/// The grid of the tracker's answer to getResult: none unless it answered success. A recording
/// without beats (silence, beatless noise) answers kNoBeats and leaves the list as it was, so the
/// list alone cannot tell.
inline std::vector<VeskaGlobals::Beat> chordBeatGrid(Lunvex::ErrorCode resultCode, const std::vector<Lunvex::Beat>& beats,
                                                     float endInS)
{
    if (resultCode != Lunvex::kNoError)
        return {};
    return chordBeatGrid(beats, endInS);
}
} // namespace tervan
