/*
 * Routes every trvAllocator request through counting hooks, then checks the byte counter, counting
 * across threads, failure and oversize paths, alignment and Vector ownership. A global environment
 * installs the hooks before any test and compares allocation and release counts afterwards. The
 * hooks share g_iAllocs, g_iFrees and the one-shot g_bFailNext with the tests. Tests read these
 * counters before and after a scope, so they measure only their own changes.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "trvAllocator.h"
#include "trvVector.h"

namespace
{
// Atomic: one test allocates from several threads at once.
std::atomic<int> g_iAllocs{0};
std::atomic<int> g_iFrees{0};
// A plain bool is enough because only single-threaded code sets it, just before one allocation
// call.
bool g_bFailNext = false;

// When the flag is set, returns null once and clears the flag without counting, so a refused
// request never unbalances the totals.
void* countingMalloc(int size, trvAlloc::MemoryAlignment_t alignment)
{
    if (g_bFailNext)
    {
        g_bFailNext = false;
        return nullptr;
    }
    ++g_iAllocs;
    return trvAllocator::defaultMalloc(size, alignment);
}

void countingFree(void* p)
{
    // Only non-null releases count, so freeing an already cleared pointer does not unbalance the
    // totals.
    if (p)
        ++g_iFrees;
    trvAllocator::defaultFree(p);
}

// Every test of this binary runs in its own process (one CTest case each), so this environment
// checks that each test releases exactly what it allocated through the allocator.
class BalancedAllocations : public ::testing::Environment
{
public:
    void SetUp() override
    {
        trvVecLibDispatcher(kCPUExtensionBest);
        // The hooks go in after the dispatch, so only allocations made from here on are counted.
        trvAllocatorIf::setCustomAllocator(countingMalloc);
        trvAllocatorIf::setCustomDeallocator(countingFree);
    }
    void TearDown() override
    {
        // Any block that is allocated but not released, or released twice, fails the whole run
        // here before the defaults come back.
        EXPECT_EQ(g_iAllocs, g_iFrees) << "allocations and releases through trvAllocator differ";
        trvAllocatorIf::setCustomAllocator(trvAllocator::defaultMalloc);
        trvAllocatorIf::setCustomDeallocator(trvAllocator::defaultFree);
    }
};

// The call runs during static initialisation and gtest takes ownership of the environment; the
// pointer exists only to make that call happen.
[[maybe_unused]] const auto* const g_pEnv = ::testing::AddGlobalTestEnvironment(new BalancedAllocations);
} // namespace

TEST(Allocator, CountsRequestedBytesButNotReallocOrFree)
{
    const int64_t before = trvAllocator::getNumOfBytesAllocated();
    void* a = trvAllocator::malloc(100, 8);
    void* b = trvAllocator::malloc(100, 8);
    // The counter adds requested bytes, 100 + 100 = 200, and the later realloc to 4000 and both
    // frees leave it at 200.
    EXPECT_EQ(trvAllocator::getNumOfBytesAllocated() - before, 200);
    b = trvAllocator::realloc(b, 4000, 8);
    trvAllocator::free(a);
    trvAllocator::free(b);
    EXPECT_EQ(trvAllocator::getNumOfBytesAllocated() - before, 200);
}

// Instances on different threads allocate at the same time; not one request may go uncounted.
TEST(Allocator, CounterIsExactUnderConcurrentAllocations)
{
    constexpr int kThreads = 8;
    constexpr int kPerThread = 20000;
    constexpr int kSize = 24;
    const int64_t before = trvAllocator::getNumOfBytesAllocated();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < kPerThread; ++i)
                trvAllocator::free(trvAllocator::malloc(kSize, 8));
        });
    for (std::thread& t : threads)
        t.join();
    // 8 threads x 20000 requests x 24 bytes = 3,840,000 bytes, which holds only if no increment is
    // lost.
    EXPECT_EQ(trvAllocator::getNumOfBytesAllocated() - before, int64_t{kThreads} * kPerThread * kSize);
}

TEST(Allocator, FailedHookThrowsAndLeavesCounter)
{
    const int64_t before = trvAllocator::getNumOfBytesAllocated();
    g_bFailNext = true;
    // The hook's null becomes std::bad_alloc, and the counter stays unchanged.
    EXPECT_THROW(trvAllocator::malloc(64, 8), std::bad_alloc);
    EXPECT_EQ(trvAllocator::getNumOfBytesAllocated(), before);

    g_bFailNext = true;
    // The Vector constructor passes the same exception on and consumes the flag.
    EXPECT_THROW(Vector<float> v(16), std::bad_alloc);
}

TEST(Allocator, SizesThatDoNotFitAreRefusedNotWrapped)
{
    EXPECT_THROW(trvAllocator::malloc(-1, 8), std::bad_alloc);
    // 2^33 bytes cannot reach the hook, which takes an int size, so it must be refused rather than
    // truncated.
    EXPECT_THROW(trvAllocator::malloc64(int64_t(1) << 33, 8), std::bad_alloc);
    // 4 x 2^30 floats wraps to 0 in 32-bit arithmetic.
    EXPECT_THROW(trvfMalloc(1 << 30), std::bad_alloc);
    EXPECT_THROW(Vector<int> v(1 << 30), std::bad_alloc);
}

TEST(Allocator, AlignmentOfFloatStorageSuitsTheVectorSets)
{
    for (int n : {1, 3, 17, 1000})
    {
        float* p = trvfMalloc(n);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        trvfFree(p);
        // trvfFree also clears the caller's pointer, as this check shows.
        EXPECT_EQ(p, nullptr);
    }
    void* p32 = trvAllocator::malloc(40, 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p32) % 32, 0u);
    trvAllocator::free(p32);
}

TEST(Vector, EmptyAndNegativeCountsOwnNothing)
{
    const int freesBefore = g_iFrees;
    {
        // Zero, negative and default counts all end empty and own nothing, so scope exit releases
        // nothing.
        Vector<float> a(0), b(-3), c;
        for (const Vector<float>* v : {&a, &b, &c})
        {
            EXPECT_EQ(v->size(), 0);
            EXPECT_EQ(v->data(), nullptr);
            EXPECT_FALSE(v->ownsData());
        }
    }
    EXPECT_EQ(g_iFrees, freesBefore);
}

TEST(Vector, StorageIsZeroFilledAndReleasedOnce)
{
    const int freesBefore = g_iFrees;
    {
        Vector<int> v(5);
        ASSERT_EQ(v.size(), 5);
        for (int x : v)
            EXPECT_EQ(x, 0);
        Vector<bool> flags(7);
        for (bool f : flags)
            EXPECT_FALSE(f);
        Vector<float> f(33);
        for (float x : f)
            EXPECT_EQ(x, 0.f);
    }
    // Exactly one release for each of the three vectors.
    EXPECT_EQ(g_iFrees - freesBefore, 3);
}

TEST(Vector, ReallocateAndAdopt)
{
    Vector<float> v(4);
    v[0] = 7.f;
    v.reallocate(6);
    EXPECT_EQ(v.size(), 6);
    // reallocate does not keep contents: the 7 written before is 0 afterwards.
    EXPECT_EQ(v[0], 0.f);

    float* outside = trvfMalloc(3);
    // Ownership passes to v, so the balance check in TearDown shows the 6-float block is released
    // and outside is released once.
    v.adopt(outside, 3, true); // released by v
    EXPECT_EQ(v.data(), outside);

    float local[2] = {1.f, 2.f};
    Vector<float> view;
    // Not owned, so v never releases the stack array.
    view.adopt(local, 2, false);
    EXPECT_EQ(view[1], 2.f);
}

TEST(Vector, SectionViewsAndWritesThroughWithoutOwning)
{
    Vector<float> parent(10);
    for (int i = 0; i < 10; ++i)
        parent[i] = static_cast<float>(i);
    {
        // Views parent[3..6], so s[1] aliases parent[4].
        Vector<float>::Section s(parent, 3, 4);
        EXPECT_FALSE(s.ownsData());
        ASSERT_EQ(s.size(), 4);
        EXPECT_EQ(s[0], 3.f);
        EXPECT_EQ(s[3], 6.f);
        s[1] = -1.f;
        Vector<float>::Section copy(s);
        EXPECT_EQ(copy.data(), s.data());
    }
    EXPECT_EQ(parent[4], -1.f);
    EXPECT_EQ(parent[9], 9.f);
}

TEST(Vector, HeapObjectsUseTheAllocator)
{
    const int allocsBefore = g_iAllocs;
    auto* v = new Vector<float>(8);
    // Two requests: one for the object through the class's operator new, one for its 8 floats.
    EXPECT_EQ(g_iAllocs - allocsBefore, 2); // the object and its storage
    delete v;
}
