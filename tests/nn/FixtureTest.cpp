// Every fixture was written by tools/nn/export.py with PyTorch's outputs as its stored test
// case: loading with verification on checks the whole chain against PyTorch.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

#include "Base64.h"
#include "NnTestSupport.h"
#include "tervan/nn/Error.h"
#include "tervan/nn/Model.h"

using tervan::nn::readModelFromString;

namespace
{

class FixtureTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(FixtureTest, MatchesPyTorchWithin1e4)
{
    std::vector<std::string> log;
    const auto logger = [&log](const std::string& line) { log.push_back(line); };
    EXPECT_NO_THROW(readModelFromString(nntest::fixture(GetParam()), true, logger, 1e-4f));
    bool passed = false;
    for (const auto& line : log)
        passed = passed || line.find("test case 0 passed") != std::string::npos;
    EXPECT_TRUE(passed) << "no stored test case was run";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest,
                         ::testing::Values("conv_pool", "td_conv", "recurrent", "td_recurrent", "batchnorm_axes",
                                           "beat_like", "td_frames", "seq_conv", "td_wide"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// One weight of the recurrence changed by 0.5: verification must fail, naming the test case.
TEST(Verification, CorruptedWeightFails)
{
    auto root = nlohmann::json::parse(nntest::fixture("beat_like"));
    auto& param = root["trainable_params"]["bidirectional"]["forward_recurrent_weights"];
    std::string text;
    for (const auto& piece : param)
        text += piece.get<std::string>();
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(tervan::nn::detail::decodeBase64(text, bytes));
    std::vector<float> values(bytes.size() / 4);
    std::memcpy(values.data(), bytes.data(), bytes.size());
    values[7] += 0.5f;
    param = values; // the format also takes plain numbers

    const std::string corrupted = root.dump();
    EXPECT_NO_THROW(readModelFromString(corrupted, false));
    try
    {
        readModelFromString(corrupted, true);
        FAIL() << "verification passed";
    }
    catch (const tervan::nn::Error& e)
    {
        EXPECT_NE(std::string(e.what()).find("test case 0: model verification failed"), std::string::npos) << e.what();
    }
}

TEST(Verification, ToleranceIsAbsolute)
{
    // A tolerance of 0 fails on rounding alone; the default passes.
    EXPECT_THROW(readModelFromString(nntest::fixture("td_conv"), true, {}, 0.0f), tervan::nn::Error);
    EXPECT_NO_THROW(readModelFromString(nntest::fixture("td_conv"), true));
}

} // namespace
