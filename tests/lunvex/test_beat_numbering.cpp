// Beat numbering within bars, from decoded beat and downbeat times.

#include <gtest/gtest.h>

#include <vector>

#include "BeatNumbering.h"

namespace
{
using tervan::BeatNumbering;
using tervan::Lunvex;

struct NumberingCase
{
    const char* name;
    std::vector<float> beats, downbeats;
    std::vector<int> numbers, counts;
};

const NumberingCase kCases[] = {
    // Two leading beats count up into a bar of four; the bar at 3.5 has two beats, as has the
    // last one: nothing is cut off.
    {"LeadingBeatsAndEqualShortBars",
     {0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 3.5f, 4.0f, 4.5f, 5.0f},
     {1.5f, 3.5f, 4.5f},
     {3, 4, 1, 2, 3, 4, 1, 2, 1, 2},
     {4, 4, 4, 4, 4, 4, 2, 2, 2, 2}},
    // The recording ends two beats into a bar of four: they carry the full bar's count.
    {"LastBarCutOff", {0.f, 1.f, 2.f, 3.f, 4.f, 5.f}, {0.f, 4.f}, {1, 2, 3, 4, 1, 2}, {4, 4, 4, 4, 4, 4}},
    // A last bar longer than the one before keeps its own count.
    {"LastBarLonger", {0.f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f}, {0.f, 3.f}, {1, 2, 3, 1, 2, 3, 4}, {3, 3, 3, 4, 4, 4, 4}},
    // More leading beats than the first bar holds: they belong to one longer bar (no downbeat was
    // found among them), whose count the first bar, cut off by the end, then takes.
    {"PickupLongerThanABar", {0.f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f}, {4.f}, {2, 3, 4, 5, 1, 2, 3}, {5, 5, 5, 5, 5, 5, 5}},
    // A recording that ends on its first downbeat: three beats count up into it, in a bar of four.
    {"EndsOnTheFirstDownbeat", {0.01f, 0.34f, 0.67f, 1.f}, {1.f}, {2, 3, 4, 1}, {4, 4, 4, 4}},
    // Three beats before a complete bar of two (a change of meter): a bar of four, then of two.
    {"PickupLongerThanACompleteBar", {0.f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f}, {3.f, 5.f}, {2, 3, 4, 1, 2, 1, 2}, {4, 4, 4, 2, 2, 2, 2}},
    // No downbeat: the position in the bar is unknown.
    {"NoDownbeat", {0.2f, 0.7f, 1.2f}, {}, {0, 0, 0}, {0, 0, 0}},
    {"SingleDownbeat", {0.2f}, {0.2f}, {1}, {1}},
    // A downbeat time within 0.00001 s of a beat time marks it.
    {"NearlyEqualTimes", {1.f, 2.f, 3.f}, {1.000005f, 2.9999952f}, {1, 2, 1}, {2, 2, 2}},
};

class BeatNumberingTest : public ::testing::TestWithParam<NumberingCase>
{
};

TEST_P(BeatNumberingTest, NumbersAndCounts)
{
    const NumberingCase& c = GetParam();
    const std::vector<Lunvex::Beat> beats = BeatNumbering::numberBeats(c.beats, c.downbeats);
    ASSERT_EQ(beats.size(), c.beats.size());
    for (size_t i = 0; i < beats.size(); ++i)
    {
        EXPECT_EQ(beats[i].timeInS, c.beats[i]);
        EXPECT_EQ(beats[i].numberInBar, c.numbers[i]) << "beat " << i;
        EXPECT_EQ(beats[i].beatsInBar, c.counts[i]) << "beat " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BeatNumberingTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<NumberingCase>& info) { return std::string(info.param.name); });

// Every beat of an hour at 240 BPM in fours: numbered in one pass, not one scan per beat.
TEST(BeatNumbering, AnHourOfBeatsInOnePass)
{
    std::vector<float> beats, downbeats;
    for (int i = 0; i < 14400; ++i)
    {
        beats.push_back(0.25f * static_cast<float>(i));
        if (i % 4 == 1)
            downbeats.push_back(beats.back());
    }
    const std::vector<Lunvex::Beat> numbered = BeatNumbering::numberBeats(beats, downbeats);
    ASSERT_EQ(numbered.size(), beats.size());
    EXPECT_EQ(numbered[0].numberInBar, 4);
    for (size_t i = 0; i < numbered.size(); ++i)
    {
        ASSERT_EQ(numbered[i].numberInBar, static_cast<int>((i + 3) % 4) + 1) << i;
        ASSERT_EQ(numbered[i].beatsInBar, 4) << i;
    }
}
} // namespace
