#pragma once
// Helpers shared by the beat tracker tests: the tracker's default configuration and activations
// in the beat network's output layout.

#include <memory>
#include <vector>

#include "LunvexStateSpace.h"
#include "tervan/nn/Tensor.h"

namespace lunvextest
{
/// The tracker's defaults: 10 ms per frame, 60 to 240 BPM, 50 tempi asked for, meters {3, 4}.
inline std::unique_ptr<tervan::LunvexStateSpace> defaultSpace(bool bSorted = true, std::vector<int> meters = {3, 4})
{
    return std::make_unique<tervan::LunvexStateSpace>(10, 60.f, 240.f, 50, std::move(meters), bSorted);
}

/// Network output rows (beat, downbeat, no beat).
inline tervan::nn::Tensor outputOf(const std::vector<std::vector<float>>& rows)
{
    std::vector<float> values;
    for (const auto& row : rows)
        values.insert(values.end(), row.begin(), row.end());
    return tervan::nn::Tensor(tervan::nn::Shape{rows.size(), 3}, std::move(values));
}

/// numFrames frames with a beat peak every period frames from firstPeak on, every
/// downbeatEvery-th peak a downbeat; the two frames beside a peak carry a little of it.
inline tervan::nn::Tensor peakActivations(int numFrames, int period, int downbeatEvery, int firstPeak = 0)
{
    std::vector<std::vector<float>> rows(static_cast<size_t>(numFrames), std::vector<float>{0.01f, 0.01f, 0.98f});
    for (int t = firstPeak, i = 0; t < numFrames; t += period, ++i)
    {
        const bool bDownbeat = i % downbeatEvery == 0;
        rows[static_cast<size_t>(t)] = bDownbeat ? std::vector<float>{0.05f, 0.9f, 0.05f} : std::vector<float>{0.9f, 0.05f, 0.05f};
        for (int d : {-1, 1})
            if (t + d >= 0 && t + d < numFrames)
                rows[static_cast<size_t>(t + d)] = bDownbeat ? std::vector<float>{0.05f, 0.25f, 0.7f} : std::vector<float>{0.25f, 0.05f, 0.7f};
    }
    return outputOf(rows);
}
} // namespace lunvextest
