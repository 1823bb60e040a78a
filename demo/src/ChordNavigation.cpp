/*
 * Moves through the chord list by linear scans over the chords' starts, and answers 0 when there
 * is nowhere to go.
 */
#include "ChordNavigation.h"

namespace ChordNavigation
{
double getNextChordStart(const std::vector<VeskaFileProcessor::ChordInfo>& chords, double position)
{
    for (const VeskaFileProcessor::ChordInfo& chord : chords)
        if (static_cast<double>(chord.startTimeInS) > position)
            return chord.startTimeInS;
    return 0.0;
}

// Example: starts 1.0, 2.0, 2.0, 3.0 and position 2.2: the current chord starts at 2.0, and 2.0 +
// 0.4 > 2.2, so the scan back skips the other 2.0 and returns 1.0.
double getPreviousChordStart(const std::vector<VeskaFileProcessor::ChordInfo>& chords, double position)
{
    int current = -1;
    for (int i = 0; i < static_cast<int>(chords.size()); ++i)
        if (static_cast<double>(chords[static_cast<size_t>(i)].startTimeInS) < position)
            current = i;
    if (current < 0)
        return 0.0;

    const double start = chords[static_cast<size_t>(current)].startTimeInS;
    if (start + kPreviousChordWindowInS <= position)
        return start;
    for (int i = current - 1; i >= 0; --i)
        if (static_cast<double>(chords[static_cast<size_t>(i)].startTimeInS) < start)
            return chords[static_cast<size_t>(i)].startTimeInS;
    return 0.0;
}
} // namespace ChordNavigation
