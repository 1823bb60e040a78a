/*
 * Checks that SubnormalMode sets or clears flush-to-zero and denormals-are-zero together as asked,
 * leaves other register bits alone, and puts back the caller's exact MXCSR when it leaves scope,
 * including nested scopes and exceptions. A third test checks that the mode stays with the calling
 * thread. SavedCsr wraps each test so a failing check cannot leak a mode into later tests. Without
 * TERVAN_SUBNORMAL_MODE_MXCSR, the only check is that the guard reports no control and never
 * flushes.
 */
#include <gtest/gtest.h>

#include <future>
#include <limits>
#include <stdexcept>
#include <thread>

#include "SubnormalMode.h"

using tervan::SubnormalMode;

#if defined(TERVAN_SUBNORMAL_MODE_MXCSR)
namespace
{
constexpr unsigned kFlushToZero = 0x8000;
constexpr unsigned kDenormalsAreZero = 0x40;
constexpr unsigned kRoundUp = 0x4000;  // a bit the guard must leave alone

// A product whose exact value lies below the normal range, computed at run time.
float subnormalProduct()
{
    // The volatile operands make the product get computed at run time under the active mode, not
    // folded at compile time; min times 0.25 is min/4, which is below the normal range.
    volatile float a = std::numeric_limits<float>::min();
    volatile float b = 0.25f;
    return a * b;
}

// Restores the thread's MXCSR whatever a test leaves behind.
struct SavedCsr
{
    // This is read at construction and written back by the destructor. It runs whether checks
    // pass, fail or return early.
    unsigned saved = _mm_getcsr();
    ~SavedCsr() { _mm_setcsr(saved); }
};
} // namespace

TEST(SubnormalMode, SetsItsModeAndRestoresTheCallers)
{
    const SavedCsr saved;
    // The mask clears the flush bit, the denormal bit and kRoundUp's bit, so each callers value
    // alone decides them inside base | callers.
    const unsigned base = saved.saved & ~(kFlushToZero | kDenormalsAreZero | 0x6000u);
    for (unsigned callers : {0u, kFlushToZero, kDenormalsAreZero, kFlushToZero | kDenormalsAreZero, kRoundUp})
        for (bool bFlush : {true, false})
        {
            _mm_setcsr(base | callers);
            {
                const SubnormalMode mode(bFlush);
                const unsigned inside = _mm_getcsr();
                EXPECT_EQ((inside & kFlushToZero) != 0, bFlush) << callers;
                EXPECT_EQ((inside & kDenormalsAreZero) != 0, bFlush) << callers;
                EXPECT_EQ(inside & kRoundUp, callers & kRoundUp) << callers;
                EXPECT_EQ(SubnormalMode::isFlushing(), bFlush);
                // The exact expected products assume the default rounding, so they are checked
                // only when kRoundUp is clear.
                if (!(callers & kRoundUp))
                {
                    EXPECT_EQ(subnormalProduct(), bFlush ? 0.f : std::numeric_limits<float>::min() / 4) << callers;
                    // A subnormal operand reads as 0 under flushing, as itself otherwise.
                    volatile float tiny = std::numeric_limits<float>::denorm_min();
                    volatile float large = 1e30f;
                    // Under denormals-are-zero the subnormal operand reads as 0, so the product is
                    // 0 even though 1e30 would lift it into the normal range.
                    EXPECT_EQ(tiny * large, bFlush ? 0.f : std::numeric_limits<float>::denorm_min() * 1e30f);
                }
            }
            // Leaving the scope must restore exactly the value set before it, whichever bFlush was
            // used.
            EXPECT_EQ(_mm_getcsr(), base | callers) << callers << " " << bFlush;
        }
}

TEST(SubnormalMode, NestedScopesAndExceptionsRestore)
{
    const SavedCsr saved;
    const unsigned before = _mm_getcsr();
    try
    {
        const SubnormalMode flush(true);
        {
            const SubnormalMode keep(false);
            EXPECT_FALSE(SubnormalMode::isFlushing());
        }
        EXPECT_TRUE(SubnormalMode::isFlushing());
        // The throw unwinds through flush's destructor, which must restore the outer mode.
        throw std::runtime_error("leaves the scope");
    }
    catch (const std::runtime_error&)
    {
    }
    EXPECT_EQ(_mm_getcsr(), before);
}

TEST(SubnormalMode, OtherThreadsKeepTheirMode)
{
    const SavedCsr saved;
    // Flushing is cleared before the thread exists, so the thread starts without it even if it
    // inherits its creator's mode.
    _mm_setcsr(saved.saved & ~kFlushToZero);
    // The other thread starts first: a new thread may copy its creator's mode.
    std::promise<void> flushing;
    std::promise<bool> otherFlushes;
    std::thread other([&] {
        flushing.get_future().wait();
        otherFlushes.set_value(SubnormalMode::isFlushing());
    });
    {
        const SubnormalMode flush(true);
        // The other thread reads its mode only after this point, while this thread's guard is
        // active; false there shows the guard changed this thread alone.
        flushing.set_value();
        EXPECT_FALSE(otherFlushes.get_future().get());
        EXPECT_TRUE(SubnormalMode::isFlushing());
    }
    other.join();
}
#else
// Here the guard is a no-op: kControlsMode is false and isFlushing stays false even inside a
// flushing guard.
TEST(SubnormalMode, WithoutSseTheGuardDoesNothing)
{
    EXPECT_FALSE(SubnormalMode::kControlsMode);
    const SubnormalMode flush(true);
    EXPECT_FALSE(SubnormalMode::isFlushing());
}
#endif
