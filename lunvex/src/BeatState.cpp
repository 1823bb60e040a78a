/*
 * Holds one bar-pointer state and derives its downbeat and beat flags at construction. It provides
 * exact equality, a matching hash and a fixed-format text form for diagnostics.
 */
#include "BeatState.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace tervan
{
namespace
{
uint64_t floatBits(float x)
{
    // -0.f compares equal to 0.f, so both zeros get the same hash, as operator== requires.
    if (x == 0.f)
        return 0;
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

// fmod(x, 1) == 0 without the division: below 2^23 a float is whole when its truncation gives
// it back; from there on every finite float is whole; infinities and NaN are not.
bool isWhole(float x)
{
    // The int32_t cast stays in range because |x| < 2^23 is checked first.
    return std::fabs(x) < 8388608.f ? x == static_cast<float>(static_cast<int32_t>(x)) : std::isfinite(x);
}

std::string fixedSix(float x)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.6f", static_cast<double>(x));
    return text;
}
} // namespace

// The flags are fixed here: position 0 is a downbeat, 2.0 is a beat and 2.5 is neither.
BeatState::BeatState(int numBeatsPerBar, float tempoInBeatPositionsPerTimeFrame, float relativeBeatPosition)
    : m_iNumBeatsPerBar(numBeatsPerBar),
      m_fTempoInBeatPositionsPerTimeFrame(tempoInBeatPositionsPerTimeFrame),
      m_fRelativeBeatPosition(relativeBeatPosition),
      m_bIsDownbeat(relativeBeatPosition == 0.f),
      m_bIsBeat(relativeBeatPosition != 0.f && isWhole(relativeBeatPosition))
{
}

bool BeatState::operator==(const BeatState& other) const
{
    return m_iNumBeatsPerBar == other.m_iNumBeatsPerBar
           && m_fTempoInBeatPositionsPerTimeFrame == other.m_fTempoInBeatPositionsPerTimeFrame
           && m_fRelativeBeatPosition == other.m_fRelativeBeatPosition;
}

std::string BeatState::getHumanReadableRepresentation() const
{
    return "MeterState(num_beats_per_bar=" + std::to_string(m_iNumBeatsPerBar)
           + ", tempo_in_beat_positions_per_timeframe=" + fixedSix(m_fTempoInBeatPositionsPerTimeFrame)
           + ", relative_beat_position=" + fixedSix(m_fRelativeBeatPosition) + ")";
}

std::size_t BeatStateHash::operator()(const BeatState& state) const
{
    // The meter is sign-extended through int64_t before mixing.
    const uint64_t meter = static_cast<uint64_t>(static_cast<int64_t>(state.numBeatsPerBar()));
    const uint64_t tempo = floatBits(state.tempoInBeatPositionsPerTimeFrame());
    const uint64_t position = floatBits(state.relativeBeatPosition());
    // Mixes the three fields by shifts and XOR; the cast keeps only the low bits where size_t is
    // narrower than 64 bits.
    return static_cast<std::size_t>((position << 1) ^ (((tempo << 1) ^ meter) >> 1));
}
} // namespace tervan
