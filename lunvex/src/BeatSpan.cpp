/*
 * Finds the first and last frames where the summed beat and downbeat probability reaches a
 * threshold. It also decides from two well-separated strong peaks whether a recording has beats at
 * all. Decoded times are then trimmed to that span, widened by a fraction of the median beat
 * interval. The trimming relies on ascending times, so each cut is one binary search and one
 * erase.
 */
#include "BeatSpan.h"

#include <algorithm>
#include <cmath>

namespace tervan
{
namespace
{
bool reaches(const float* probabilities, size_t t, size_t columns, float activation)
{
    const float* row = probabilities + t * columns;
    return row[0] + row[1] >= activation;
}

bool heard(const float* probabilities, size_t t, size_t columns)
{
    return reaches(probabilities, t, columns, BeatSpan::kMinBeatActivation);
}
} // namespace

bool BeatSpan::findFirstHeardFrame(const float* probabilities, size_t frames, size_t columns, size_t& first)
{
    // With fewer than two columns there is no beat and downbeat pair to sum.
    if (columns < 2)
        return false;
    for (size_t t = 0; t < frames; ++t)
        if (heard(probabilities, t, columns))
        {
            first = t;
            return true;
        }
    return false;
}

bool BeatSpan::findLastHeardFrame(const float* probabilities, size_t frames, size_t columns, size_t& last)
{
    if (columns < 2)
        return false;
    for (size_t t = frames; t-- > 0;)
        if (heard(probabilities, t, columns))
        {
            last = t;
            return true;
        }
    return false;
}

bool BeatSpan::hearsBeats(const float* probabilities, size_t frames, size_t columns)
{
    if (columns < 2)
        return false;
    size_t first = 0;
    // Finds the first peak; if there is none, first ends at frames and the second loop does not
    // run. A first peak at frame 5 makes the second search start at frame 25.
    while (first < frames && !reaches(probabilities, first, columns, kMinBeatPeak))
        ++first;
    for (size_t t = first + kMinBeatPeakDistance; t < frames; ++t)
        if (reaches(probabilities, t, columns, kMinBeatPeak))
            return true;
    return false;
}

void BeatSpan::limitToLength(std::vector<float>& times, double lengthInS)
{
    float end = static_cast<float>(lengthInS);
    // Rounding to float can land above the length, as 0.1 s becomes 0.100000001f. Stepping one
    // float toward zero keeps every time at or before the end.
    if (static_cast<double>(end) > lengthInS)
        end = std::nextafter(end, 0.f);
    for (float& t : times)
        t = std::min(t, end);
}

namespace
{
float medianInterval(const std::vector<float>& beats)
{
    if (beats.size() < 2)
        return 0.f;
    std::vector<float> intervals(beats.size() - 1);
    for (size_t i = 1; i < beats.size(); ++i)
        intervals[i - 1] = beats[i] - beats[i - 1];
    // With an even count this takes the upper of the two middle intervals; four intervals give
    // index 2.
    auto middle = intervals.begin() + static_cast<std::ptrdiff_t>(intervals.size() / 2);
    std::nth_element(intervals.begin(), middle, intervals.end());
    return *middle;
}

void dropBefore(std::vector<float>& times, float from)
{
    // Ascending: the dropped times are a prefix.
    times.erase(times.begin(), std::lower_bound(times.begin(), times.end(), from));
}
void dropAfter(std::vector<float>& times, float to)
{
    // upper_bound keeps times equal to the limit, just as lower_bound does in dropBefore.
    times.erase(std::upper_bound(times.begin(), times.end(), to), times.end());
}
} // namespace

void BeatSpan::dropLeadingBeats(std::vector<float>& beats, std::vector<float>& downbeats, float firstInS)
{
    // The median is taken over all beats before either list is cut; with fewer than two beats it
    // is 0, so the cut falls at firstInS itself.
    const float from = firstInS - kLeadInBeats * medianInterval(beats);
    dropBefore(beats, from);
    dropBefore(downbeats, from);
}

void BeatSpan::dropTrailingBeats(std::vector<float>& beats, std::vector<float>& downbeats, float lastInS)
{
    const float to = lastInS + kLeadOutBeats * medianInterval(beats);
    dropAfter(beats, to);
    dropAfter(downbeats, to);
}
} // namespace tervan
