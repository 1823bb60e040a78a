#include <gtest/gtest.h>

#include "ChordNavigation.h"

namespace
{
std::vector<VeskaFileProcessor::ChordInfo> chordsStartingAt(std::initializer_list<float> starts)
{
    std::vector<VeskaFileProcessor::ChordInfo> chords;
    for (float start : starts)
        chords.push_back({start, "C:maj", 1.f});
    return chords;
}
} // namespace

TEST(ChordNavigation, NextChordIsTheFirstStartingAfterThePosition)
{
    const auto chords = chordsStartingAt({0.f, 1.5f, 4.f});
    const struct
    {
        double position, target;
    } cases[] = {{0.0, 1.5}, {1.0, 1.5}, {1.5, 4.0}, {3.99, 4.0}, {4.0, 0.0}, {9.0, 0.0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ChordNavigation::getNextChordStart(chords, c.position), c.target) << c.position;
    EXPECT_EQ(ChordNavigation::getNextChordStart({}, 2.0), 0.0);
}

TEST(ChordNavigation, PreviousChordSkipsTheCurrentOneJustAfterItsStart)
{
    // The chord at 4 s appears twice: equal starts count as one chord.
    const auto chords = chordsStartingAt({0.5f, 2.f, 4.f, 4.f, 7.f});
    const struct
    {
        double position, target;
    } cases[] = {
        {2.3, 0.5},   // 0.3 s after a start: the chord before it
        {2.5, 2.0},   // 0.5 s after: its own start
        {4.3, 2.0},   // the chord before the pair at 4 s
        {4.5, 4.0},
        {0.8, 0.0},   // just after the first chord: nothing before it
        {0.5, 0.0},   // no chord starts before the position
        {0.0, 0.0},
        {30.0, 7.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ChordNavigation::getPreviousChordStart(chords, c.position), c.target) << c.position;
    EXPECT_EQ(ChordNavigation::getPreviousChordStart({}, 2.0), 0.0);
}

TEST(ChordNavigation, ComparesSinglePrecisionStartsWidened)
{
    // 0.1f is a little above 0.1: a position of exactly 0.1 lies before it.
    const auto chords = chordsStartingAt({0.f, 0.1f});
    EXPECT_DOUBLE_EQ(ChordNavigation::getNextChordStart(chords, 0.1), static_cast<double>(0.1f));
    EXPECT_DOUBLE_EQ(ChordNavigation::getPreviousChordStart(chords, 0.1), 0.0);
}
