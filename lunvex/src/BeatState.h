#pragma once
// BeatState: one state of the bar-pointer model: the meter, the tempo and the position within
// the bar. A small value, copied freely.

#include <cstddef>
#include <string>

namespace tervan
{
class BeatState
{
public:
    /// tempoInBeatPositionsPerTimeFrame is 1 / T for a tempo of T frames per beat;
    /// relativeBeatPosition counts beats since the downbeat, b + k / T, in [0, numBeatsPerBar).
    BeatState(int numBeatsPerBar, float tempoInBeatPositionsPerTimeFrame, float relativeBeatPosition);

    int numBeatsPerBar() const { return m_iNumBeatsPerBar; }
    float tempoInBeatPositionsPerTimeFrame() const { return m_fTempoInBeatPositionsPerTimeFrame; }
    float relativeBeatPosition() const { return m_fRelativeBeatPosition; }
    /// Position 0.
    bool isDownbeat() const { return m_bIsDownbeat; }
    /// A whole, non-zero position (a downbeat is not a beat here).
    bool isBeat() const { return m_bIsBeat; }

    /// Meter and both floats compared exactly; the flags follow from them.
    bool operator==(const BeatState& other) const;
    bool operator!=(const BeatState& other) const { return !(*this == other); }

    /// "MeterState(num_beats_per_bar=4, tempo_in_beat_positions_per_timeframe=0.020000,
    /// relative_beat_position=1.000000)", for diagnostics.
    std::string getHumanReadableRepresentation() const;

private:
    int m_iNumBeatsPerBar;
    float m_fTempoInBeatPositionsPerTimeFrame;
    float m_fRelativeBeatPosition;
    bool m_bIsDownbeat;
    bool m_bIsBeat;
};

/// Hash consistent with BeatState::operator== (both zeros hash alike).
struct BeatStateHash
{
    std::size_t operator()(const BeatState& state) const;
};
} // namespace tervan
