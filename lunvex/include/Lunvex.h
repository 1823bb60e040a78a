#pragma once
// The beat tracker's programming interface: the facade tervan::Lunvex and the records that cross
// it. Times are seconds from the start of the recording, tempi beats per minute.

#include <cstdint>

namespace tervan
{
class Lunvex
{
public:
    /// One beat of the result. Lists of beats are owned by the caller and filled by the tracker.
    struct Beat
    {
        float timeInS = 0.f;         ///< seconds from the start of the recording
        int32_t numberInBar = 0;     ///< 1 for a downbeat, 2 for the next beat, ...
        int32_t beatsInBar = 0;      ///< beats of the bar this beat belongs to
    };

    /// A downbeat the caller already knows; it constrains a further decoding.
    struct KnownDownbeat
    {
        float timeInS = 0.f;              ///< seconds, from 0 up to (not including) the analysed length
        float tempoInBPM = 0.f;           ///< tempo at the downbeat, within the current tempo range
        int32_t numBeatsPerBar = 0;       ///< meter of the bar starting here, one of the current meters
        float tempoToleranceInBPM = 0.f;  ///< accepted deviation from tempoInBPM, finite and >= 0
    };
};
} // namespace tervan
