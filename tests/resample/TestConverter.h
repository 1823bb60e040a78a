/*
 * Wraps one converter handle made by ResampleCreateInstance and releases it with
 * ResampleDestroyInstance when the wrapper goes out of scope. convert splits a signal into the
 * given block sizes and makes one fixed-input Resample call per block. Before each call it asks
 * GetNumOfOutputSamples how many frames to expect, sizes the output buffer from that, and requires
 * the call to return exactly that count. randomBlocks and equalBlocks build the block lists.
 */
#pragma once
// Owning wrapper of a converter handle and helpers that run whole signals through it.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "CResampleBase.h"
#include "trvResample.h"

class TestConverter
{
public:
    explicit TestConverter(int iSampleType = kResampleFloat32, int iHalfLength = 16, int iMaxBlock = 1024,
                           int iChannels = 1)
    {
        // A failed create is recorded as a test failure but the object is still built, with a
        // handle the create call set.
        EXPECT_EQ(ResampleCreateInstance(&m_pHandle, iHalfLength, iMaxBlock, iChannels, iSampleType, true), kTrvNoError);
    }
    // ResampleDestroyInstance accepts a null handle, so this also runs after a failed create.
    ~TestConverter() { ResampleDestroyInstance(&m_pHandle); }
    // Copying is disabled because two copies would destroy the same handle twice.
    TestConverter(const TestConverter&) = delete;
    TestConverter& operator=(const TestConverter&) = delete;

    CResampleBase* get() const { return m_pHandle; }
    CResampleBase* operator->() const { return m_pHandle; }

    /// Converts x (interleaved, iChannels) in fixed-input calls of the given block sizes (frames);
    /// checks every call against the output-count query.
    template <typename T>
    std::vector<T> convert(const std::vector<T>& x, float fIn, float fOut, const std::vector<int>& blocks,
                           int iChannels = 1)
    {
        std::vector<T> y;
        std::vector<T> out;
        size_t pos = 0;
        for (int n : blocks)
        {
            // The query uses the same frame count and rates as the call, so its answer is the
            // exact output count the call must return.
            const int expected = m_pHandle->GetNumOfOutputSamples(n, fIn, fOut);
            if (expected == kTrvErrInvalidArgument)
            {
                ADD_FAILURE() << "refused: " << n << " frames, " << fIn << " -> " << fOut;
                break;
            }
            // Negative counts are clamped to zero and one extra sample is added, so the buffer is
            // never empty and data() points to storage even when no output is expected.
            out.assign(static_cast<size_t>(expected > 0 ? expected : 0) * iChannels + 1, T(0));
            // pos counts frames, so the input offset is scaled by the channel count for
            // interleaved data.
            const int k = Resample(m_pHandle, x.data() + pos * iChannels, out.data(), fIn, fOut,
                                   static_cast<unsigned>(iChannels), static_cast<unsigned>(n));
            EXPECT_EQ(k, expected);
            // Stops on a mismatch rather than appending a count that the buffer was not sized for.
            if (k != expected)
                break;
            y.insert(y.end(), out.begin(), out.begin() + static_cast<size_t>(k) * iChannels);
            pos += static_cast<size_t>(n);
        }
        return y;
    }

private:
    CResampleBase* m_pHandle = nullptr;
};

/// Block sizes covering iTotal frames: random in 1..iMaxBlock, the first one optionally short.
inline std::vector<int> randomBlocks(int iTotal, int iMaxBlock, uint32_t seed)
{
    std::mt19937 gen(seed);
    // Blocks are drawn from 1..iMaxBlock and the last one is cut to what is left. For a total of 5
    // and a maximum of 4, draws of 3 then 4 give blocks 3 and 2. The sum is always iTotal, and a
    // total of zero or less gives no blocks.
    std::uniform_int_distribution<int> size(1, iMaxBlock);
    std::vector<int> blocks;
    for (int left = iTotal; left > 0;)
    {
        const int n = std::min(left, size(gen));
        blocks.push_back(n);
        left -= n;
    }
    return blocks;
}

inline std::vector<int> equalBlocks(int iTotal, int iBlock)
{
    // Full blocks first, then the remainder: 1000 in blocks of 300 gives 300, 300, 300, 100.
    std::vector<int> blocks(static_cast<size_t>(iTotal / iBlock), iBlock);
    if (iTotal % iBlock)
        blocks.push_back(iTotal % iBlock);
    return blocks;
}
