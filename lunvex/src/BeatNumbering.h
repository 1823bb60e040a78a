#pragma once
// BeatNumbering: the decoded beat and downbeat times turned into the public beat records with
// their number within the bar and the bar's length, in time linear in the number of beats.

#include <vector>

#include "Lunvex.h"

namespace tervan
{
class BeatNumbering
{
public:
    /// Two times closer than this (seconds) are the same beat.
    static constexpr float kSameTimeInS = 0.00001f;

    /// beats: every beat time (downbeats included), ascending; downbeats: the downbeat times,
    /// ascending. A downbeat is number 1, each following beat one more; a bar's beats all carry
    /// the bar's count. Beats before the first downbeat count up into it, in a bar of the first
    /// bar's count or, when they need more room, of one beat more than they are; the beats of a
    /// last bar shorter than the one before carry that bar's count. Without any downbeat every
    /// number and count is 0 (unknown).
    static std::vector<Lunvex::Beat> numberBeats(const std::vector<float>& beats, const std::vector<float>& downbeats);
};
} // namespace tervan
