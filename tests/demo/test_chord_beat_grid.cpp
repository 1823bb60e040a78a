#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "ChordBeatGrid.h"

namespace
{
using tervan::Lunvex;

struct GridBeat
{
    float timeInS;
    int numberInBar;
    int beatsInBar;
};

std::vector<GridBeat> gridOf(const std::vector<Lunvex::Beat>& beats, float endInS)
{
    std::vector<GridBeat> out;
    for (const VeskaGlobals::Beat& b : tervan::chordBeatGrid(beats, endInS))
        out.push_back({b.timeInS, b.numberInBar, b.beatsInBar});
    return out;
}

void expectGrid(const std::vector<GridBeat>& actual, const std::vector<GridBeat>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_NEAR(actual[i].timeInS, expected[i].timeInS, 1e-5) << i;
        EXPECT_EQ(actual[i].numberInBar, expected[i].numberInBar) << i;
        EXPECT_EQ(actual[i].beatsInBar, expected[i].beatsInBar) << i;
    }
}
} // namespace

// The tracker stops with the music; the chords get its grid carried on to the end of the file,
// counting on through the last bar.
TEST(ChordBeatGrid, GoesOnAtTheLastIntervalToTheEnd)
{
    const std::vector<Lunvex::Beat> beats{{1.0f, 2, 3}, {1.5f, 3, 3}, {2.0f, 1, 3}, {2.5f, 2, 3}};
    expectGrid(gridOf(beats, 4.2f), {{1.0f, 2, 3}, {1.5f, 3, 3}, {2.0f, 1, 3}, {2.5f, 2, 3},
                                     {3.0f, 3, 3}, {3.5f, 1, 3}, {4.0f, 2, 3}});
    // A beat exactly at the end is past the recording.
    expectGrid(gridOf(beats, 3.0f), {{1.0f, 2, 3}, {1.5f, 3, 3}, {2.0f, 1, 3}, {2.5f, 2, 3}});
}

TEST(ChordBeatGrid, LeavesWhatItCannotCarryOn)
{
    const std::vector<Lunvex::Beat> two{{1.0f, 1, 4}, {1.5f, 2, 4}};
    struct Case
    {
        const char* name;
        std::vector<Lunvex::Beat> beats;
        float endInS;
        size_t size;
    };
    const Case cases[] = {
        {"no beats", {}, 10.f, 0},
        {"one beat: no interval", {{1.0f, 1, 4}}, 10.f, 1},
        {"beats in one place: no interval", {{1.0f, 1, 4}, {1.0f, 2, 4}}, 10.f, 2},
        {"the end before the last beat", two, 0.5f, 2},
        {"no end", two, std::numeric_limits<float>::quiet_NaN(), 2},
        {"a beat without a bar (no downbeat found)", {{1.0f, 0, 0}, {1.5f, 1, 4}}, 10.f, 0},
        {"a number past its bar", {{1.0f, 5, 4}, {1.5f, 1, 4}}, 10.f, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tervan::chordBeatGrid(c.beats, c.endInS).size(), c.size) << c.name;
}

// getResult leaves the list as it was when it has no beats to give (silence, beatless noise):
// only its code tells, so a list from an earlier answer must not become a grid.
TEST(ChordBeatGrid, TakesTheBeatsOnlyFromASuccessfulAnswer)
{
    const std::vector<Lunvex::Beat> stale{{1.0f, 1, 4}, {1.5f, 2, 4}, {2.0f, 3, 4}};
    const struct
    {
        Lunvex::ErrorCode code;
        size_t size;
    } cases[] = {
        {Lunvex::kNoError, tervan::chordBeatGrid(stale, 3.f).size()},
        {Lunvex::kNoBeats, 0},
        {Lunvex::kNoResult, 0},
        {Lunvex::kNotInitialized, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tervan::chordBeatGrid(c.code, stale, 3.f).size(), c.size) << "code " << c.code;
    EXPECT_EQ(tervan::chordBeatGrid(stale, 3.f).size(), 4u);
}
