// The embedded filter-bank table against its rules, recomputed here: for FFT lengths 1024, 2048
// and 4096 at 44 100 Hz, 3, 6 and 12 bands per octave between 30 Hz and 17 kHz around 440 Hz,
// centres on their nearest bins, triangles over consecutive centres, each normalised to sum 1.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "FilterBankTable.h"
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

namespace
{
uint32_t bitsOf(float x)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

// The table as the JSON parser reads it: (bin, weight) pairs ascending by bin.
tervan::FilterBankTable tableByJson(const std::string& text)
{
    tervan::FilterBankTable table;
    const nlohmann::json json = nlohmann::json::parse(text);
    for (size_t r = 0; json.contains(std::to_string(r)); ++r)
    {
        table.emplace_back();
        const nlohmann::json& bank = json.at(std::to_string(r));
        for (size_t b = 0; bank.contains(std::to_string(b)); ++b)
        {
            std::map<int, float> sorted;
            for (const auto& entry : bank.at(std::to_string(b)).items())
                sorted[std::stoi(entry.key())] = entry.value().get<float>();
            table.back().emplace_back(sorted.begin(), sorted.end());
        }
    }
    return table;
}

void expectSameBits(const tervan::FilterBankTable& a, const tervan::FilterBankTable& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t r = 0; r < a.size(); ++r)
    {
        ASSERT_EQ(a[r].size(), b[r].size()) << r;
        for (size_t k = 0; k < a[r].size(); ++k)
        {
            ASSERT_EQ(a[r][k].size(), b[r][k].size()) << r << " " << k;
            for (size_t i = 0; i < a[r][k].size(); ++i)
            {
                ASSERT_EQ(a[r][k][i].first, b[r][k][i].first) << r << " " << k;
                ASSERT_EQ(bitsOf(a[r][k][i].second), bitsOf(b[r][k][i].second)) << r << " " << k << " " << i;
            }
        }
    }
}
} // namespace

// The direct reader of the table's layout against the JSON parser: the embedded table and texts
// with the number forms and spacing JSON allows give the same bins and weights, bit for bit;
// texts off the layout are refused (and left to the JSON parser).
TEST(FilterBankTable, DirectReaderGivesTheJsonParsersWeights)
{
    const std::string embedded(tervan::Lunvex_resources::FilterBanks);
    tervan::FilterBankTable fast;
    ASSERT_TRUE(tervan::readFilterBankTable(embedded, fast));
    expectSameBits(fast, tableByJson(embedded));

    const std::vector<std::string> accepted = {
        "{}",
        "{\"0\":{}}",
        " { \"0\" : { \"0\" : { } , \"1\" :{\"3\":-0,\"7\": 0.1 ,\"12\":-0.0}} } \n",
        "{\"0\":{\"0\":{\"1\":1e-3,\"2\":2.5E+2,\"3\":-7,\"4\":0.333333343,\"5\":1.00000001}},"
        "\"1\":{\"0\":{\"0\":3.4028235e38,\"9\":1.17549435e-38,\"10\":123456789012345678,\"11\":0.1e1}}}",
    };
    for (const std::string& text : accepted)
    {
        SCOPED_TRACE(text);
        ASSERT_TRUE(tervan::readFilterBankTable(text, fast));
        expectSameBits(fast, tableByJson(text));
    }

    const std::vector<std::string> refused = {
        "",
        "{\"1\":{}}",                                // does not count from 0
        "{\"0\":{\"0\":{\"3\":1,\"2\":1}}}",         // bins not ascending
        "{\"0\":{\"0\":{\"3\":1,\"3\":2}}}",         // a bin twice
        "{\"0\":{\"0\":{\"03\":1}}}",               // leading zero in a key
        "{\"0\":{\"0\":{\"3\":01}}}",               // leading zero in a number
        "{\"0\":{\"0\":{\"3\":1.}}}",               // no digit after the point
        "{\"0\":{\"0\":{\"3\":.5}}}",
        "{\"0\":{\"0\":{\"3\":1e400}}}",            // beyond a double
        "{\"0\":{\"0\":{\"3\":1234567890123456789}}}",  // left to the JSON parser's integers
        "{\"0\":{\"0\":{\"\\u0033\":1}}}",          // an escape
        "{\"0\":{\"0\":{\"3\":1,}}}",               // a trailing comma
        "{\"0\":{\"0\":{\"3\":1}}} x",              // text after the table
        "{\"0\":{\"0\":{\"3\":1}}",                 // not closed
    };
    for (const std::string& text : refused)
        EXPECT_FALSE(tervan::readFilterBankTable(text, fast)) << text;
}
