// Channel layouts: multi-mono cache, identity comparison, the predefined surround layouts.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tervan/AlgorithmExceptions.h"
#include "tervan/MultiChannelLayout.h"
#include "tervan/SurroundChannelLayout.h"

using namespace tervan;

// Trackers set up on different threads ask for layouts at the same time: each count still gets
// one layout, complete, and the same one on every thread.
TEST(MultiChannelLayout, MultiMonoFromManyThreadsGivesOneLayoutPerCount)
{
    constexpr int kThreads = 8;
    constexpr unsigned int kCounts = 200;
    // seen[t][i] records the address that thread t got for i+1 channels.
    std::vector<std::vector<const MultiChannelLayout*>> seen(kThreads, std::vector<const MultiChannelLayout*>(kCounts));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            // Each thread starts elsewhere, so first requests of a count meet lookups of it.
            for (unsigned int k = 0; k < kCounts; ++k)
            {
                // Thread t starts at count 25*t+1 and wraps modulo 200, so with eight threads the
                // starting points are spread 25 counts apart.
                const unsigned int i = (k + 25u * static_cast<unsigned int>(t)) % kCounts;
                // multiMono returns a reference; its address is kept so that identity, not
                // content, can be compared after the join.
                seen[static_cast<size_t>(t)][i] = &MultiChannelLayout::multiMono(i + 1);
            }
        });
    for (std::thread& t : threads)
        t.join();
    // After the join the main thread asks once more. Every thread's pointer must equal this one,
    // and the layout must have its full channel count and name.
    for (unsigned int i = 0; i < kCounts; ++i)
    {
        const MultiChannelLayout& layout = MultiChannelLayout::multiMono(i + 1);
        ASSERT_EQ(static_cast<int>(i + 1), layout.getNumChannels());
        EXPECT_EQ(std::to_string(i + 1) + "-channel", layout.getName());
        for (int t = 0; t < kThreads; ++t)
            EXPECT_EQ(&layout, seen[static_cast<size_t>(t)][i]) << "count " << i + 1 << ", thread " << t;
    }
}

TEST(MultiChannelLayout, MultiMonoIsCachedPerCount)
{
    // The same count returns the same object, and a different count returns a different one.
    const MultiChannelLayout& a = MultiChannelLayout::multiMono(2);
    const MultiChannelLayout& b = MultiChannelLayout::multiMono(2);
    EXPECT_EQ(&a, &b);
    EXPECT_NE(&a, &MultiChannelLayout::multiMono(3));
    EXPECT_EQ("2-channel", a.getName());
    EXPECT_EQ(2, a.getNumChannels());
    EXPECT_TRUE(a.isMultiMono());
    // Channel names are numbered from 1 while the indexes start at 0.
    EXPECT_EQ("Channel 1", a.getChannelName(0));
    EXPECT_EQ("Channel 2", a.getChannelName(1));
    EXPECT_EQ("1", a.getAbbreviatedChannelName(0));
    EXPECT_EQ("2", a.getAbbreviatedChannelName(1));
    std::ostringstream out;
    // Streaming a layout writes its name.
    out << a;
    EXPECT_EQ("2-channel", out.str());

    // A count of zero is refused through the cache and through the constructor, and a negative
    // count through the constructor.
    EXPECT_THROW(MultiChannelLayout::multiMono(0), AlgorithmExceptions::InvalidArgument);
    EXPECT_THROW(MultiChannelLayout(0), AlgorithmExceptions::InvalidArgument);
    EXPECT_THROW(MultiChannelLayout(-3), AlgorithmExceptions::InvalidArgument);
    try
    {
        MultiChannelLayout::multiMono(0);
    }
    catch (const AlgorithmExceptions::InvalidArgument& e)
    {
        // The argument exception prefixes its message with its fixed text.
        EXPECT_EQ(std::string("Invalid argument(s) given: numChannels must be greater than 0"), e.what());
    }
}

TEST(MultiChannelLayout, ComparesByIdentity)
{
    // Two layouts built from the same name and channels still compare unequal, because == compares
    // identity.
    const MultiChannelLayout x("pair", {{"A", "a"}, {"B", "b"}});
    const MultiChannelLayout y("pair", {{"A", "a"}, {"B", "b"}});
    EXPECT_FALSE(x == y);
    EXPECT_TRUE(x != y);
    EXPECT_TRUE(x == x);
    EXPECT_FALSE(x.isMultiMono());
    EXPECT_EQ("empty", MultiChannelLayout::empty.getName());
    EXPECT_EQ(0, MultiChannelLayout::empty.getNumChannels());
    // Valid indexes are 0..count-1, so both 2 and -1 are refused for a two-channel layout.
    EXPECT_THROW(x.getChannelInfo(2), AlgorithmExceptions::InvalidArgument);
    EXPECT_THROW(x.getChannelInfo(-1), AlgorithmExceptions::InvalidArgument);
}

TEST(SurroundChannelLayout, PredefinedLayoutTable)
{
    // One expected channel row: name, abbreviation, whether a position exists, and the azimuth.
    // Every expected elevation is 0.
    struct Channel
    {
        const char* name;
        const char* abbreviation;
        bool hasPosition;
        float azimuth;
    };
    struct Case
    {
        const SurroundChannelLayout* layout;
        const char* name;
        std::vector<Channel> channels;
    };
    // The layouts in their channel order; 5.0 and 5.1 put the centre third, and the LFE channel of
    // 5.1 has no position.
    const Case cases[] = {
        {&SurroundChannelLayout::empty, "Empty", {}},
        {&SurroundChannelLayout::mono, "Mono", {{"Center", "C", true, 0.f}}},
        {&SurroundChannelLayout::stereo, "Stereo", {{"Left", "L", true, -30.f}, {"Right", "R", true, 30.f}}},
        {&SurroundChannelLayout::lcr,
         "LCR",
         {{"Left", "L", true, -30.f}, {"Center", "C", true, 0.f}, {"Right", "R", true, 30.f}}},
        {&SurroundChannelLayout::surround5point0,
         "5.0",
         {{"Left", "L", true, -30.f},
          {"Right", "R", true, 30.f},
          {"Center", "C", true, 0.f},
          {"Left surround", "Ls", true, -110.f},
          {"Right surround", "Rs", true, 110.f}}},
        {&SurroundChannelLayout::surround5point1,
         "5.1",
         {{"Left", "L", true, -30.f},
          {"Right", "R", true, 30.f},
          {"Center", "C", true, 0.f},
          {"Low frequency effects", "LFE", false, 0.f},
          {"Left surround", "Ls", true, -110.f},
          {"Right surround", "Rs", true, 110.f}}},
    };
    for (const Case& c : cases)
    {
        const SurroundChannelLayout& l = *c.layout;
        EXPECT_EQ(c.name, l.getName());
        // The predefined layouts are neither custom nor multi-mono.
        EXPECT_FALSE(l.isCustomLayout());
        EXPECT_FALSE(l.isMultiMono());
        ASSERT_EQ(static_cast<int>(c.channels.size()), l.getNumChannels()) << c.name;
        for (int i = 0; i < l.getNumChannels(); ++i)
        {
            const Channel& ch = c.channels[static_cast<size_t>(i)];
            EXPECT_EQ(ch.name, l.getChannelName(i)) << c.name << " " << i;
            EXPECT_EQ(ch.abbreviation, l.getAbbreviatedChannelName(i)) << c.name << " " << i;
            ASSERT_EQ(ch.hasPosition, l.getPosition(i).has_value()) << c.name << " " << i;
            if (ch.hasPosition)
            {
                // Position takes azimuth first, then elevation.
                EXPECT_EQ(SurroundChannelLayout::Position(ch.azimuth, 0.f), l.getPosition(i).value());
            }
        }
        // The index equal to the count, one past the end, is refused, and so is -1 for positions.
        EXPECT_THROW(l.getChannelInfo(l.getNumChannels()), AlgorithmExceptions::InvalidArgument);
        EXPECT_THROW(l.getPosition(-1), AlgorithmExceptions::InvalidArgument);
    }
    // The value functions make new objects equal in content but not identical.
    const SurroundChannelLayout copy = SurroundChannelLayouts::stereo();
    // The copy has the same content but is a different object, so it compares unequal.
    EXPECT_NE(copy, SurroundChannelLayout::stereo);
    EXPECT_EQ("Stereo", copy.getName());
}

TEST(SurroundChannelLayout, CustomLayoutsAndPositions)
{
    // Each channel gets one optional position; the second channel has none.
    const SurroundChannelLayout custom = SurroundChannelLayout::createCustomLayout(
        "pair", {{"Front", "F"}, {"Back", "B"}}, {SurroundChannelLayout::Position(0.f, 10.f), optional<SurroundChannelLayout::Position>()});
    EXPECT_TRUE(custom.isCustomLayout());
    // The second Position argument is the elevation, here 10.
    EXPECT_EQ(10.f, custom.getPosition(0).value().elevation);
    EXPECT_FALSE(custom.getPosition(1).has_value());
    // One position entry per channel.
    EXPECT_THROW(SurroundChannelLayout::createCustomLayout("bad", {{"Front", "F"}}, {}),
                 AlgorithmExceptions::InvalidArgument);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(SurroundChannelLayout::Position(1.f, 2.f) == SurroundChannelLayout::Position(1.f, 2.f));
    EXPECT_TRUE(SurroundChannelLayout::Position(1.f, 2.f) != SurroundChannelLayout::Position(1.f, 3.f));
    // Positions compare by float value, so a NaN coordinate makes a position unequal to an
    // identical one.
    EXPECT_TRUE(SurroundChannelLayout::Position(nan, 0.f) != SurroundChannelLayout::Position(nan, 0.f));
}
