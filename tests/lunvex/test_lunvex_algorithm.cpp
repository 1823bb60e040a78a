// The tracker's analysis block: feature frames against a naive DFT of a known signal, their
// timing and block-size independence, reset, the flush, the network and the decoding behind the
// aux output.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "LunvexAlgorithm.h"
#include "LunvexResources.h"
#include "LunvexTestSupport.h"
#include "tervan/Fft.h"
#include "tervan/Hopping.h"
#include "tervan/WindowGenerator.h"
#include "tervan/nn/Model.h"
#include "trvVecLib.h"

namespace
{
using tervan::LunvexAlgorithm;
using tervan::NoInputOrOutput_t;
using tervan::Parameters;

constexpr int kBands[3] = {22, 46, 92};
constexpr int kFftSizes[3] = {1024, 2048, 4096};
constexpr int kDiffDistances[3] = {1, 1, 2};
constexpr int kFeatures = 320;

enum class Frames
{
    kKept,     // for the diagnostics: every frame at hand, the network run on them at the end
    kStreamed  // the default: each frame into the network as it is made
};

std::unique_ptr<LunvexAlgorithm> preparedAlgorithm(float sampleRate, int maxBlockSize, Frames frames = Frames::kKept)
{
    auto algorithm = std::make_unique<LunvexAlgorithm>("");
    Parameters parameters;
    parameters.set(LunvexAlgorithm::PrepareParameters::sampleRate, sampleRate);
    parameters.set(LunvexAlgorithm::PrepareParameters::maxBlockSize, maxBlockSize);
    algorithm->prepare(parameters, true);
    algorithm->setKeepFeatureFrames(frames == Frames::kKept);
    return algorithm;
}

/// Deterministic noise in [-amplitude, amplitude): any shift of the frames changes every band.
std::vector<float> noise(size_t n, float amplitude, uint32_t seed = 1)
{
    std::vector<float> x(n);
    for (float& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(seed >> 8) / 8388608.f - 1.f);
    }
    return x;
}

void feed(LunvexAlgorithm& algorithm, const std::vector<float>& signal, size_t blockSize)
{
    NoInputOrOutput_t none;
    std::vector<float> copy(signal);
    for (size_t i = 0; i < copy.size(); i += blockSize)
    {
        const int n = static_cast<int>(std::min(blockSize, copy.size() - i));
        algorithm.process(Vector<float>::Section(copy.data() + i, n), none);
    }
}

/// The filter-bank table: resolution -> band -> (bin, weight), bins ascending.
typedef std::vector<std::vector<std::vector<std::pair<int, float>>>> Table;

Table embeddedTable()
{
    const nlohmann::json json = nlohmann::json::parse(tervan::Lunvex_resources::FilterBanks);
    Table table(json.size());
    for (size_t r = 0; r < table.size(); ++r)
    {
        const nlohmann::json& bank = json.at(std::to_string(r));
        table[r].resize(bank.size());
        for (size_t b = 0; b < bank.size(); ++b)
        {
            for (const auto& entry : bank.at(std::to_string(b)).items())
                table[r][b].emplace_back(std::stoi(entry.key()), entry.value().get<float>());
            std::sort(table[r][b].begin(), table[r][b].end());
        }
    }
    return table;
}

/// The 320 features of frame t of a 44 100 Hz signal, naively: frame t is centred on sample
/// 441 t, each excerpt Hann-windowed (N + 2 points without the zero ends), |DFT| in double,
/// bands from the table, log10(1 + sum), then the positive differences.
std::vector<double> naiveFeatures(const std::vector<float>& x, int t, const Table& table)
{
    const auto logBandsOf = [&](int frame, int r) {
        const int n = kFftSizes[r];
        std::vector<double> windowed(static_cast<size_t>(n), 0.0), cosine(static_cast<size_t>(n)), sine(static_cast<size_t>(n));
        for (int j = 0; j < n; ++j)
        {
            const long i = 441L * frame - n / 2 + j;
            if (i >= 0 && i < static_cast<long>(x.size()))
                windowed[static_cast<size_t>(j)] = x[static_cast<size_t>(i)] * 0.5 * (1.0 - std::cos(2.0 * M_PI * (j + 1) / (n + 1)));
            cosine[static_cast<size_t>(j)] = std::cos(2.0 * M_PI * j / n);
            sine[static_cast<size_t>(j)] = -std::sin(2.0 * M_PI * j / n);
        }
        std::vector<double> magnitude(static_cast<size_t>(n / 2 + 1));
        for (int k = 0; k <= n / 2; ++k)
        {
            double re = 0.0, im = 0.0;
            for (int j = 0; j < n; ++j)
            {
                const size_t phase = static_cast<size_t>((static_cast<long>(j) * k) % n);
                re += windowed[static_cast<size_t>(j)] * cosine[phase];
                im += windowed[static_cast<size_t>(j)] * sine[phase];
            }
            magnitude[static_cast<size_t>(k)] = std::hypot(re, im);
        }
        std::vector<double> bands;
        for (const auto& band : table[static_cast<size_t>(r)])
        {
            double sum = 0.0;
            for (const auto& entry : band)
                sum += entry.second * magnitude[static_cast<size_t>(entry.first)];
            bands.push_back(std::log10(1.0 + sum));
        }
        return bands;
    };
    std::vector<double> features;
    for (int r = 0; r < 3; ++r)
    {
        const std::vector<double> now = logBandsOf(t, r);
        features.insert(features.end(), now.begin(), now.end());
        if (t < kDiffDistances[r])
        {
            features.insert(features.end(), now.size(), 0.0);
            continue;
        }
        const std::vector<double> before = logBandsOf(t - kDiffDistances[r], r);
        for (size_t b = 0; b < now.size(); ++b)
            features.push_back(std::max(0.0, now[b] - before[b]));
    }
    return features;
}

TEST(LunvexAlgorithm, FeatureFramesMatchANaiveDftOfTheSignal)
{
    const Table table = embeddedTable();
    const std::vector<float> signal = noise(44100 / 4, 0.3f);
    auto algorithm = preparedAlgorithm(44100.f, 1024);
    feed(*algorithm, signal, 1024);
    const std::vector<float> features = algorithm->getRawFeatureValues();
    ASSERT_EQ(features.size(), algorithm->getCurrentNumFrames() * kFeatures);
    // Frame 0 is centred on the first sample (the zeros before it included); 2 is the first
    // with every difference.
    for (int t : {0, 1, 2, 7, 20})
    {
        ASSERT_LT(static_cast<size_t>(t), algorithm->getCurrentNumFrames());
        const std::vector<double> expected = naiveFeatures(signal, t, table);
        for (int i = 0; i < kFeatures; ++i)
            ASSERT_NEAR(features[static_cast<size_t>(t * kFeatures + i)], expected[static_cast<size_t>(i)], 1e-3)
                << "frame " << t << " feature " << i;
    }
}

// Samples so large that the squares of their spectrum overflow a float (from about 1e19 on):
// the features are those of the exact magnitudes, finite, up to the largest samples the driver
// passes on.
TEST(LunvexAlgorithm, FeatureFramesOfHugeSamplesMatchANaiveDft)
{
    const Table table = embeddedTable();
    for (float scale : {1e20f, 1e30f, 0x1p110f})
    {
        std::vector<float> signal = noise(44100 / 4, 0.3f, 5);
        for (float& v : signal)
            v *= scale;
        auto algorithm = preparedAlgorithm(44100.f, 1024);
        feed(*algorithm, signal, 1024);
        const std::vector<float> features = algorithm->getRawFeatureValues();
        for (float v : features)
            ASSERT_TRUE(std::isfinite(v)) << scale;
        for (int t : {0, 2, 20})
        {
            const std::vector<double> expected = naiveFeatures(signal, t, table);
            for (int i = 0; i < kFeatures; ++i)
                ASSERT_NEAR(features[static_cast<size_t>(t * kFeatures + i)], expected[static_cast<size_t>(i)], 1e-3)
                    << "scale " << scale << " frame " << t << " feature " << i;
        }
    }
}

// The frames equal, bit for bit, those of the plain way through the framework's blocks: each
// hop into Hopping::process, the three excerpts through Fft::process into a ComplexVector,
// calcAbs, every band summed in ascending bin order, log10(1 + sum) with the vector functions,
// then the positive differences.
TEST(LunvexAlgorithm, FeatureFramesEqualThePlainWayBitForBit)
{
    const Table table = embeddedTable();
    std::vector<float> signal = noise(44100 * 3 / 2, 0.2f, 21);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] += 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
    auto algorithm = preparedAlgorithm(44100.f, 1000);
    feed(*algorithm, signal, 1000);
    const std::vector<float> features = algorithm->getRawFeatureValues();

    tervan::Hopping hopping("");
    Parameters hop;
    hop.set(tervan::Hopping::PrepareParameters::blockSize, 4096);
    hop.set(tervan::Hopping::PrepareParameters::hopSize, 441);
    hopping.prepare(hop, true);
    std::vector<std::unique_ptr<tervan::Fft>> ffts;
    for (int n : kFftSizes)
    {
        ffts.push_back(std::make_unique<tervan::Fft>(""));
        Parameters p;
        p.set(tervan::Fft::PrepareParameters::blockSize, n);
        p.set(tervan::Fft::PrepareParameters::analysisWindow, &tervan::WindowGenerator::hann);
        ffts.back()->prepare(p, true);
    }
    // The adapter's stream: 157 zeros, then the signal; the first four hops make no frame.
    std::vector<float> stream(157, 0.f);
    stream.insert(stream.end(), signal.begin(), signal.end());
    std::vector<float> expected;
    std::vector<std::vector<float>> logBands;  // per frame, all resolutions
    Vector<float> hopBuffer(441), frame(4096);
    for (size_t h = 0; (h + 1) * 441 <= stream.size(); ++h)
    {
        std::copy(stream.begin() + static_cast<long>(h * 441), stream.begin() + static_cast<long>((h + 1) * 441), hopBuffer.begin());
        hopping.process(hopBuffer, frame);
        if (h < 4)
            continue;
        const size_t t = h - 4;
        logBands.emplace_back();
        for (int r = 0; r < 3; ++r)
        {
            const int n = kFftSizes[r];
            Vector<float> excerpt(n);
            std::copy(frame.begin() + (2048 - n / 2), frame.begin() + (2048 + n / 2), excerpt.begin());
            ComplexVector spectrum(n / 2 + 1);
            ffts[static_cast<size_t>(r)]->process(excerpt, spectrum);
            Vector<float> magnitudes(n / 2 + 1);
            spectrum.calcAbs(magnitudes);
            std::vector<float> bands;
            for (const auto& band : table[static_cast<size_t>(r)])
            {
                float sum = 0.f;
                for (const auto& entry : band)
                    sum += entry.second * magnitudes[entry.first];
                bands.push_back(sum);
            }
            trvfRealAddC_I(bands.data(), 1.0f, kBands[r]);
            trvfRealLn_I(bands.data(), 1.0f, 1.0f, kBands[r]);
            trvfRealMulC_I(bands.data(), 0.4342945f, kBands[r]);
            logBands.back().insert(logBands.back().end(), bands.begin(), bands.end());
        }
        int offset = 0;
        for (int r = 0; r < 3; ++r)
        {
            const size_t d = static_cast<size_t>(kDiffDistances[r]);
            const float* now = logBands[t].data() + offset;
            expected.insert(expected.end(), now, now + kBands[r]);
            std::vector<float> diff(now, now + kBands[r]);
            if (t < d)
                std::fill(diff.begin(), diff.end(), 0.f);
            else
            {
                trvfRealSub_I(diff.data(), logBands[t - d].data() + offset, kBands[r]);
                trvfRealLThresh_I(diff.data(), 0.f, 0.f, kBands[r]);
            }
            expected.insert(expected.end(), diff.begin(), diff.end());
            offset += kBands[r];
        }
    }
    ASSERT_EQ(features.size(), expected.size());
    ASSERT_GT(expected.size(), 100u * kFeatures);
    for (size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(features[i], expected[i]) << "frame " << i / kFeatures << " feature " << i % kFeatures;
}

TEST(LunvexAlgorithm, DifferencesAreZeroUntilTheirDistanceAndNeverNegative)
{
    // Loud noise, then a quieter stretch: bands fall, so many differences would be negative.
    std::vector<float> signal = noise(44100 / 2, 0.5f, 3);
    for (size_t i = signal.size() / 2; i < signal.size(); ++i)
        signal[i] *= 0.05f;
    auto algorithm = preparedAlgorithm(44100.f, 512);
    feed(*algorithm, signal, 512);
    const std::vector<float> f = algorithm->getRawFeatureValues();
    const size_t frames = f.size() / kFeatures;
    ASSERT_GT(frames, 40u);
    bool bSawFall = false;
    for (size_t t = 0; t < frames; ++t)
    {
        int offset = 0;
        for (int r = 0; r < 3; ++r)
        {
            const int n = kBands[r];
            const size_t d = static_cast<size_t>(kDiffDistances[r]);
            for (int b = 0; b < n; ++b)
            {
                const float now = f[t * kFeatures + static_cast<size_t>(offset + b)];
                const float diff = f[t * kFeatures + static_cast<size_t>(offset + n + b)];
                EXPECT_GE(now, 0.f);
                if (t < d)
                {
                    EXPECT_EQ(diff, 0.f) << "frame " << t << " resolution " << r;
                    continue;
                }
                const float before = f[(t - d) * kFeatures + static_cast<size_t>(offset + b)];
                EXPECT_EQ(diff, std::max(0.f, now - before)) << "frame " << t << " resolution " << r;
                bSawFall = bSawFall || now < before;
            }
            offset += 2 * n;
        }
    }
    EXPECT_TRUE(bSawFall);
}

// The same audio in any block size gives the same frames, at the analysis rate and through the
// converter; n hops of the adapter's stream (157 zeros, then the signal) give n - 4 frames.
TEST(LunvexAlgorithm, FramesDoNotDependOnTheBlockSize)
{
    for (float rate : {44100.f, 48000.f})
    {
        const std::vector<float> signal = noise(static_cast<size_t>(rate * 0.3f), 0.4f, 5);
        std::vector<float> reference;
        for (size_t blockSize : {1024u, 441u, 1u})
        {
            auto algorithm = preparedAlgorithm(rate, 1024);
            feed(*algorithm, signal, blockSize);
            const std::vector<float> features = algorithm->getRawFeatureValues();
            if (reference.empty())
                reference = features;
            else
                EXPECT_EQ(features, reference) << rate << " Hz in blocks of " << blockSize;
        }
        EXPECT_FALSE(reference.empty());
    }
}

TEST(LunvexAlgorithm, HopsGiveFramesAfterTheFirstFour)
{
    struct Case
    {
        size_t samples;
        size_t frames;
    };
    // Hops = (157 + samples) / 441.
    const Case cases[] = {{0, 0}, {2047, 0}, {2048, 1}, {2048 + 440, 1}, {2048 + 441, 2}, {441 * 30 - 157, 26}};
    auto algorithm = preparedAlgorithm(44100.f, 4096);
    for (const Case& c : cases)
    {
        algorithm->reset();
        feed(*algorithm, noise(c.samples, 0.1f), 4096);
        EXPECT_EQ(algorithm->getCurrentNumFrames(), c.frames) << c.samples << " samples";
        EXPECT_EQ(algorithm->getRawFeatureValues().size(), c.frames * kFeatures);
    }
}

// A reset drops what the adapter held and starts with the leading zeros again.
TEST(LunvexAlgorithm, ResetInstanceMatchesAFreshOne)
{
    for (float rate : {44100.f, 22050.f})
    {
        auto used = preparedAlgorithm(rate, 1000);
        feed(*used, noise(12345, 0.7f, 9), 1000);
        used->computeBeatProbabilities();
        used->reset();
        EXPECT_FALSE(used->beatProbabilitiesComputed());
        EXPECT_EQ(used->getCurrentNumFrames(), 0u);

        const std::vector<float> signal = noise(static_cast<size_t>(rate / 3), 0.3f, 4);
        feed(*used, signal, 1000);
        auto fresh = preparedAlgorithm(rate, 1000);
        feed(*fresh, signal, 1000);
        EXPECT_EQ(used->getRawFeatureValues(), fresh->getRawFeatureValues()) << rate << " Hz";
    }
}

// Records the blocks the flush feeds through process.
class RecordingAlgorithm : public LunvexAlgorithm
{
public:
    RecordingAlgorithm() : LunvexAlgorithm("") {}
    bool bRecording = false;
    std::vector<int> blocks;

protected:
    void onProcess(const Vector<float>& input, NoInputOrOutput_t& output) override
    {
        if (bRecording)
            blocks.push_back(input.size());
        LunvexAlgorithm::onProcess(input, output);
    }
};

TEST(LunvexAlgorithm, FlushMovesTheLastSamplesThroughAFrameCentre)
{
    EXPECT_EQ(LunvexAlgorithm::numFlushSamples(44100.f, 0, 2048), 2048);
    EXPECT_EQ(LunvexAlgorithm::numFlushSamples(22050.f, 100, 2048), 1074);  // roundf(0.5 x 2148)

    struct Case
    {
        float rate;
        int maxBlockSize;
        size_t samples;  // leave (157 + resampled samples) mod 441 in the adapter
        std::vector<int> blocks;
    };
    const Case cases[] = {
        {44100.f, 4096, 441 * 10 - 157, {2048}},       // nothing buffered
        {44100.f, 1024, 336, {1024, 1024, 52}},        // 52 buffered: 2100 zeros
        {22050.f, 4096, 200, {1074}},                  // 384 resampled (the converter holds 8 back), 100 buffered
    };
    for (const Case& c : cases)
    {
        RecordingAlgorithm algorithm;
        Parameters parameters;
        parameters.set(LunvexAlgorithm::PrepareParameters::sampleRate, c.rate);
        parameters.set(LunvexAlgorithm::PrepareParameters::maxBlockSize, c.maxBlockSize);
        algorithm.prepare(parameters, true);
        feed(algorithm, noise(c.samples, 0.2f), static_cast<size_t>(c.maxBlockSize));
        algorithm.bRecording = true;
        algorithm.computeBeatProbabilities();
        EXPECT_EQ(algorithm.blocks, c.blocks) << c.rate << " Hz, " << c.samples << " samples";
    }
}

TEST(LunvexAlgorithm, NetworkGivesOneDistributionPerFrame)
{
    auto algorithm = preparedAlgorithm(44100.f, 1024);
    feed(*algorithm, noise(44100, 0.3f, 2), 1024);
    const size_t framesBefore = algorithm->getCurrentNumFrames();
    algorithm->computeBeatProbabilities();
    ASSERT_TRUE(algorithm->beatProbabilitiesComputed());
    const tervan::nn::Tensor p = algorithm->getBeatProbabilities();
    ASSERT_EQ(p.shape(), (tervan::nn::Shape{algorithm->getRawFeatureValues().size() / kFeatures, 3}));
    // 157 samples were left in the adapter: 2205 zeros make five more hops.
    EXPECT_EQ(p.shape()[0], framesBefore + 5);
    EXPECT_EQ(algorithm->getCurrentNumFrames(), p.shape()[0]);
    EXPECT_FLOAT_EQ(algorithm->getCurrentAudioLengthInS(), static_cast<float>(p.shape()[0]) * 0.010000001f);
    for (size_t t = 0; t < p.shape()[0]; ++t)
        ASSERT_NEAR(p.get(t, 0) + p.get(t, 1) + p.get(t, 2), 1.f, 1e-5f);

    // The same network on the same frames through the model's own predict.
    const tervan::nn::Model model = tervan::nn::readModelFromString(tervan::Lunvex_resources::FdeepModel, false);
    const std::vector<float> raw = algorithm->getRawFeatureValues();
    const tervan::nn::Tensor direct = model.predict({tervan::nn::Tensor(tervan::nn::Shape{raw.size() / kFeatures, 320}, raw)})[0];
    EXPECT_EQ(direct.values(), p.values());
}

// The frames fed into the network one by one give the probabilities, bit for bit, and so the
// beats that the network run on all kept frames at the end gives: fewer frames than one block of
// the network's projections, exactly two blocks, several blocks and a part, through the converter.
TEST(LunvexAlgorithm, StreamedFramesGiveTheProbabilitiesOfKeptOnes)
{
    struct Case
    {
        float rate;
        size_t samples;
        size_t frames;  // after the flush
    };
    const Case cases[] = {
        {44100.f, 44100 / 3, 35},
        {44100.f, 1024 * 441 - 157, 1024},  // the flush's zeros end on a hop
        {44100.f, 44100 * 13, 1301},
        {48000.f, 48000 * 7, 701},
    };
    for (const Case& c : cases)
    {
        std::vector<float> signal = noise(c.samples, 0.3f, 12);
        // Clicks every 0.5 s, so that the decoder finds beats.
        for (size_t i = 0; i < signal.size(); i += static_cast<size_t>(c.rate / 2))
            for (size_t j = i; j < std::min(signal.size(), i + 64); ++j)
                signal[j] += 0.8f;
        auto kept = preparedAlgorithm(c.rate, 1024, Frames::kKept);
        auto streamed = preparedAlgorithm(c.rate, 1024, Frames::kStreamed);
        feed(*kept, signal, 1024);
        feed(*streamed, signal, 1024);
        EXPECT_EQ(streamed->getCurrentNumFrames(), kept->getCurrentNumFrames());
        EXPECT_TRUE(kept->featureFramesKept());
        EXPECT_FALSE(streamed->featureFramesKept());
        kept->computeBeatProbabilities();
        streamed->computeBeatProbabilities();
        const tervan::nn::Tensor expected = kept->getBeatProbabilities();
        ASSERT_EQ(expected.shape()[0], c.frames) << c.rate << " Hz, " << c.samples << " samples";
        EXPECT_EQ(streamed->getBeatProbabilities().shape(), expected.shape());
        EXPECT_EQ(streamed->getBeatProbabilities().values(), expected.values()) << c.rate << " Hz, " << c.samples << " samples";
        const LunvexAlgorithm::DownbeatsAndBeats beats = kept->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS);
        EXPECT_EQ(streamed->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS), beats);
    }
}

// Frames that went into the network are used up: no copy of them, no second prediction, no more
// blocks until a reset; asking before the first block keeps them, and so does a diagnostic folder.
TEST(LunvexAlgorithm, StreamedFramesAreUsedUp)
{
    const std::vector<float> signal = noise(44100, 0.3f, 13);
    auto algorithm = preparedAlgorithm(44100.f, 1024, Frames::kStreamed);
    feed(*algorithm, signal, 1024);
    EXPECT_THROW(algorithm->getRawFeatureValues(), std::logic_error);
    algorithm->computeBeatProbabilities();
    const tervan::nn::Tensor first = algorithm->getBeatProbabilities();
    algorithm->computeBeatProbabilities();
    EXPECT_EQ(algorithm->getBeatProbabilities().values(), first.values());
    EXPECT_EQ(algorithm->getCurrentNumFrames(), first.shape()[0]);
    NoInputOrOutput_t none;
    Vector<float> block(441);
    EXPECT_THROW(algorithm->process(block, none), tervan::AlgorithmExceptions::CannotProcess);

    algorithm->reset();
    feed(*algorithm, signal, 1024);
    algorithm->computeBeatProbabilities();
    EXPECT_EQ(algorithm->getBeatProbabilities().values(), first.values());

    // Asked for between two analyses, kept from the next one on.
    algorithm->reset();
    algorithm->setKeepFeatureFrames(true);
    feed(*algorithm, signal, 1024);
    EXPECT_TRUE(algorithm->featureFramesKept());
    EXPECT_EQ(algorithm->getRawFeatureValues().size(), algorithm->getCurrentNumFrames() * kFeatures);

    auto dumping = preparedAlgorithm(44100.f, 1024, Frames::kStreamed);
    dumping->setDiagnosticFolder(::testing::TempDir());
    feed(*dumping, signal, 1024);
    EXPECT_TRUE(dumping->featureFramesKept());
}

TEST(LunvexAlgorithm, EmbeddedNetworkHasTheBeatStructureAndPassesItsTest)
{
    const tervan::nn::Model model = tervan::nn::readModelFromString(tervan::Lunvex_resources::FdeepModel, true, {}, 1e-4f);
    EXPECT_EQ(model.layerNames(),
              (std::vector<std::string>{"input_1", "bidirectional", "bidirectional_1", "bidirectional_2", "time_distributed"}));
    EXPECT_EQ(model.inputShape(), (tervan::nn::ShapePattern{std::nullopt, 320}));
    EXPECT_EQ(model.outputShape(), (tervan::nn::ShapePattern{std::nullopt, 3}));
    EXPECT_EQ(std::string(tervan::Lunvex_resources::FdeepModel).size(), tervan::Lunvex_resources::FdeepModel_size);
    EXPECT_EQ(std::string(tervan::Lunvex_resources::FilterBanks).size(), tervan::Lunvex_resources::FilterBanks_size);
}

TEST(LunvexAlgorithm, FrameCountAndLengthFollowTheState)
{
    auto algorithm = preparedAlgorithm(44100.f, 1024);
    EXPECT_EQ(algorithm->getCurrentNumFrames(), 0u);
    EXPECT_EQ(algorithm->getCurrentAudioLengthInS(), 0.f);
    feed(*algorithm, noise(441 * 20, 0.1f), 1024);
    EXPECT_EQ(algorithm->getCurrentNumFrames(), 16u);  // (157 + 8820) / 441 - 4
    algorithm->setBeatProbabilities(lunvextest::peakActivations(300, 50, 4));
    EXPECT_EQ(algorithm->getCurrentNumFrames(), 300u);
    EXPECT_FLOAT_EQ(algorithm->getCurrentAudioLengthInS(), 3.0000002f);
    // A reset forgets the probabilities' state but keeps the tensor.
    algorithm->reset();
    EXPECT_EQ(algorithm->getCurrentNumFrames(), 0u);
    EXPECT_FLOAT_EQ(algorithm->getCurrentAudioLengthInS(), 3.0000002f);
    EXPECT_THROW(algorithm->setBeatProbabilities(tervan::nn::Tensor(tervan::nn::Shape{10, 2})), std::invalid_argument);
}

TEST(LunvexAlgorithm, RawFeaturesSetTheFrameCounterAndReachTheNetwork)
{
    auto algorithm = preparedAlgorithm(44100.f, 1024);
    const std::vector<float> raw = noise(7 * kFeatures, 1.f, 8);
    algorithm->setRawFeatureValues(raw);
    EXPECT_EQ(algorithm->getCurrentNumFrames(), 7u);
    EXPECT_EQ(algorithm->getRawFeatureValues(), raw);
    // Frames computed after them take their differences from them.
    feed(*algorithm, noise(441, 0.2f), 441);
    const std::vector<float> after = algorithm->getRawFeatureValues();
    ASSERT_EQ(after.size(), 8u * kFeatures);
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), after.begin()));
    for (int b = 0; b < 22; ++b)
        EXPECT_EQ(after[7 * kFeatures + 22 + b], std::max(0.f, after[7 * kFeatures + b] - raw[6 * kFeatures + b]));
}

// Network output that is not a distribution per frame (here from features that are not numbers)
// is not taken as beat probabilities: nothing is left to decode or export.
TEST(LunvexAlgorithm, NetworkOutputThatIsNoDistributionIsRefused)
{
    auto algorithm = preparedAlgorithm(44100.f, 1024);
    std::vector<float> raw = noise(30 * kFeatures, 1.f, 8);
    raw[5 * kFeatures + 3] = std::numeric_limits<float>::quiet_NaN();
    algorithm->setRawFeatureValues(raw);
    EXPECT_THROW(algorithm->computeBeatProbabilities(), std::runtime_error);
    EXPECT_FALSE(algorithm->beatProbabilitiesComputed());
}

TEST(LunvexAlgorithm, ProcessParametersOfTheRightTypeOnly)
{
    auto algorithm = preparedAlgorithm(44100.f, 1024);
    EXPECT_EQ(algorithm->getMinTempoInBPM(), 60.f);
    EXPECT_EQ(algorithm->getMaxTempoInBPM(), 240.f);
    EXPECT_EQ(algorithm->getMeters(), (std::vector<int>{3, 4}));

    Parameters wrong;
    wrong.set("minTempoInBPM", 80.0);  // a double
    EXPECT_FALSE(static_cast<bool>(algorithm->setProcessParameters(wrong)));
    Parameters wrongMeters;
    wrongMeters.set("meters", std::vector<float>{4.f});
    EXPECT_FALSE(static_cast<bool>(algorithm->setProcessParameters(wrongMeters)));
    EXPECT_EQ(algorithm->getMinTempoInBPM(), 60.f);
    EXPECT_EQ(algorithm->getMeters(), (std::vector<int>{3, 4}));

    Parameters right;
    right.set("minTempoInBPM", 80.f);
    right.set("maxTempoInBPM", 100.f);
    right.set("meters", std::vector<int>{3});
    EXPECT_TRUE(static_cast<bool>(algorithm->setProcessParameters(right)));
    EXPECT_EQ(algorithm->getMinTempoInBPM(), 80.f);
    EXPECT_EQ(algorithm->getMaxTempoInBPM(), 100.f);
    EXPECT_EQ(algorithm->getMeters(), (std::vector<int>{3}));
}

// Activations with a beat every 60 frames (100 BPM, a tempo of the grid), every fourth a
// downbeat: the aux output decodes them; new parameters take effect at the next request.
TEST(LunvexAlgorithm, AuxOutputDecodesBeatsAndDownbeats)
{
    auto algorithm = preparedAlgorithm(44100.f, 1024);
    algorithm->setBeatProbabilities(lunvextest::peakActivations(1200, 60, 4, 10));
    const LunvexAlgorithm::DownbeatsAndBeats first = algorithm->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS);
    const std::vector<int> beatFrames = lunvextest::framesOf(first.second);
    ASSERT_GE(beatFrames.size(), 18u);
    for (size_t i = 0; i < beatFrames.size(); ++i)
        EXPECT_EQ(beatFrames[i] % 60, 10) << "beat " << i;
    for (int frame : lunvextest::framesOf(first.first))
        EXPECT_EQ(frame % 240, 10);
    // Asking again without changes decodes again to the same lists.
    EXPECT_EQ(algorithm->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS), first);

    // Only three beats per bar allowed now: downbeats every third beat.
    Parameters threeFour;
    threeFour.set("meters", std::vector<int>{3});
    ASSERT_TRUE(static_cast<bool>(algorithm->setProcessParameters(threeFour)));
    const std::vector<int> downbeats =
        lunvextest::framesOf(algorithm->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS).first);
    ASSERT_GE(downbeats.size(), 2u);
    for (size_t i = 1; i < downbeats.size(); ++i)
        EXPECT_EQ(downbeats[i] - downbeats[i - 1], 180);

    // A known downbeat moves the bars onto it.
    algorithm->setKnownDownbeats({tervan::Lunvex::KnownDownbeat{3.1f, 100.f, 3, 5.f}});
    EXPECT_TRUE(algorithm->currentlyHavingKnownDownbeats());
    const std::vector<int> constrained =
        lunvextest::framesOf(algorithm->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS).first);
    EXPECT_NE(std::find(constrained.begin(), constrained.end(), 310), constrained.end());
    algorithm->clearKnownDownbeats();
    EXPECT_FALSE(algorithm->currentlyHavingKnownDownbeats());
}

// Music from 3 s to 9 s (a beat every 0.6 s) with silence around it: the bar pointer beats on
// through the silence, but beats before the music and more than two and a half beats after it
// (where a last chord may still ring) are not reported, unless a known downbeat lies there; with
// no beat heard at all there are no beats.
TEST(LunvexAlgorithm, BeatsStayWithTheMusic)
{
    const std::vector<float> silence{0.01f, 0.01f, 0.98f};
    std::vector<std::vector<float>> rows(1500, silence);
    const tervan::nn::Tensor music = lunvextest::peakActivations(602, 60, 4);
    for (size_t t = 0; t < 602; ++t)
        rows[300 + t] = {music.data()[3 * t], music.data()[3 * t + 1], music.data()[3 * t + 2]};
    auto algorithm = preparedAlgorithm(44100.f, 1024);
    algorithm->setBeatProbabilities(lunvextest::outputOf(rows));

    const LunvexAlgorithm::DownbeatsAndBeats heard = algorithm->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS);
    const std::vector<int> beats = lunvextest::framesOf(heard.second);
    ASSERT_FALSE(beats.empty());
    EXPECT_GE(beats.front(), 300 - 30);  // at most half a beat before the first heard one
    std::vector<int> inside, expected;
    for (int t = 300; t <= 900; t += 60)
        expected.push_back(t);
    for (int frame : beats)
        if (frame >= 300 && frame <= 900)
            inside.push_back(frame);
    EXPECT_EQ(inside, expected);
    EXPECT_GE(beats.back(), 900 + 2 * 60);  // the beats of a held last chord
    EXPECT_LE(beats.back(), 900 + 150);
    ASSERT_FALSE(heard.first.empty());
    EXPECT_LE(lunvextest::framesOf(heard.first).back(), 900 + 150);
    EXPECT_EQ(lunvextest::framesOf(heard.first).front(), 300);

    // A known downbeat in the leading silence stays, with the beats between it and the music.
    algorithm->setKnownDownbeats({tervan::Lunvex::KnownDownbeat{0.6f, 100.f, 4, 5.f}});
    const LunvexAlgorithm::DownbeatsAndBeats known = algorithm->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS);
    const std::vector<int> knownBeats = lunvextest::framesOf(known.second);
    ASSERT_FALSE(knownBeats.empty());
    EXPECT_EQ(lunvextest::framesOf(known.first).front(), 60);
    EXPECT_GE(knownBeats.front(), 30);
    EXPECT_LE(knownBeats.front(), 60);
    algorithm->clearKnownDownbeats();

    // So does one in the trailing silence.
    algorithm->setKnownDownbeats({tervan::Lunvex::KnownDownbeat{13.2f, 100.f, 4, 5.f}});
    const std::vector<int> knownLate =
        lunvextest::framesOf(algorithm->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS).first);
    ASSERT_FALSE(knownLate.empty());
    EXPECT_EQ(knownLate.back(), 1320);
    algorithm->clearKnownDownbeats();

    // Silence throughout: the bar pointer beats on, but nothing of it is reported.
    algorithm->setBeatProbabilities(lunvextest::outputOf(std::vector<std::vector<float>>(1500, silence)));
    const LunvexAlgorithm::DownbeatsAndBeats nothing = algorithm->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS);
    EXPECT_TRUE(nothing.second.empty());
    EXPECT_TRUE(nothing.first.empty());
}

TEST(LunvexAlgorithm, AuxOutputNeedsAudioOrProbabilities)
{
    auto algorithm = preparedAlgorithm(44100.f, 1024);
    EXPECT_THROW(algorithm->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS),
                 tervan::AlgorithmExceptions::CannotComputeAuxOutput);
    LunvexAlgorithm unprepared("");
    NoInputOrOutput_t none;
    Vector<float> block(16);
    EXPECT_THROW(unprepared.process(block, none), tervan::AlgorithmExceptions::CannotProcess);
    Parameters missing;
    missing.set(LunvexAlgorithm::PrepareParameters::sampleRate, 44100.f);
    EXPECT_THROW(unprepared.prepare(missing, true), tervan::AlgorithmExceptions::CannotPrepare);
}
} // namespace

namespace
{
// The diagnostic dump writes nothing unless a folder is given; with one, every decoding leaves
// its features, probabilities, beats, downbeats and state path there.
TEST(LunvexAlgorithm, DiagnosticDumpOnlyIntoAGivenFolder)
{
    auto algorithm = preparedAlgorithm(44100.f, 1024);
    feed(*algorithm, noise(4410, 0.2f), 1024);
    algorithm->computeBeatProbabilities();
    EXPECT_FALSE(algorithm->saveIntermediateAndFinalResultsToFiles());

    // A folder of this process's own: the Release and sanitizer runs go side by side.
    const std::string folder = ::testing::TempDir() + "lunvex_dump_" + std::to_string(getpid());
    ASSERT_EQ(mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST, true);
    algorithm->setDiagnosticFolder(folder);
    testing::internal::CaptureStdout();
    const LunvexAlgorithm::DownbeatsAndBeats result = algorithm->computeAuxOutput(LunvexAlgorithm::AuxOutputs::downbeatsAndBeatsInS);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("Written intermediate results to '" + folder), std::string::npos) << said;
    const auto lines = [&folder](const char* name) {
        std::ifstream in(folder + "/" + name);
        EXPECT_TRUE(in.good()) << name;
        size_t n = 0;
        for (std::string line; std::getline(in, line);)
            ++n;
        std::remove((folder + "/" + name).c_str());
        return n;
    };
    const size_t frames = algorithm->getCurrentNumFrames();
    EXPECT_EQ(lines("feature_cpp.txt"), frames + 1);  // the shape line, then one per frame
    EXPECT_EQ(lines("prediction_cpp.txt"), frames + 1);
    EXPECT_EQ(lines("beats_cpp.txt"), result.second.size());
    EXPECT_EQ(lines("downbeats_cpp.txt"), result.first.size());
    EXPECT_EQ(lines("statesequence_cpp.txt"), frames);
    rmdir(folder.c_str());
}
} // namespace
