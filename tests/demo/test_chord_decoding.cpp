// The chord decoding with and without the tracker's beats: a recording without beats, or with a
// grid the chord library refuses, still gets its chords.

#include <cmath>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "ChordDecoding.h"
#include "DemoTestSupport.h"
#include "Veska.h"

namespace
{
std::vector<float> starts(const tervan::Veska& veska)
{
    std::vector<tervan::Veska::ChordSequenceElement> sequence;
    EXPECT_EQ(veska.getResult(sequence, false), tervan::Veska::kNoError);
    std::vector<float> result;
    for (const auto& element : sequence)
        result.push_back(element.startTimeInS);
    return result;
}
} // namespace

TEST(ChordDecoding, DecodesWithoutAGridWhenThereIsNoneOrTheLibraryRefusesIt)
{
    // Two tones, A then C, two seconds each: a chord change the decoder finds with or without beats.
    demotest::TempFolder folder;
    const juce::File file = folder.getFile("two.wav");
    demotest::writeWav(file, 44100.0, 1, 4 * 44100, [](int, int i) {
        const double f = i < 2 * 44100 ? 220.0 : 261.63;
        return static_cast<float>(0.25 * std::sin(2.0 * juce::MathConstants<double>::pi * f * i / 44100.0));
    });
    const std::unique_ptr<tervan::Veska> veska = demotest::preProcessedChords(file);
    ASSERT_NE(veska, nullptr);
    ASSERT_EQ(veska->process(false), tervan::Veska::kNoError);
    const std::vector<float> withoutGrid = starts(*veska);
    ASSERT_FALSE(withoutGrid.empty());

    const struct
    {
        const char* name;
        std::vector<VeskaGlobals::Beat> beats;
    } cases[] = {
        {"no beats", {}},
        {"beats out of order", {{1.0f, 1, 4}, {0.5f, 2, 4}}},
    };
    for (const auto& c : cases)
    {
        veska->process(std::vector<VeskaGlobals::Beat>{{0.3f, 1, 4}, {0.9f, 2, 4}}, true, false);  // another result first
        EXPECT_EQ(decodeChords(*veska, c.beats), tervan::Veska::kNoError) << c.name;
        EXPECT_EQ(starts(*veska), withoutGrid) << c.name;
    }

    // A grid the library takes: chord changes only on its beats and halfway between them.
    std::vector<VeskaGlobals::Beat> grid;
    for (int k = 0; k < 8; ++k)
        grid.push_back({0.5f * static_cast<float>(k), k % 4 + 1, 4});
    EXPECT_EQ(decodeChords(*veska, grid), tervan::Veska::kNoError);
    for (const float start : starts(*veska))
        EXPECT_NEAR(std::remainder(start, 0.25f), 0.f, 1e-4f) << start;
}
