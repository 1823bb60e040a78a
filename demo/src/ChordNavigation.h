#pragma once
// Where the chord buttons move the play position, from a chord list in time order. Positions and
// starts are seconds from the start of the file.

#include <vector>

#include "VeskaFileProcessor.h"

namespace ChordNavigation
{
/// A chord is left for the one before it while the position is less than this past its start.
constexpr double kPreviousChordWindowInS = 0.4;

/// Start of the first chord after position; 0 when there is none.
double getNextChordStart(const std::vector<VeskaFileProcessor::ChordInfo>& chords, double position);

/// Start of the last chord before position, or of the chord before that one when position is
/// within kPreviousChordWindowInS of its start (chords sharing a start count once); 0 when
/// there is none.
double getPreviousChordStart(const std::vector<VeskaFileProcessor::ChordInfo>& chords, double position);
} // namespace ChordNavigation
