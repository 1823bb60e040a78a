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
    /// A recording has beats at all when its activation reaches this twice, at frames at least
    /// kMinBeatPeakDistance apart. Measured: silence, white, pink and brown noise, a held chord,
    /// a sine sweep and mains hum reach it at most once (an abrupt start or end; their second
    /// highest peak is at most 0.41), music dozens of times (a song at -60 dB: second peak 0.6,
    /// 18 peaks; at full scale 0.9).
    static constexpr float kMinBeatPeak = 0.5f;
    /// 0.2 s: shorter than a beat at the fastest tempo the tracker takes (250 BPM).
    static constexpr size_t kMinBeatPeakDistance = 20;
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
    /// Whether the network hears beats in the recording at all (kMinBeatPeak): silence and
    /// beatless noise get no beats, rather than the bar pointer's steady beat through them.
    static bool hearsBeats(const float* probabilities, size_t frames, size_t columns);

    /// Removes from beats and downbeats (seconds, ascending) every time before
    /// firstInS - kLeadInBeats intervals, the interval being the median distance between the
    /// given beats (0 with fewer than two).
    static void dropLeadingBeats(std::vector<float>& beats, std::vector<float>& downbeats, float firstInS);
    /// Removes every time after lastInS + kLeadOutBeats intervals, the interval as above.
    static void dropTrailingBeats(std::vector<float>& beats, std::vector<float>& downbeats, float lastInS);
    /// Moves every time after the end of a recording of lengthInS seconds (>= 0) onto the last
    /// float that does not exceed it. The last frame's centre may lie up to a hop past the
    /// last sample.
    static void limitToLength(std::vector<float>& times, double lengthInS);
};
} // namespace tervan
