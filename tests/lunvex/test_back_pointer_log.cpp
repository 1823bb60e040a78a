// BackPointerLog: rows committed one after another must come back, last to first, exactly as
// they were written, whatever the row length (words padded or not) and however much changes
// from one row to the next; the records take less room than the rows when little changes.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "BackPointerLog.h"

using tervan::BackPointerLog;

TEST(BackPointerLog, ReadsBackEveryRowAsWrittenFromTheLastToTheFirst)
{
    struct Case
    {
        std::size_t rowBytes;
        std::size_t rows;
        double changeRate;  // share of bytes that change from one row to the next
    };
    const Case cases[] = {{1, 1, 0.5},      {1, 300, 0.5},     {7, 500, 0.1},    {8, 500, 1.0},   {9, 500, 0.0},
                          {264, 3000, 0.2}, {485, 2500, 0.25}, {485, 2000, 0.02}, {485, 300, 1.0},  {1000, 4000, 0.05}};
    for (const Case& c : cases)
    {
        std::mt19937 random(static_cast<unsigned>(c.rowBytes * 7 + c.rows));
        std::bernoulli_distribution change(c.changeRate);
        std::uniform_int_distribution<int> byte(0, 255);
        std::vector<std::vector<uint8_t>> rows;
        std::vector<uint8_t> row(c.rowBytes, 0);
        BackPointerLog log(c.rowBytes);
        for (std::size_t t = 0; t < c.rows; ++t)
        {
            for (uint8_t& b : row)
                if (change(random))
                    b = static_cast<uint8_t>(byte(random));
            std::copy(row.begin(), row.end(), log.row());
            log.commit();
            rows.push_back(row);
        }
        ASSERT_EQ(log.numRows(), c.rows);
        if (c.changeRate <= 0.05 && c.rowBytes >= 264)
        {
            EXPECT_LT(log.storedBytes(), c.rows * c.rowBytes / 2) << c.rowBytes << " bytes a row";
        }
        log.startReading();
        for (std::size_t t = c.rows; t-- > 0;)
        {
            ASSERT_EQ(std::vector<uint8_t>(log.current(), log.current() + c.rowBytes), rows[t])
                << c.rowBytes << " bytes, row " << t << " of " << c.rows;
            EXPECT_EQ(log.current()[c.rowBytes], 0) << "the byte a two-byte read may touch";
            EXPECT_EQ(log.stepBack(), t > 0);
        }
    }
}

TEST(BackPointerLog, StartsAfreshAfterClear)
{
    BackPointerLog log(20);
    for (int t = 0; t < 50; ++t)
    {
        for (int b = 0; b < 20; ++b)
            log.row()[b] = static_cast<uint8_t>(t * b);
        log.commit();
    }
    log.clear();
    EXPECT_EQ(log.numRows(), 0u);
    EXPECT_EQ(log.storedBytes(), 0u);
    for (int b = 0; b < 20; ++b)
        log.row()[b] = static_cast<uint8_t>(b + 1);
    log.commit();
    log.startReading();
    for (int b = 0; b < 20; ++b)
        EXPECT_EQ(log.current()[b], b + 1);
    EXPECT_FALSE(log.stepBack());
}
