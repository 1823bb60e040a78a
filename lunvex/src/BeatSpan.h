#pragma once
// BeatSpan: where the beat network first hears a beat. The decoder's bar pointer never stops, so
// it also beats through the silence before the music; those beats are dropped. The end is left
// alone: the network cannot tell a ringing last chord, which still has its beats, from silence,
// and the chord decoding needs the beats there to end that chord.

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

    /// First frame of probabilities (frames x columns, columns 0 and 1 the beat and downbeat
    /// probabilities) whose activation reaches kMinBeatActivation. False, leaving first alone,
    /// when no frame does.
    static bool findFirstHeardFrame(const float* probabilities, size_t frames, size_t columns, size_t& first);

    /// Removes from beats and downbeats (seconds, ascending) every time before
    /// firstInS - kLeadInBeats intervals, the interval being the median distance between the
    /// given beats (0 with fewer than two).
    static void dropLeadingBeats(std::vector<float>& beats, std::vector<float>& downbeats, float firstInS);
};
} // namespace tervan
