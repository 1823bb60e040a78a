/*
 * Tests the row buffer CTBuffer and the growable frame store CTimeSeries, which holds one row of
 * columns plus a time for each frame. Frames carry the value frame * 100 + column and the time 0.1
 * * frame, so expectFrames can check content, order and times after any growth. The tests pin down
 * capacity handling: a series grows by its increment when its last free frame is written, refuses
 * a frame when it is full and has no increment, and drops its frames on initialize. Negative sizes
 * throw invalid_argument and out-of-range reads throw out_of_range.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "CTBuffer.h"
#include "CTimeSeries.h"

namespace
{
// Each cell gets a distinct value while there are fewer than 100 columns; frame 3, column 5 gives
// 305.
std::vector<float> frameValues(int iFrame, int iNumOfColumns)
{
    std::vector<float> v(static_cast<size_t>(iNumOfColumns));
    for (int c = 0; c < iNumOfColumns; ++c)
        v[static_cast<size_t>(c)] = static_cast<float>(iFrame * 100 + c);
    return v;
}

// Checks the frame count, then the time and every value of each frame, so a growth that lost or
// reordered frames shows up here.
void expectFrames(const CTimeSeries<float>& series, int iNumOfFrames)
{
    ASSERT_EQ(series.getNumFrames(), iNumOfFrames);
    for (int t = 0; t < iNumOfFrames; ++t)
    {
        EXPECT_FLOAT_EQ(series.getTime(t), 0.1f * static_cast<float>(t));
        for (int c = 0; c < series.getNumColumns(); ++c)
            EXPECT_EQ(series.getValue(t, c), static_cast<float>(t * 100 + c)) << "frame " << t << " column " << c;
    }
}
} // namespace

TEST(CTBuffer, InitializeGivesZeroedRowsAndReleasesOnReinitialize)
{
    CTBuffer<float> buffer;
    // A default buffer has no rows and a null row table.
    EXPECT_EQ(buffer.getNumRows(), 0);
    EXPECT_EQ(buffer.getRows(), nullptr);

    buffer.initialize(3, 5, true);
    ASSERT_EQ(buffer.getNumRows(), 3);
    ASSERT_EQ(buffer.getNumCols(), 5);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            EXPECT_EQ(buffer.getRow(r)[c], 0.f);
    // Marks one cell so that the swap below can be traced.
    buffer.getRow(2)[4] = 7.f;

    CTBuffer<float> other;
    other.initialize(1, 2, true);
    // swap exchanges contents: buffer now has other's single row, and other holds the 3-by-5 rows
    // with the marked cell.
    buffer.swap(other);
    EXPECT_EQ(buffer.getNumRows(), 1);
    EXPECT_EQ(other.getRow(2)[4], 7.f);

    // Zero columns are accepted; negative rows or columns throw.
    buffer.initialize(2, 0, true);
    EXPECT_EQ(buffer.getNumRows(), 2);
    EXPECT_EQ(buffer.getNumCols(), 0);
    EXPECT_THROW(buffer.initialize(-1, 2, true), std::invalid_argument);
    EXPECT_THROW(buffer.initialize(2, -1, true), std::invalid_argument);
}

TEST(CTBuffer, SizeBeyondIntIsAnAllocationFailure)
{
    CTBuffer<float> buffer;
    // 1 << 20 rows times 1 << 12 columns is 2^32 elements, beyond int range; this throws bad_alloc
    // and leaves the buffer at 0 rows.
    EXPECT_THROW(buffer.initialize(1 << 20, 1 << 12, true), std::bad_alloc);
    EXPECT_EQ(buffer.getNumRows(), 0);
}

TEST(CTimeSeries, StartsEmpty)
{
    CTimeSeries<float> series;
    EXPECT_EQ(series.getNumFrames(), 0);
    EXPECT_EQ(series.getCapacity(), 0);
    EXPECT_EQ(series.getNumColumns(), 0);
    EXPECT_EQ(series.getGrowIncrement(), 0);
    // An empty series throws on any frame index, even 0.
    EXPECT_THROW(series.getFrame(0), std::out_of_range);
}

// Capacity 2T with increment 2T grows once, on the last frame, to 4T, keeping every frame.
class CTimeSeriesGrowth : public ::testing::TestWithParam<int>
{
};

TEST_P(CTimeSeriesGrowth, WritingTheLastPreparedFrameGrowsOnceAndKeepsFrames)
{
    const int iNumOfColumns = GetParam();
    const int iCapacity = 6;
    CTimeSeries<float> series;
    // Capacity 6 with an increment of 6.
    series.initialize(iCapacity, iNumOfColumns, iCapacity);
    for (int t = 0; t < iCapacity; ++t)
    {
        const std::vector<float> v = frameValues(t, iNumOfColumns);
        series.appendFrame(v.data(), 0.1f * static_cast<float>(t));
        // Capacity stays 6 through frame 4 and becomes 12 while frame 5, the last prepared slot,
        // is written, not on a later attempt to write frame 6.
        EXPECT_EQ(series.getCapacity(), t < iCapacity - 1 ? iCapacity : 2 * iCapacity) << "after frame " << t;
    }
    EXPECT_EQ(series.getCapacity(), 2 * iCapacity);
    expectFrames(series, iCapacity);

    // Growth through several increments.
    for (int t = iCapacity; t < 5 * iCapacity; ++t)
    {
        const std::vector<float> v = frameValues(t, iNumOfColumns);
        series.appendFrame(v.data(), 0.1f * static_cast<float>(t));
    }
    // Writing the last slot grows the capacity from 12 to 18 at frame 11, then to 24, 30 and
    // finally 36 at frame 29, and all 30 frames must survive each move.
    expectFrames(series, 5 * iCapacity);
    // Because growth happens on the last slot, capacity stays ahead of the count: 36 against 30.
    EXPECT_GT(series.getCapacity(), series.getNumFrames());
    // A column index equal to the column count, and a frame index equal to the frame count, are
    // both out of range.
    EXPECT_THROW(series.getValue(0, iNumOfColumns), std::out_of_range);
    EXPECT_THROW(series.getTime(5 * iCapacity), std::out_of_range);
}

// One column, two columns and the 24 columns of stacked chroma.
INSTANTIATE_TEST_SUITE_P(Columns, CTimeSeriesGrowth, ::testing::Values(1, 2, 24));

TEST(CTimeSeries, EmptySeriesWithIncrementGrowsOnFirstFrame)
{
    CTimeSeries<float> series;
    // With capacity 0 and increment 4, the first append grows the capacity to 4.
    series.initialize(0, 3, 4);
    const std::vector<float> v = frameValues(0, 3);
    series.appendFrame(v.data(), 0.f);
    EXPECT_EQ(series.getCapacity(), 4);
    expectFrames(series, 1);
}

TEST(CTimeSeries, FullSeriesWithoutIncrementRefusesAFrame)
{
    CTimeSeries<float> series;
    series.initialize(2, 3, 0);
    const std::vector<float> v = frameValues(0, 3);
    series.appendFrame(v.data(), 0.f);
    series.appendFrame(frameValues(1, 3).data(), 0.1f);
    // With no increment, a third frame into a capacity of 2 throws length_error, and both stored
    // frames stay intact.
    EXPECT_THROW(series.appendFrame(v.data(), 0.2f), std::length_error);
    expectFrames(series, 2);

    CTimeSeries<float> none;
    // A default series has capacity and increment 0, so every append throws.
    EXPECT_THROW(none.appendFrame(v.data(), 0.f), std::length_error);
}

TEST(CTimeSeries, InitializeDiscardsFramesAndChecksArguments)
{
    CTimeSeries<float> series;
    series.initialize(4, 2, 4);
    series.appendFrame(frameValues(0, 2).data(), 0.f);
    // Reinitialising drops the stored frame and takes the new capacity and column count.
    series.initialize(3, 5, 1);
    EXPECT_EQ(series.getNumFrames(), 0);
    EXPECT_EQ(series.getCapacity(), 3);
    EXPECT_EQ(series.getNumColumns(), 5);
    // Each negative argument throws invalid_argument.
    EXPECT_THROW(series.initialize(-1, 2, 0), std::invalid_argument);
    EXPECT_THROW(series.initialize(1, -2, 0), std::invalid_argument);
    EXPECT_THROW(series.initialize(1, 2, -1), std::invalid_argument);
}
