// The embedded filter-bank table against its rules, recomputed here: for FFT lengths 1024, 2048
// and 4096 at 44 100 Hz, 3, 6 and 12 bands per octave between 30 Hz and 17 kHz around 440 Hz,
// centres on their nearest bins, triangles over consecutive centres, each normalised to sum 1.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "LunvexFilterBank.h"
#include "LunvexResources.h"

namespace
{
typedef std::map<int, double> Band;

std::vector<Band> bandsByRule(int fftLength, int bandsPerOctave)
{
    const int numBins = fftLength / 2;
    const auto binFrequency = [&](int k) { return k * 44100.0 / fftLength; };
    std::vector<int> bins;
    const int first = static_cast<int>(std::floor(bandsPerOctave * std::log2(30.0 / 440.0)));
    const int last = static_cast<int>(std::ceil(bandsPerOctave * std::log2(17000.0 / 440.0)));
    for (int i = first; i < last; ++i)
    {
        const double f = 440.0 * std::pow(2.0, static_cast<double>(i) / bandsPerOctave);
        if (f < 30.0 || f > 17000.0)
            continue;
        int k = 0;
        while (k < numBins && binFrequency(k) < f)
            ++k;
        k = std::min(std::max(k, 1), numBins - 1);
        if (f - binFrequency(k - 1) < binFrequency(k) - f)
            --k;
        if (bins.empty() || bins.back() != k)
            bins.push_back(k);
    }
    bins.insert(bins.begin(), bins.front() - 1);
    std::vector<Band> bands;
    for (size_t i = 0; i + 2 < bins.size(); ++i)
    {
        const int start = bins[i], centre = bins[i + 1], stop = bins[i + 2];
        Band band;
        double sum = 0.0;
        for (int k = start; k < stop; ++k)
        {
            const double w = k < centre ? static_cast<double>(k - start) / (centre - start)
                                        : 1.0 - static_cast<double>(k - centre) / (stop - centre);
            band[k] = w;
            sum += w;
        }
        for (auto& entry : band)
            entry.second /= sum;
        band.erase(start);
        bands.push_back(band);
    }
    return bands;
}

TEST(FilterBankTable, FollowsItsRulesToTheFloat)
{
    const nlohmann::json table = nlohmann::json::parse(tervan::Lunvex_resources::FilterBanks);
    struct Resolution
    {
        int fftLength, bandsPerOctave;
        size_t bands, weights;
    };
    const Resolution resolutions[] = {{1024, 3, 22, 563}, {2048, 6, 46, 1341}, {4096, 12, 92, 2926}};
    ASSERT_EQ(table.size(), 3u);
    for (size_t r = 0; r < 3; ++r)
    {
        const Resolution& res = resolutions[r];
        const nlohmann::json& bank = table.at(std::to_string(r));
        const std::vector<Band> expected = bandsByRule(res.fftLength, res.bandsPerOctave);
        ASSERT_EQ(bank.size(), res.bands);
        ASSERT_EQ(expected.size(), res.bands);
        size_t weights = 0;
        for (size_t b = 0; b < res.bands; ++b)
        {
            const nlohmann::json& band = bank.at(std::to_string(b));
            ASSERT_EQ(band.size(), expected[b].size()) << "resolution " << r << " band " << b;
            double sum = 0.0;
            for (const auto& entry : band.items())
            {
                const int bin = std::stoi(entry.key());
                const float w = entry.value().get<float>();
                ASSERT_EQ(expected[b].count(bin), 1u) << "resolution " << r << " band " << b << " bin " << bin;
                // Rounded once from double to float.
                EXPECT_EQ(w, static_cast<float>(expected[b].at(bin))) << "resolution " << r << " band " << b << " bin " << bin;
                EXPECT_GT(w, 0.f);
                sum += w;
            }
            EXPECT_NEAR(sum, 1.0, 1e-6) << "resolution " << r << " band " << b;
            weights += band.size();
        }
        EXPECT_EQ(weights, res.weights) << "resolution " << r;
    }
}

// The bands in vector lanes give each band exactly its sparse dot product, summed in ascending bin
// order, with either kernel: the embedded banks, and a bank of odd groups with an empty band, a
// band of one bin and bands far longer than their neighbours.
TEST(FilterBankLanes, EqualTheSparseDotProducts)
{
    const nlohmann::json table = nlohmann::json::parse(tervan::Lunvex_resources::FilterBanks);
    std::vector<std::vector<Eigen::SparseVector<float>>> banks;
    for (size_t r = 0; r < 3; ++r)
    {
        const nlohmann::json& bank = table.at(std::to_string(r));
        banks.emplace_back(bank.size());
        for (size_t b = 0; b < bank.size(); ++b)
        {
            banks.back()[b].resize(2049);
            for (const auto& entry : bank.at(std::to_string(b)).items())
                banks.back()[b].coeffRef(std::stoi(entry.key())) = entry.value().get<float>();
        }
    }
    std::mt19937 random(4);
    std::uniform_real_distribution<float> uniform(0.f, 100.f);
    banks.emplace_back(17);
    for (size_t b = 0; b < 17; ++b)
    {
        Eigen::SparseVector<float>& band = banks.back()[b];
        band.resize(600);
        const int length = b == 3 ? 0 : b == 4 ? 1 : b % 5 == 0 ? 170 : static_cast<int>(b) + 2;
        for (int j = 0; j < length; ++j)
            band.coeffRef(static_cast<int>(20 * b) + j) = uniform(random) / 1000.f;
    }

    for (const auto& bands : banks)
    {
        const tervan::LunvexFilterBank bank(bands.data(), static_cast<int>(bands.size()));
        std::vector<float> magnitudes(static_cast<size_t>(bank.reach()));
        for (float& m : magnitudes)
            m = uniform(random);
        std::vector<float> expected;
        for (const auto& band : bands)
        {
            float sum = 0.f;
            for (Eigen::SparseVector<float>::InnerIterator it(band); it; ++it)
                sum += it.value() * magnitudes[static_cast<size_t>(it.index())];
            expected.push_back(sum);
        }
        std::vector<tervan::LunvexFilterBank::Lanes> kernels{tervan::LunvexFilterBank::Lanes::kFour};
        if (tervan::LunvexFilterBank::hasEightLanes())
            kernels.push_back(tervan::LunvexFilterBank::Lanes::kEight);
        for (tervan::LunvexFilterBank::Lanes lanes : kernels)
        {
            std::vector<float> sums(bands.size(), -1.f);
            bank.apply(magnitudes.data(), sums.data(), lanes);
            EXPECT_EQ(sums, expected) << bands.size() << " bands, lanes of " << (lanes == tervan::LunvexFilterBank::Lanes::kEight ? 8 : 4);
        }
    }
}
} // namespace
