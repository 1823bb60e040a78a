#include "BeatNumbering.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tervan
{
std::vector<Lunvex::Beat> BeatNumbering::numberBeats(const std::vector<float>& beats, const std::vector<float>& downbeats)
{
    const size_t n = beats.size();
    std::vector<Lunvex::Beat> records(n);

    // Numbers: 1 at a downbeat, one more at each beat after it, 0 before the first. Both lists
    // ascend, so one pass over each finds the downbeats.
    int32_t counter = 0;
    size_t next = 0;
    size_t firstDownbeat = n;
    for (size_t i = 0; i < n; ++i)
    {
        const float t = beats[i];
        while (next < downbeats.size() && downbeats[next] < t - kSameTimeInS)
            ++next;
        const bool bDownbeat = next < downbeats.size() && std::fabs(downbeats[next] - t) <= kSameTimeInS;
        if (bDownbeat)
            counter = 1;
        else if (counter != 0)
            ++counter;
        records[i].timeInS = t;
        records[i].numberInBar = counter;
        if (bDownbeat && firstDownbeat == n)
            firstDownbeat = i;
    }
    if (firstDownbeat == n)
        return records;  // no bar found: every number and count stays 0

    // Counts: a beat's bar ends just before the next downbeat, whose predecessor's number is the
    // bar's count; the beats after the last downbeat take the last beat's number.
    int32_t count = records[n - 1].numberInBar;
    for (size_t i = n; i-- > 0;)
    {
        records[i].beatsInBar = count;
        if (records[i].numberInBar == 1 && i > 0)
            count = records[i - 1].numberInBar;
    }

    // Beats before the first downbeat count up into it. They are the last beats of one bar whose
    // downbeat lies before the recording, so that bar has at least one beat more than they. It
    // takes the first bar's count unless that leaves them too little room (a first bar cut off
    // by the end of a short recording, or a change of meter): wrapping round would number
    // downbeats the decoding did not find.
    const size_t numLeading = firstDownbeat;
    const int32_t leadingBar = std::max(records[firstDownbeat].beatsInBar, static_cast<int32_t>(numLeading) + 1);
    for (size_t i = 0; i < numLeading; ++i)
    {
        records[i].numberInBar = leadingBar - static_cast<int32_t>(numLeading - 1 - i);
        records[i].beatsInBar = leadingBar;
    }

    // A last bar shorter than the one before it is a bar cut off by the end of the recording:
    // its beats carry the full bar's count.
    size_t lastDownbeat = n - 1;
    while (records[lastDownbeat].numberInBar != 1)
        --lastDownbeat;
    if (lastDownbeat > 0)
    {
        const int32_t lastBar = records[lastDownbeat].beatsInBar;
        const int32_t barBefore = records[lastDownbeat - 1].beatsInBar;
        if (lastBar < barBefore)
            for (size_t i = lastDownbeat; i < n; ++i)
                records[i].beatsInBar = barBefore;
    }
    return records;
}
} // namespace tervan
