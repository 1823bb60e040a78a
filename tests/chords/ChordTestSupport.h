#pragma once
// Helpers shared by the chord decoder tests: ideal chroma frames of known chords and series
// built from them.

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "CTimeSeries.h"
#include "VeskaGlobals.h"
#include "VeskaGlobalsChordImpl.h"

namespace chordtest
{
typedef std::array<float, 24> Frame;

/// Chroma frame periods of the tests: 20 frames per second.
constexpr float kFramePeriod = 0.05f;

/// Treble 1 on every chord tone, bass 1 on the root; all zero for "N".
inline Frame idealChroma(const std::string& name)
{
    Frame frame{};
    const VeskaGlobals::Chord chord(new VeskaGlobals::Chord::Impl(VeskaGlobals::Chord::Impl::parseNameString(name)));
    const std::vector<VeskaGlobals::PitchClass> pitches = chord.GetPitches();
    for (VeskaGlobals::PitchClass p : pitches)
        frame[static_cast<size_t>(p)] = 1.f;
    if (!pitches.empty())
        frame[static_cast<size_t>(12 + pitches[0])] = 1.f;
    return frame;
}

/// Rows x columns floats with the row pointers that the decoders' probability copies fill.
struct RowMatrix
{
    RowMatrix(int iNumOfRows, int iNumOfColumns, float fFill)
        : values(static_cast<size_t>(iNumOfRows) * static_cast<size_t>(iNumOfColumns), fFill)
    {
        for (int r = 0; r < iNumOfRows; ++r)
            pointers.push_back(values.data() + static_cast<size_t>(r) * static_cast<size_t>(iNumOfColumns));
    }
    // The pointers point into the matrix's own values.
    RowMatrix(const RowMatrix&) = delete;
    RowMatrix& operator=(const RowMatrix&) = delete;

    float** rows() { return pointers.data(); }
    bool sameBits(const RowMatrix& other) const
    {
        return values.size() == other.values.size() && std::memcmp(values.data(), other.values.data(), sizeof(float) * values.size()) == 0;
    }

    std::vector<float> values;
    std::vector<float*> pointers;
};

/// (chord name, frames) segments one after another, frame t at t x kFramePeriod.
inline void fillProgression(CTimeSeries<float>& series, const std::vector<std::pair<std::string, int>>& segments)
{
    int iNumOfFrames = 0;
    for (const auto& segment : segments)
        iNumOfFrames += segment.second;
    series.initialize(iNumOfFrames + 1, 24, 16);
    int t = 0;
    for (const auto& segment : segments)
    {
        const Frame frame = idealChroma(segment.first);
        for (int k = 0; k < segment.second; ++k, ++t)
            series.appendFrame(frame.data(), static_cast<float>(t) * kFramePeriod);
    }
}
} // namespace chordtest
