// Conversion quality measured on sines: gain, THD+N and rejection of tones above the new Nyquist.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "SignalUtil.h"
#include "TestConverter.h"

namespace
{
struct ToneCase
{
    float in, out;
    double frequency;  // Hz at the input rate
    double maxLevelDb; // THD+N for in-band tones; level of the aliased tone otherwise
};

// Converts one second of the tone in blocks of 1024 and fits a sine at the frequency the output
// samples see: output j lies at input frame j x (1 / r) with r in float, as the converter reads it.
template <typename T>
signal_util::SineFit measureTone(const ToneCase& c, int iSampleType, double amplitude)
{
    TestConverter conv(iSampleType);
    const size_t n = static_cast<size_t>(c.in);
    const auto x = signal_util::sine(n, c.frequency, c.in, amplitude);
    std::vector<T> xt(n);
    for (size_t i = 0; i < n; ++i)
        xt[i] = std::is_same<T, float>::value ? static_cast<T>(x[i]) : static_cast<T>(std::lrint(x[i] * 32767.0));
    const auto y = conv.convert(xt, c.in, c.out, equalBlocks(static_cast<int>(n), 1024));
    std::vector<double> yd(y.begin(), y.end());
    if (!std::is_same<T, float>::value)
        for (auto& v : yd)
            v /= 32767.0;
    const float r = c.out / c.in;
    const double w = 2.0 * signal_util::kPi * c.frequency * static_cast<double>(1.f / r) / c.in;
    // Skip the start, where the zero history is still under the filter.
    const size_t skip = static_cast<size_t>(0.01 * c.out);
    return signal_util::fitSine(yd, skip, yd.size(), w);
}

std::string toneName(const ::testing::TestParamInfo<ToneCase>& info)
{
    return std::to_string(static_cast<int>(info.param.in)) + "to" + std::to_string(static_cast<int>(info.param.out)) +
           "at" + std::to_string(static_cast<int>(info.param.frequency)) + "Hz";
}

class InBandToneTest : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P(InBandToneTest, GainAndThdn)
{
    const ToneCase c = GetParam();
    const auto fit = measureTone<float>(c, kResampleFloat32, 0.5);
    EXPECT_NEAR(fit.amplitude / 0.5, 0.99, 1e-3);
    EXPECT_LE(fit.thdnDb(), c.maxLevelDb);
    RecordProperty("thdn_dB", std::to_string(fit.thdnDb()));
}

INSTANTIATE_TEST_SUITE_P(Conversions, InBandToneTest,
                         ::testing::Values(ToneCase{44100, 5512, 1000, -95}, ToneCase{48000, 44100, 1000, -95},
                                           ToneCase{44100, 48000, 1000, -95}),
                         toneName);

class AliasTest : public ::testing::TestWithParam<ToneCase>
{
};

TEST_P(AliasTest, ToneAboveNewNyquistIsRejected)
{
    const ToneCase c = GetParam();
    const auto fit = measureTone<float>(c, kResampleFloat32, 0.5);
    const double levelDb = 20.0 * std::log10(fit.amplitude / 0.5);
    EXPECT_LE(levelDb, c.maxLevelDb);
    RecordProperty("alias_dB", std::to_string(levelDb));
}

// 1.09 times the output's Nyquist frequency.
INSTANTIATE_TEST_SUITE_P(Conversions, AliasTest,
                         ::testing::Values(ToneCase{44100, 5512, 1.09 * 2756, -75},
                                           ToneCase{48000, 44100, 1.09 * 22050, -75}),
                         toneName);

// The int16 path rounds its table to Q15 and truncates the interpolated coefficients, which
// keeps it about 10 dB above the 16-bit quantisation floor of this tone (-92 dB).
TEST(ResampleQuality, Int16PathThdn)
{
    const ToneCase c{48000, 44100, 1000, -80};
    const auto fit = measureTone<int16_t>(c, kResampleInt16, 0.5);
    EXPECT_NEAR(fit.amplitude / 0.5, 0.99, 2e-3);
    EXPECT_LE(fit.thdnDb(), c.maxLevelDb);
}
} // namespace
