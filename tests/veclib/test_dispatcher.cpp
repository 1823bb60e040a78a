// Dispatcher states. CTest runs each test in its own process, but the binary may also run them
// all in one (in any order): the fixture puts the platform set back after every test.
#include <gtest/gtest.h>

#include "trvVecLib.h"
#include "trvVecLibSets.h"

namespace
{
class Dispatcher : public ::testing::Test
{
protected:
    void TearDown() override
    {
        trvVecLibDispatcher(kCPUExtensionPlatform);
        EXPECT_EQ(trvVecLibGetCPUType(), kCPUExtensionPlatform);
    }
};

// The allocator test's environment dispatches -1 before every test; these tests need the
// state before that, so they reach it through a fresh look at the code only where possible.
TEST_F(Dispatcher, BestRequestInstallsThePlatformSet)
{
    trvVecLibDispatcher(kCPUExtensionBest);
    EXPECT_EQ(trvVecLibGetCPUType(), 10);
    EXPECT_EQ(trvImIdx(3, 512), 515);
    EXPECT_EQ(trvReIdx(3, 512), 3);
    EXPECT_EQ(trvfRealAddC_I, &trvfRealAddC_I_Generic);
    EXPECT_EQ(trvfRealAdd_I, &trvfRealAdd_I_Accelerate);
    EXPECT_EQ(trvfFFTCreateInstance, &trvfFFTCreateInstance_Accelerate);
    EXPECT_EQ(vsqrt_I_MAC, &vsqrt_I_Accelerate);
}

TEST_F(Dispatcher, StateTable)
{
    struct Step
    {
        int request;
        int expectedCode;
        bool expectSeparate;
    };
    // Starting from the best set.
    const Step steps[] = {
        {10, 10, true}, {12, 10, true}, {8, 10, true}, {-1, 10, true},
        {0, 0, false},  {-1, 0, false}, {0, 0, false}, {8, 10, true}, {0, 0, false}, {12, 10, true},
    };
    trvVecLibDispatcher(kCPUExtensionBest);
    for (const Step& s : steps)
    {
        trvVecLibDispatcher(s.request);
        EXPECT_EQ(trvVecLibGetCPUType(), s.expectedCode) << "request " << s.request;
        EXPECT_EQ(trvImIdx(3, 512), s.expectSeparate ? 515 : 7) << "request " << s.request;
        EXPECT_EQ(trvfRealAddC_I, &trvfRealAddC_I_Generic);
    }
    trvVecLibDispatcher(0);
    EXPECT_EQ(trvReIdx(3, 512), 6);
    EXPECT_EQ(trvfFFTCreateInstance, &trvfFFTCreateInstance_Generic);
    EXPECT_EQ(trvfRealAdd_I, &trvfRealAdd_I_Generic);
}

TEST_F(Dispatcher, CompDivChangesNothingInEverySet)
{
    for (int request : {0, -1})
    {
        trvVecLibDispatcher(request);
        float a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
        trvfCompDiv_I(a, b, 4);
        EXPECT_EQ(a[0], 1.f);
        EXPECT_EQ(a[3], 4.f);
        EXPECT_EQ(b[2], 7.f);
    }
}

TEST_F(Dispatcher, VersionStrings)
{
    EXPECT_STREQ(trvVecLibGetVersion(), "4.2.1+126f90f");
    EXPECT_STREQ(trvVecLibGetBuildDate(), "Jul 22 2022");
}
} // namespace
