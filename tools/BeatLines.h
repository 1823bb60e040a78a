#pragma once
// The beat file of tervan-analyze --beats and tervan-decode-beats, which the training and
// evaluation scripts read: one line per beat, "time number-in-bar", the time in seconds with
// six decimals, the number 0 where the beat's place in its bar is unknown.

#include <cstdio>
#include <string>
#include <vector>

#include "Lunvex.h"

inline std::string formatBeatLines(const std::vector<tervan::Lunvex::Beat>& beats)
{
    std::string text;
    char line[64];
    for (const tervan::Lunvex::Beat& b : beats)
    {
        std::snprintf(line, sizeof(line), "%.6f %d\n", static_cast<double>(b.timeInS), b.numberInBar);
        text += line;
    }
    return text;
}
