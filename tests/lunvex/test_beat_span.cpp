// Where the network hears beats: whether it hears any at all, and the end of the recording as
// the limit of every beat time.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "BeatSpan.h"

namespace
{
using tervan::BeatSpan;

struct PeakCase
{
    std::string name;
    std::vector<std::pair<size_t, float>> peaks;  // frame, P(beat) + P(downbeat)
    bool bHeard;
};

// 100 frames of near silence with the given activations, split evenly between beat and downbeat.
std::vector<float> rowsWith(const std::vector<std::pair<size_t, float>>& peaks)
{
    std::vector<float> rows;
    for (int t = 0; t < 100; ++t)
        rows.insert(rows.end(), {0.01f, 0.01f, 0.98f});
    for (const auto& peak : peaks)
    {
        float* row = rows.data() + 3 * peak.first;
        row[0] = row[1] = peak.second / 2.f;
        row[2] = 1.f - peak.second;
    }
    return rows;
}

TEST(BeatSpan, ARecordingHasBeatsWhenTheNetworkHearsTwo)
{
    const std::vector<PeakCase> cases = {
        {"silence", {}, false},
        {"one onset, however strong", {{3, 0.95f}}, false},
        {"an onset and a stop", {{3, 0.8f}, {99, 0.45f}}, false},
        {"two beats", {{10, 0.6f}, {40, 0.6f}}, true},
        {"two exactly at the threshold", {{10, BeatSpan::kMinBeatPeak}, {40, BeatSpan::kMinBeatPeak}}, true},
        {"two just below it", {{10, 0.49f}, {40, 0.49f}}, false},
        {"two closer than any beat interval", {{10, 0.9f}, {10 + BeatSpan::kMinBeatPeakDistance - 1, 0.9f}}, false},
        {"two a shortest beat apart", {{10, 0.9f}, {10 + BeatSpan::kMinBeatPeakDistance, 0.9f}}, true},
        {"last frame", {{0, 0.9f}, {99, 0.9f}}, true},
    };
    for (const PeakCase& c : cases)
    {
        const std::vector<float> rows = rowsWith(c.peaks);
        EXPECT_EQ(BeatSpan::hearsBeats(rows.data(), rows.size() / 3, 3), c.bHeard) << c.name;
    }
    EXPECT_FALSE(BeatSpan::hearsBeats(nullptr, 0, 3));
}

TEST(BeatSpan, NoTimeLiesPastTheEndOfTheRecording)
{
    std::vector<float> times{0.f, 9.5f, 9.999f, 10.f, 10.004f};
    BeatSpan::limitToLength(times, 10.0);
    EXPECT_EQ(times, (std::vector<float>{0.f, 9.5f, 9.999f, 10.f, 10.f}));

    // A length between two floats: the lower one, not the nearest.
    const double length = 9.99548752834467;  // 440801 samples at 44.1 kHz
    std::vector<float> late{9.99f, 10.f};
    BeatSpan::limitToLength(late, length);
    EXPECT_EQ(late[0], 9.99f);
    EXPECT_LE(static_cast<double>(late[1]), length);
    EXPECT_GT(static_cast<double>(std::nextafter(late[1], 20.f)), length);
}
} // namespace
