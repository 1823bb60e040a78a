// The C entry points: creation, destruction, gain, versions and the refusal of bad calls.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "SignalUtil.h"
#include "TestConverter.h"

namespace
{
// Non-null marker stored in the handle before each create call, so the test can tell a refusal
// that leaves the handle alone from one that writes null into it.
CResampleBase* const kSentinel = reinterpret_cast<CResampleBase*>(0x1);

// One create call with its half length, maximum block, channel count and sample type, the code the
// call must return, and how a refusal must leave the handle.
struct CreateCase
{
    int half, maxBlock, channels, type;
    int code;
    bool handleUntouched; // else null on refusal, set on success
};

class CreateTest : public ::testing::TestWithParam<CreateCase>
{
};

TEST_P(CreateTest, ReturnsCodeAndHandle)
{
    const CreateCase& c = GetParam();
    CResampleBase* h = kSentinel;
    // The last argument is passed as true in every case here and in TestConverter.
    EXPECT_EQ(ResampleCreateInstance(&h, c.half, c.maxBlock, c.channels, c.type, true), c.code);
    if (c.code == kTrvNoError)
    {
        ASSERT_NE(h, nullptr);
        ASSERT_NE(h, kSentinel);
        EXPECT_EQ(ResampleDestroyInstance(&h), kTrvNoError);
        EXPECT_EQ(h, nullptr);
    }
    else
    {
        // A half length of 0 or 121 is refused before the handle is written, so the marker
        // survives. The later refusals (type, block, channels, size) write null into it.
        EXPECT_EQ(h, c.handleUntouched ? kSentinel : nullptr);
    }
}

// Half lengths 1 and 120 are accepted and bracket the two refused values 0 and 121. Types 0 and 1
// are accepted, while 2 and -1 are refused.
INSTANTIATE_TEST_SUITE_P(Arguments, CreateTest,
                         ::testing::Values(CreateCase{0, 1024, 1, 0, kTrvErrInvalidArgument, true},
                                           CreateCase{121, 1024, 1, 0, kTrvErrInvalidArgument, true},
                                           CreateCase{1, 1024, 1, 0, kTrvNoError, false},
                                           CreateCase{120, 1024, 2, 1, kTrvNoError, false},
                                           CreateCase{16, 1, 1, 0, kTrvNoError, false},
                                           CreateCase{16, 1024, 1, 2, kTrvErrInvalidArgument, false},
                                           CreateCase{16, 1024, 1, -1, kTrvErrInvalidArgument, false},
                                           CreateCase{16, 0, 1, 0, kTrvErrInvalidArgument, false},
                                           CreateCase{16, 1024, 0, 0, kTrvErrInvalidArgument, false},
                                           // Buffers beyond an int byte count.
                                           CreateCase{16, 1 << 28, 4, 0, kTrvErrInvalidArgument, false}),
                         [](const ::testing::TestParamInfo<CreateCase>& info) {
                             const CreateCase& c = info.param;
                             // Adds 1 to the type so that -1 becomes "type0", keeping the
                             // generated test name free of a minus sign.
                             return "half" + std::to_string(c.half) + "_block" + std::to_string(c.maxBlock) + "_ch" +
                                    std::to_string(c.channels) + "_type" + std::to_string(c.type + 1);
                         });

// Destroying a null handle, or passing no handle pointer at all, is not an error, and the handle
// stays null.
TEST(ResampleInterface, DestroyAcceptsNullAndNullsHandle)
{
    CResampleBase* h = nullptr;
    EXPECT_EQ(ResampleDestroyInstance(&h), kTrvNoError);
    EXPECT_EQ(ResampleDestroyInstance(nullptr), kTrvNoError);
    EXPECT_EQ(h, nullptr);
}

TEST(ResampleInterface, Versions)
{
    EXPECT_STREQ(ResampleGetVersion(), "3.1.8+045cb6c");
    EXPECT_STREQ(ResampleGetBuildDate(), "Jul 22 2022");
}

// Each entry point checks the handle before any other argument, so even valid rates and buffers
// are refused.
TEST(ResampleInterface, NullHandleIsRefused)
{
    float in[4] = {}, out[4] = {};
    EXPECT_EQ(Resample(nullptr, in, out, 44100, 48000, 1, 4), kTrvErrInvalidArgument);
    EXPECT_EQ(ResampleFixedOutput(nullptr, in, out, 1, 4, 2, 44100, 48000), kTrvErrInvalidArgument);
    EXPECT_EQ(ResampleGetSamplesNeeded(nullptr, 4, 44100, 48000), kTrvErrInvalidArgument);
    EXPECT_EQ(GetNumFramesNeededFixedOutput(nullptr, 4, 44100, 48000), kTrvErrInvalidArgument);
    EXPECT_EQ(ResampleReset(nullptr), kTrvErrInvalidArgument);
    EXPECT_EQ(ResampleSetScalingFactor(nullptr, 1.f), kTrvErrInvalidArgument);
}

TEST(ResampleInterface, ScalingFactor)
{
    // Every gain tried on a is refused, so a keeps its initial factor. The loop below checks that
    // a's output equals 0.99 times b's output with factor 1, sample by sample.
    TestConverter a, b;
    for (float g : {0.f, -1.f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
        EXPECT_EQ(ResampleSetScalingFactor(a.get(), g), kTrvErrInvalidArgument) << g;
    EXPECT_EQ(ResampleSetScalingFactor(b.get(), 1.f), kTrvNoError);
    const auto x = signal_util::noise(4096, 7, 0.5);
    const auto ya = a.convert(x, 44100, 48000, equalBlocks(4096, 1024));
    const auto yb = b.convert(x, 44100, 48000, equalBlocks(4096, 1024));
    ASSERT_EQ(ya.size(), yb.size());
    // Guards against both converters returning almost nothing, which would make the comparison
    // pass vacuously.
    ASSERT_GT(ya.size(), 4000u);
    for (size_t j = 0; j < ya.size(); ++j)
        ASSERT_NEAR(yb[j] * 0.99f, ya[j], 1e-6f) << j;
}

// Calls that must be refused with 5000003 and leave the converter as it was.
struct BadCall
{
    const char* what;
    float in, out;
    unsigned channels, frames;
    bool nullInput;
};

class RefusalTest : public ::testing::TestWithParam<BadCall>
{
};

// Converts head, then makes the refused calls, then converts the rest. The concatenated output
// must match a fresh converter that saw only the good calls, bit for bit, so a refusal that
// changed any state fails here.
TEST_P(RefusalTest, RefusedWithoutSideEffects)
{
    const BadCall& c = GetParam();
    // Both converters are built with the same settings: 2 channels, half length 16, blocks of at
    // most 1024 frames.
    const int kChannels = 2, kMaxBlock = 1024;
    TestConverter tested(kResampleFloat32, 16, kMaxBlock, kChannels), fresh(kResampleFloat32, 16, kMaxBlock, kChannels);
    // Three blocks of 1024 stereo frames: head is the first block and tail the other two.
    const auto x = signal_util::noise(3 * kMaxBlock * kChannels, 3, 0.5);
    const std::vector<float> head(x.begin(), x.begin() + kMaxBlock * kChannels);
    const std::vector<float> tail(x.begin() + kMaxBlock * kChannels, x.end());
    std::vector<float> out(8 * kMaxBlock * kChannels);

    // One good call first, so that the refusal meets a converter with history.
    auto y = tested.convert(head, 44100, 22050, {kMaxBlock}, kChannels);
    EXPECT_EQ(Resample(tested.get(), c.nullInput ? nullptr : x.data(), out.data(), c.in, c.out, c.channels, c.frames),
              kTrvErrInvalidArgument);
    // GetNumOfOutputSamples takes neither a channel count nor an input pointer, so those two cases
    // have nothing to refuse there and are skipped.
    if (c.channels == kChannels && !c.nullInput)
    {
        EXPECT_EQ(tested->GetNumOfOutputSamples(static_cast<int>(c.frames), c.in, c.out), kTrvErrInvalidArgument);
    }
    // The fixed-output call receives the same bad rates, frames and channels, with 64 requested
    // frames, and must refuse them as well.
    EXPECT_EQ(ResampleFixedOutput(tested.get(), c.nullInput ? nullptr : x.data(), out.data(), c.channels, c.frames,
                                  64, c.in, c.out),
              kTrvErrInvalidArgument);

    const auto rest = tested.convert(tail, 44100, 22050, {kMaxBlock, kMaxBlock}, kChannels);
    y.insert(y.end(), rest.begin(), rest.end());
    // The same three blocks of 1024 frames in one run: the reference for what the tested converter
    // must produce across its split calls.
    const auto expected = fresh.convert(x, 44100, 22050, {kMaxBlock, kMaxBlock, kMaxBlock}, kChannels);
    ASSERT_EQ(y.size(), expected.size());
    // Compares bytes rather than values, so even a last-bit difference left by the refused calls
    // is caught.
    EXPECT_EQ(0, std::memcmp(y.data(), expected.data(), y.size() * sizeof(float)));
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(Calls, RefusalTest,
                         ::testing::Values(BadCall{"zero input rate", 0, 22050, 2, 512, false},
                                           BadCall{"zero output rate", 44100, 0, 2, 512, false},
                                           BadCall{"negative rate", -44100, 22050, 2, 512, false},
                                           BadCall{"NaN rate", kNaN, 22050, 2, 512, false},
                                           BadCall{"infinite rate", 44100, kInf, 2, 512, false},
                                           BadCall{"ratio beyond the reserve", 44100, 80, 2, 512, false},
                                           BadCall{"block above the maximum", 44100, 22050, 2, 1025, false},
                                           BadCall{"more channels than created", 44100, 22050, 3, 512, false},
                                           BadCall{"no channel", 44100, 22050, 0, 512, false},
                                           BadCall{"null input", 44100, 22050, 2, 512, true}),
                         [](const ::testing::TestParamInfo<BadCall>& info) {
                             std::string name = info.param.what;
                             // Test names may hold only letters, digits and underscores, so "zero
                             // input rate" becomes "zero_input_rate".
                             for (auto& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST(ResampleInterface, LargestDownSamplingFactorRuns)
{
    // 490:1 is inside the reserve for every half length; random blocks keep every access inside
    // the buffer (checked by the sanitizer build).
    for (int half : {1, 16})
    {
        TestConverter conv(kResampleFloat32, half, 4096, 2);
        const auto x = signal_util::noise(60000 * 2, 11, 0.5);
        // 44100 / 90 = 490, the down-sampling ratio named in the test. The blocks are random in
        // 1..4096 frames with seed 5.
        const auto y = conv.convert(x, 44100, 90, randomBlocks(60000, 4096, 5), 2);
        // Output frames expected from 60000 input frames once the look-back frames are taken off,
        // divided by 490. For example, 60000 / 490 ≈ 122.4 before the look-back is subtracted.
        const double expected = (60000.0 - conv->GetLookBackFrames()) / 490.0;
        // y holds interleaved stereo samples, so its size is halved to count frames.
        EXPECT_NEAR(static_cast<double>(y.size() / 2), expected, 2.0) << half;
    }
}
} // namespace
