#pragma once
// Helpers shared by the beat tracker tests: the tracker's default configuration and activations
// in the beat network's output layout.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "DownbeatObservationModel.h"
#include "HiddenMarkovModel.h"
#include "KnownStates.h"
#include "LunvexStateSpace.h"
#include "MeterTransitionModel.h"
#include "tervan/nn/Tensor.h"

namespace lunvextest
{
/// The tracker's defaults: 10 ms per frame, 60 to 240 BPM, 50 tempi asked for, meters {3, 4}.
inline std::unique_ptr<tervan::LunvexStateSpace> defaultSpace(bool bSorted = true, std::vector<int> meters = {3, 4})
{
    return std::make_unique<tervan::LunvexStateSpace>(10, 60.f, 240.f, 50, std::move(meters), bSorted);
}

/// Configurations of the state space beyond the defaults: other hops, tempo ranges (narrow ones
/// with two tempi, wide ones), tempo counts (fewer than two: the extremes) and meter sets.
struct SpaceConfig
{
    int hopSizeInMs;
    float minTempoInBPM;
    float maxTempoInBPM;
    int numTempi;
    std::vector<int> meters;
};
inline std::vector<SpaceConfig> variedSpaceConfigs()
{
    return {{10, 60.f, 240.f, 50, {3, 4}},  {10, 55.f, 215.f, 60, {2, 3, 4}}, {10, 119.f, 121.f, 10, {4}},
            {20, 30.f, 100.f, 1, {2, 6}},   {5, 60.f, 300.f, 80, {1, 7}},    {10, 90.f, 180.f, 12, {1, 2, 3, 4, 5}},
            {10, 200.f, 600.f, 40, {4, 3}}, {1, 150.f, 160.f, 30, {3}}};
}

inline std::unique_ptr<tervan::LunvexStateSpace> spaceOf(const SpaceConfig& c, bool bSorted)
{
    return std::make_unique<tervan::LunvexStateSpace>(c.hopSizeInMs, c.minTempoInBPM, c.maxTempoInBPM, c.numTempi,
                                                      c.meters, bSorted);
}

/// The four decoder objects of one configuration, with the tracker's default parameters.
struct Decoder
{
    explicit Decoder(bool bSorted = true, std::vector<int> meters = {3, 4})
        : space(10, 60.f, 240.f, 50, std::move(meters), bSorted),
          transitions(space, 180.f, 0.95f),
          observations(space, 40.f),
          hmm(transitions, observations)
    {
    }
    tervan::LunvexStateSpace space;
    tervan::MeterTransitionModel transitions;
    tervan::DownbeatObservationModel observations;
    tervan::HiddenMarkovModel hmm;
};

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
inline std::vector<int> toVector(const Vector<int>& path)
{
    return std::vector<int>(path.begin(), path.end());
}

/// Times of a 10 ms frame grid back to frame indices.
inline std::vector<int> framesOf(const std::vector<float>& times)
{
    std::vector<int> frames;
    for (float t : times)
        frames.push_back(static_cast<int>(std::lround(t / (10.f * 0.001f))));
    return frames;
}

/// Whether the step into frame t of the path is a transition of the model.
inline bool isTransition(const Decoder& d, const std::vector<int>& path, size_t t)
{
    const int* from = d.transitions.previousStates() + d.transitions.offsets()[path[t]];
    const int n = d.transitions.getNumPredecessors(path[t]);
    return std::find(from, from + n, path[t - 1]) != from + n;
}

/// Every step of the path is a transition of the model.
inline void expectConnected(const Decoder& d, const std::vector<int>& path)
{
    for (size_t t = 1; t < path.size(); ++t)
        ASSERT_TRUE(isTransition(d, path, t)) << "frame " << t;
}

/// Constrained decoding through the structured recursion and through the general one (asking
/// for the log routes it there); expects both paths equal and returns them.
inline std::vector<int> decodeConstrainedBothWays(Decoder& d, const tervan::nn::Tensor& out, tervan::KnownStates& known)
{
    Vector<int> path;
    d.hmm.viterbi(out, path, known);
    const std::vector<int> structured = toVector(path);
    d.hmm.activateEmissionProbabilityLoggingForNextViterbiCall();
    d.hmm.viterbi(out, path, known);
    EXPECT_EQ(toVector(path), structured);
    return structured;
}
} // namespace lunvextest

namespace lunvextest
{
/// The data chunk of network output rows, written by hand: tag 00 76 72 74, version 40100 and
/// the frame count as big-endian words, then every value as a big-endian float.
inline std::vector<unsigned char> chunkOf(const tervan::nn::Tensor& probabilities)
{
    std::vector<unsigned char> chunk{0x00, 0x76, 0x72, 0x74};
    const auto word = [&chunk](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk.push_back(static_cast<unsigned char>(v >> shift));
    };
    word(40100);
    word(static_cast<uint32_t>(probabilities.shape()[0]));
    for (float v : probabilities.values())
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof(bits));
        word(bits);
    }
    return chunk;
}
} // namespace lunvextest
