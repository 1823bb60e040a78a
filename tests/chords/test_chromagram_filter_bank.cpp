/*
 * Tests the chromagram filter bank on its own. A shared bank for a 1024-point spectrum at 5512 Hz,
 * from 65 to 2100 Hz around 440 Hz, is checked for its band count, centre bins and unit-sum
 * triangular weights. Its apply step must give one dot product per band. Further cases cover the
 * removal of duplicate centres and setups that must be refused and leave the bank empty.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ChromagramExtraction.h"

namespace
{
using FilterBank = ChromagramExtraction::FilterBank;

const FilterBank& systemBank()
{
    // Allocated once on first use and shared by the tests; the allocate result is checked on every
    // call.
    static FilterBank bank;
    static const bool ok = bank.allocate(1024, 5512.f, 36.f, 65.f, 2100.f, 440.f, false);
    EXPECT_TRUE(ok);
    return bank;
}

double sum(const Vector<float>& v)
{
    // Accumulates in double so the unit-sum check is not limited by float rounding.
    double s = 0.0;
    for (float x : v)
        s += x;
    return s;
}
} // namespace

TEST(ChromagramFilterBank, ThirdSemitoneBandsFromC2ToC7)
{
    const FilterBank& bank = systemBank();
    ASSERT_EQ(bank.getNumFilters(), 180);
    EXPECT_NEAR(bank.getFirstBinFreq(), 65.40639f, 1e-4f);
    // One centre bin more than there are filters.
    ASSERT_EQ(bank.getCentreBins().size(), 181);
    // Band 99 is A440, whose nearest bin of 5512/1024 Hz is 82.
    EXPECT_EQ(bank.getCentreBins()[99], 82);

    int iSingleBin = 0;
    for (int f = 0; f < 180; ++f)
    {
        const Vector<float>* filter = bank.getFilter(f);
        ASSERT_NE(filter, nullptr);
        // Each filter's weights sum to 1 within 1e-6.
        EXPECT_NEAR(sum(*filter), 1.0, 1e-6) << "band " << f;
        if (filter->size() == 1)
            ++iSingleBin;
    }
    // 61 bands are a single bin: at 5512 / 1024 ≈ 5.38 Hz per bin, the low third-semitone bands
    // are narrower than a bin.
    EXPECT_EQ(iSingleBin, 61);

    // C2 at 65.41 Hz and the next band at 66.67 Hz both round to bin 12 (12 × 5.38 ≈ 64.6 Hz),
    // each with full weight.
    for (int f : {0, 1})
    {
        ASSERT_EQ(bank.getFilter(f)->size(), 1);
        EXPECT_EQ(bank.getStartBin(f), 12);
        EXPECT_EQ((*bank.getFilter(f))[0], 1.f);
    }
    const Vector<float>& top = *bank.getFilter(179);
    EXPECT_EQ(bank.getStartBin(179), 374);
    // The top band spans 374 × 5.38 ≈ 2013 Hz to 388 × 5.38 ≈ 2089 Hz; its first weight is 0 and
    // none exceeds the one at centre 381.
    ASSERT_EQ(top.size(), 15); // bins 374 .. 388
    EXPECT_EQ(bank.getCentreBins()[179], 381);
    EXPECT_EQ(top[0], 0.f);
    for (int j = 0; j < top.size(); ++j)
        EXPECT_LE(top[j], top[381 - 374]) << j;

    // Out-of-range indices give null.
    EXPECT_EQ(bank.getFilter(-1), nullptr);
    EXPECT_EQ(bank.getFilter(180), nullptr);
}

TEST(ChromagramFilterBank, WideBandsRiseAndFallLinearly)
{
    const FilterBank& bank = systemBank();
    for (int f = 0; f < bank.getNumFilters(); ++f)
    {
        const Vector<float>& w = *bank.getFilter(f);
        if (w.size() == 1)
            continue;
        const int start = bank.getStartBin(f);
        const int c = bank.getCentreBins()[f] - start;
        const float peak = w[c];
        for (int j = 0; j < w.size(); ++j)
        {
            // Rises from 0 at the start bin to the peak at c, then falls by 1/(size - c) per bin,
            // so the last weight is not zero. For size 15 and c 7, the last weight is 1/8 of the
            // peak.
            const double expected = j <= c ? static_cast<double>(j) / c : 1.0 - static_cast<double>(j - c) / (w.size() - c);
            EXPECT_NEAR(w[j], expected * peak, 1e-6) << "band " << f << " bin " << start + j;
        }
    }
}

TEST(ChromagramFilterBank, ApplyIsOneDotProductPerBand)
{
    FilterBank bank;
    ASSERT_TRUE(bank.allocate(1024, 5512.f, 36.f, 65.f, 2100.f, 440.f, false));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> magnitude(0.f, 10.f);
    Vector<float> spectrum(1024);
    for (float& m : spectrum)
        m = magnitude(rng);
    ASSERT_TRUE(bank.apply(spectrum));
    for (int f = 0; f < bank.getNumFilters(); ++f)
    {
        const Vector<float>& w = *bank.getFilter(f);
        double expected = 0.0;
        for (int j = 0; j < w.size(); ++j)
            expected += static_cast<double>(w[j]) * spectrum[bank.getStartBin(f) + j];
        // The tolerance grows with the expected value.
        EXPECT_NEAR(bank.getResult()[f], expected, 1e-4 * (1.0 + expected)) << f;
    }

    // A440's bin lights up band 99 most.
    Vector<float> peak(512);
    // A single unit at bin 82.
    peak[82] = 1.f;
    ASSERT_TRUE(bank.apply(peak));
    int iLoudest = 0;
    for (int f = 1; f < bank.getNumFilters(); ++f)
        if (bank.getResult()[f] > bank.getResult()[iLoudest])
            iLoudest = f;
    EXPECT_EQ(iLoudest, 99);

    // 388 entries are too few, because the top band reads bin 388, the 389th entry.
    Vector<float> tooShort(388);
    EXPECT_FALSE(bank.apply(tooShort));
}

TEST(ChromagramFilterBank, RemovingDuplicatesKeepsDistinctCentreBins)
{
    FilterBank bank;
    // With duplicates removed, centre bins strictly increase, fewer than 180 filters remain, and
    // there is still one centre more than there are filters.
    ASSERT_TRUE(bank.allocate(1024, 5512.f, 36.f, 65.f, 2100.f, 440.f, true));
    const Vector<int>& centres = bank.getCentreBins();
    EXPECT_EQ(bank.getNumFilters(), centres.size() - 1);
    EXPECT_LT(bank.getNumFilters(), 180);
    for (int i = 1; i < centres.size(); ++i)
        EXPECT_GT(centres[i], centres[i - 1]);
}

TEST(ChromagramFilterBank, RefusesSetupsWithoutBands)
{
    FilterBank bank;
    ASSERT_TRUE(bank.allocate(1024, 5512.f, 36.f, 65.f, 2100.f, 440.f, false));
    // A failed allocate empties a bank that was valid before: no filters, null from getFilter, and
    // apply refused.
    EXPECT_FALSE(bank.allocate(2, 5512.f, 36.f, 65.f, 2100.f, 440.f, false));
    EXPECT_EQ(bank.getNumFilters(), 0);
    EXPECT_EQ(bank.getFilter(0), nullptr);
    Vector<float> spectrum(512);
    EXPECT_FALSE(bank.apply(spectrum));
    // Zero rate, NaN or 1e9 in the third argument, a reversed frequency range and a negative
    // tuning are all refused.
    EXPECT_FALSE(bank.allocate(1024, 0.f, 36.f, 65.f, 2100.f, 440.f, false));
    EXPECT_FALSE(bank.allocate(1024, 5512.f, NAN, 65.f, 2100.f, 440.f, false));
    EXPECT_FALSE(bank.allocate(1024, 5512.f, 36.f, 2100.f, 65.f, 440.f, false));
    EXPECT_FALSE(bank.allocate(1024, 5512.f, 36.f, 65.f, 2100.f, -440.f, false));
    EXPECT_FALSE(bank.allocate(1024, 5512.f, 1e9f, 65.f, 2100.f, 440.f, false));
    // One centre only: 440 Hz alone lies between 439 and 441 Hz.
    EXPECT_FALSE(bank.allocate(1024, 5512.f, 36.f, 439.f, 441.f, 440.f, false));
}
