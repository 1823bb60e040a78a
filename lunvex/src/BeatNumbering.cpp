#include "BeatNumbering.h"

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

    // Beats before the first downbeat count up into it: the one just before it is the last beat
    // of a bar of the first bar's count, and so on backwards, bar after bar.
    const int32_t firstBar = records[firstDownbeat].beatsInBar;
    for (size_t i = 0; i < firstDownbeat; ++i)
    {
        const int32_t fromEnd = static_cast<int32_t>((firstDownbeat - 1 - i) % static_cast<size_t>(firstBar));
        records[i].numberInBar = firstBar - fromEnd;
        records[i].beatsInBar = firstBar;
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
