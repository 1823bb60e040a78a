#pragma once
// BeatProbabilityCheck: whether rows of (beat, downbeat, no beat) values are probabilities the
// decoder can take. The data chunk's import and the network's own output are held to the same
// test, so that the tracker never exports a chunk it would refuse.

#include <cstddef>

namespace tervan
{
class BeatProbabilityCheck
{
public:
    static constexpr std::size_t kNumColumns = 3;
    /// How far a frame's three probabilities may sum from 1.
    static constexpr double kRowSumTolerance = 1e-3;

    /// One row of kNumColumns values: each in [0, 1] (so not a NaN), their sum within
    /// kRowSumTolerance of 1.
    static bool isValidRow(const float* row);
    /// frames rows of kNumColumns values, one after another.
    static bool areValid(const float* values, std::size_t frames);
};
} // namespace tervan
