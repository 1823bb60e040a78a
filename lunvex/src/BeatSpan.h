#pragma once
// BeatSpan: where the beat network first and last hears a beat. The decoder's bar pointer never
// stops, so it also beats through the silence before and after the music; those beats are
// dropped. A last chord that rings on without onsets still has its beats, which the network
// barely marks, so the end keeps a few beat intervals after the last heard beat.

#include <cstddef>
#include <vector>

namespace tervan
{
class BeatSpan
{
public:
    /// A frame is heard to beat when P(beat) + P(downbeat) reaches this.
    static constexpr float kMinBeatActivation = 0.2f;
    /// Kept before the first heard beat, in beat intervals: the network's peak may trail the
    /// onset a little.
    static constexpr float kLeadInBeats = 0.5f;
    /// Kept after the last heard beat, in beat intervals: the beats of a held last chord.
    static constexpr float kLeadOutBeats = 2.5f;

    /// First frame of probabilities (frames x columns, columns 0 and 1 the beat and downbeat
    /// probabilities) whose activation reaches kMinBeatActivation. False, leaving first alone,
    /// when no frame does.
    static bool findFirstHeardFrame(const float* probabilities, size_t frames, size_t columns, size_t& first);
    /// The same from the end: the last frame whose activation reaches kMinBeatActivation.
    static bool findLastHeardFrame(const float* probabilities, size_t frames, size_t columns, size_t& last);

    /// Removes from beats and downbeats (seconds, ascending) every time before
    /// firstInS - kLeadInBeats intervals, the interval being the median distance between the
    /// given beats (0 with fewer than two).
    static void dropLeadingBeats(std::vector<float>& beats, std::vector<float>& downbeats, float firstInS);
    /// Removes every time after lastInS + kLeadOutBeats intervals, the interval as above.
    static void dropTrailingBeats(std::vector<float>& beats, std::vector<float>& downbeats, float lastInS);
};
} // namespace tervan
