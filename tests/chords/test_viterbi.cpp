#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "CTimeSeries.h"
#include "Viterbi.h"
#include "trvVector.h"

namespace
{
typedef std::vector<std::vector<float>> Matrix;

// The observation of frame t is its emission row: the callback reads it back from the buffer.
class RowEmission : public Viterbi::Obs2Emission
{
public:
    float getProbability(int iState, int, const Vector<float>& observation) override { return observation[iState]; }
};

class ConstantTransition : public Viterbi::StateTransition
{
public:
    explicit ConstantTransition(float fValue) : m_fValue(fValue) {}
    float getProbability(int, int, int) override { return m_fValue; }

private:
    float m_fValue;
};

// trans[t][i][j]: a different matrix for every frame.
class TableTransition : public Viterbi::StateTransition
{
public:
    explicit TableTransition(std::vector<Matrix> table) : m_Table(std::move(table)) {}
    float getProbability(int i, int j, int t) override
    {
        m_Calls.emplace_back(t, j, i);
        return m_Table[static_cast<size_t>(t)][static_cast<size_t>(i)][static_cast<size_t>(j)];
    }
    std::vector<std::tuple<int, int, int>> m_Calls;  // (frame, to, from) in call order

private:
    std::vector<Matrix> m_Table;
};

void fillSeries(CTimeSeries<float>& series, const Matrix& rows, int iNumOfColumns)
{
    series.initialize(static_cast<int>(rows.size()) + 1, iNumOfColumns, 1);
    for (size_t t = 0; t < rows.size(); ++t)
        series.appendFrame(rows[t].data(), 0.05f * static_cast<float>(t));
}

std::vector<int> decode(Viterbi& viterbi, const Matrix& emissions, Viterbi::StateTransition& transition, int iNumOfColumns)
{
    CTimeSeries<float> series;
    fillSeries(series, emissions, iNumOfColumns);
    RowEmission emission;
    EXPECT_TRUE(viterbi.process(series, emission, transition));
    Vector<int> path;
    EXPECT_TRUE(viterbi.getPath(path));
    return std::vector<int>(path.begin(), path.end());
}

void expectFiniteStateProbabilities(const Viterbi& viterbi)
{
    const int n = viterbi.getNumStates();
    const int T = viterbi.getObsSeqLenth();
    std::vector<float> storage(static_cast<size_t>(n) * static_cast<size_t>(T) + 1, -1.f);
    std::vector<float*> rows(static_cast<size_t>(T) + 1);
    for (int t = 0; t < T; ++t)
        rows[static_cast<size_t>(t)] = storage.data() + static_cast<size_t>(t) * static_cast<size_t>(n);
    viterbi.getStateProbabilities(rows.data());
    for (int k = 0; k < n * T; ++k)
        EXPECT_TRUE(std::isfinite(storage[static_cast<size_t>(k)])) << "value " << k;
}

bool sameRuns(const std::vector<Viterbi::StateSequenceElement>& runs, const std::vector<std::vector<int>>& expected)
{
    if (runs.size() != expected.size())
        return false;
    for (size_t k = 0; k < runs.size(); ++k)
        if (runs[k].iStartFrame != expected[k][0] || runs[k].iLengthInFrames != expected[k][1] || runs[k].iState != expected[k][2])
            return false;
    return true;
}
} // namespace

TEST(Viterbi, TwoStateExample)
{
    Viterbi viterbi(2, 3, 2, true);
    ConstantTransition transition(0.5f);
    EXPECT_EQ(decode(viterbi, {{0.9f, 0.1f}, {0.1f, 0.9f}, {0.9f, 0.1f}}, transition, 2), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(sameRuns(viterbi.getStateSequence(), {{0, 1, 0}, {1, 1, 1}, {2, 1, 0}}));
    EXPECT_FLOAT_EQ(viterbi.getAverageEmissionProbability({1, 1, 1}), 0.9f);
    expectFiniteStateProbabilities(viterbi);
}

TEST(Viterbi, NothingToReadBeforeProcess)
{
    Viterbi viterbi(2, 3, 2, true);
    Vector<int> path(5);
    EXPECT_FALSE(viterbi.getPath(path));
    EXPECT_EQ(path.size(), 5);
    EXPECT_TRUE(viterbi.getStateSequence().empty());
    EXPECT_EQ(viterbi.getAverageEmissionProbability({0, 3, 1}), 0.f);
    EXPECT_EQ(viterbi.getNumStates(), 2);
    EXPECT_EQ(viterbi.getObsSeqLenth(), 3);
}

// Oracle: the decoded path must reach the largest product over every path, for frame-dependent
// transitions and random start probabilities, with and without per-frame normalisation.
class ViterbiOracle : public ::testing::TestWithParam<std::tuple<int, int, bool>>
{
};

TEST_P(ViterbiOracle, PathIsTheMostLikelyOfAllPaths)
{
    const int n = std::get<0>(GetParam());
    const int T = std::get<1>(GetParam());
    const bool bNormalise = std::get<2>(GetParam());
    std::mt19937 rng(static_cast<unsigned>(1000 * n + 10 * T + bNormalise));
    std::uniform_real_distribution<float> uniform(0.01f, 1.f);

    for (int trial = 0; trial < 20; ++trial)
    {
        Matrix emissions(static_cast<size_t>(T), std::vector<float>(static_cast<size_t>(n)));
        for (auto& row : emissions)
            for (auto& v : row)
                v = uniform(rng);
        std::vector<Matrix> table(static_cast<size_t>(T), Matrix(static_cast<size_t>(n), std::vector<float>(static_cast<size_t>(n))));
        for (auto& m : table)
            for (auto& row : m)
                for (auto& v : row)
                    v = uniform(rng);
        Vector<float> start(n);
        for (int i = 0; i < n; ++i)
            start[i] = uniform(rng);

        auto pathProbability = [&](const std::vector<int>& p) {
            double d = start[p[0]] * static_cast<double>(emissions[0][static_cast<size_t>(p[0])]);
            for (int t = 1; t < T; ++t)
                d *= static_cast<double>(table[static_cast<size_t>(t)][static_cast<size_t>(p[static_cast<size_t>(t - 1)])][static_cast<size_t>(p[static_cast<size_t>(t)])]) *
                     emissions[static_cast<size_t>(t)][static_cast<size_t>(p[static_cast<size_t>(t)])];
            return d;
        };

        double dBest = 0.0;
        std::vector<int> candidate(static_cast<size_t>(T), 0);
        for (;;)
        {
            dBest = std::max(dBest, pathProbability(candidate));
            int t = 0;
            while (t < T && ++candidate[static_cast<size_t>(t)] == n)
                candidate[static_cast<size_t>(t++)] = 0;
            if (t == T)
                break;
        }

        Viterbi viterbi(n, T, n, bNormalise);
        ASSERT_TRUE(viterbi.setStartProbabilities(start));
        TableTransition transition(table);
        const std::vector<int> path = decode(viterbi, emissions, transition, n);
        ASSERT_EQ(static_cast<int>(path.size()), T);
        EXPECT_NEAR(pathProbability(path) / dBest, 1.0, 1e-4) << "trial " << trial;
    }
}

INSTANTIATE_TEST_SUITE_P(SmallModels, ViterbiOracle,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4), ::testing::Values(1, 2, 5), ::testing::Bool()));

TEST(Viterbi, TransitionsAreAskedFrameByFrameToStateOuterFromStateInner)
{
    const int n = 3;
    const int T = 4;
    Viterbi viterbi(n, T, n, true);
    TableTransition transition(std::vector<Matrix>(T, Matrix(n, std::vector<float>(n, 0.3f))));
    decode(viterbi, Matrix(T, std::vector<float>(n, 0.5f)), transition, n);

    std::vector<std::tuple<int, int, int>> expected;
    for (int t = 1; t < T; ++t)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                expected.emplace_back(t, j, i);
    EXPECT_EQ(transition.m_Calls, expected);
}

TEST(Viterbi, ZeroFramesGiveAnEmptyPath)
{
    Viterbi viterbi(3, 0, 3, true);
    ConstantTransition transition(0.5f);
    EXPECT_TRUE(decode(viterbi, {}, transition, 3).empty());
    EXPECT_TRUE(viterbi.getStateSequence().empty());

    // Frames prepared but none in the series.
    Viterbi longer(3, 10, 3, true);
    EXPECT_TRUE(decode(longer, {}, transition, 3).empty());
    EXPECT_EQ(longer.getObsSeqLenth(), 0);
    EXPECT_THROW(longer.getAverageEmissionProbability({0, 1, 0}), std::invalid_argument);
}

TEST(Viterbi, NoStatesGiveAnEmptyPath)
{
    Viterbi viterbi(0, 3, 2, true);
    ConstantTransition transition(0.5f);
    EXPECT_TRUE(decode(viterbi, {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}}, transition, 2).empty());
    EXPECT_TRUE(viterbi.getStateSequence().empty());
}

TEST(Viterbi, OneStateIsOneRun)
{
    Viterbi viterbi(1, 4, 1, true);
    ConstantTransition transition(1.f);
    EXPECT_EQ(decode(viterbi, {{0.2f}, {0.f}, {0.7f}, {0.4f}}, transition, 1), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(sameRuns(viterbi.getStateSequence(), {{0, 4, 0}}));
    expectFiniteStateProbabilities(viterbi);
}

// An all-zero emission row in the middle is skipped: the frame keeps the previous probabilities
// and the path passes through it on the states around it.
TEST(Viterbi, AllZeroEmissionRowIsSkipped)
{
    for (bool bNormalise : {true, false})
    {
        Viterbi viterbi(3, 5, 3, bNormalise);
        ConstantTransition transition(0.2f);
        const Matrix emissions = {{0.1f, 0.8f, 0.1f}, {0.1f, 0.7f, 0.2f}, {0.f, 0.f, 0.f}, {0.1f, 0.1f, 0.8f}, {0.1f, 0.2f, 0.7f}};
        EXPECT_EQ(decode(viterbi, emissions, transition, 3), (std::vector<int>{1, 1, 1, 2, 2})) << bNormalise;
        expectFiniteStateProbabilities(viterbi);

        std::vector<float> delta(15);
        float* rows[5];
        for (int t = 0; t < 5; ++t)
            rows[t] = delta.data() + 3 * t;
        viterbi.getStateProbabilities(rows);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(rows[2][j], rows[1][j]);
        EXPECT_EQ(viterbi.getAverageEmissionProbability({1, 2, 1}), 0.f);
    }
}

// A silent first frame must not wipe out the evidence of every later frame.
TEST(Viterbi, AllZeroFirstRowStartsFromTheStartProbabilities)
{
    Viterbi viterbi(2, 4, 2, true);
    ConstantTransition transition(0.5f);
    EXPECT_EQ(decode(viterbi, {{0.f, 0.f}, {0.2f, 0.8f}, {0.1f, 0.9f}, {0.9f, 0.1f}}, transition, 2), (std::vector<int>{1, 1, 1, 0}));
    expectFiniteStateProbabilities(viterbi);
}

TEST(Viterbi, EveryRowZeroStaysFinite)
{
    Viterbi viterbi(4, 6, 4, true);
    ConstantTransition transition(0.25f);
    const std::vector<int> path = decode(viterbi, Matrix(6, std::vector<float>(4, 0.f)), transition, 4);
    EXPECT_EQ(path.size(), 6u);
    expectFiniteStateProbabilities(viterbi);
}

TEST(Viterbi, ZeroTransitionsKeepThePreviousProbabilities)
{
    Viterbi viterbi(2, 3, 2, true);
    ConstantTransition transition(0.f);
    const std::vector<int> path = decode(viterbi, {{0.3f, 0.7f}, {0.9f, 0.1f}, {0.9f, 0.1f}}, transition, 2);
    EXPECT_EQ(path, (std::vector<int>{1, 1, 1}));
    expectFiniteStateProbabilities(viterbi);
}

// Scores far outside float's comfortable range: tiny sums whose reciprocal overflows, huge ones.
TEST(Viterbi, ExtremeEmissionScoresStayFinite)
{
    Viterbi viterbi(2, 4, 2, true);
    ConstantTransition transition(0.5f);
    const Matrix emissions = {{1e-44f, 2e-45f}, {3e38f, 3e38f}, {1e-40f, 3e-40f}, {2e38f, 1e38f}};
    EXPECT_EQ(decode(viterbi, emissions, transition, 2).size(), 4u);
    expectFiniteStateProbabilities(viterbi);
}

TEST(Viterbi, GeometricMeanOfRawEmissionScores)
{
    Viterbi viterbi(2, 3, 2, true);
    ConstantTransition transition(0.5f);
    decode(viterbi, {{0.5f, 0.5f}, {0.125f, 0.f}, {0.5f, 0.25f}}, transition, 2);
    EXPECT_FLOAT_EQ(viterbi.getAverageEmissionProbability({0, 2, 0}), 0.25f);
    EXPECT_EQ(viterbi.getAverageEmissionProbability({0, 3, 1}), 0.f);
    EXPECT_FLOAT_EQ(viterbi.getAverageEmissionProbability({2, 1, 1}), 0.25f);

    for (const Viterbi::StateSequenceElement& bad : std::vector<Viterbi::StateSequenceElement>{{0, 0, 0}, {-1, 1, 0}, {2, 2, 0}, {0, 1, 2}, {0, 1, -1}, {3, 1, 0}})
        EXPECT_THROW(viterbi.getAverageEmissionProbability(bad), std::invalid_argument);
}

TEST(Viterbi, ShorterSeriesLowersTheFrameCount)
{
    Viterbi viterbi(2, 10, 2, true);
    ConstantTransition transition(0.5f);
    EXPECT_EQ(decode(viterbi, {{0.9f, 0.1f}, {0.2f, 0.8f}}, transition, 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(viterbi.getObsSeqLenth(), 2);
    EXPECT_TRUE(sameRuns(viterbi.getStateSequence(), {{0, 1, 0}, {1, 1, 1}}));

    // A longer series is read only up to the prepared count.
    Viterbi shortViterbi(2, 2, 2, true);
    EXPECT_EQ(decode(shortViterbi, {{0.9f, 0.1f}, {0.2f, 0.8f}, {0.9f, 0.1f}}, transition, 2).size(), 2u);
}

TEST(Viterbi, SeriesWiderThanTheObservationIsRefused)
{
    Viterbi viterbi(2, 3, 2, true);
    CTimeSeries<float> series;
    fillSeries(series, {{0.9f, 0.1f, 0.f}}, 3);
    RowEmission emission;
    ConstantTransition transition(0.5f);
    EXPECT_FALSE(viterbi.process(series, emission, transition));
    Vector<int> path;
    EXPECT_FALSE(viterbi.getPath(path));

    // A narrower series fills the front of the observation; the rest stays zero.
    fillSeries(series, {{0.9f}, {0.1f}}, 1);
    EXPECT_TRUE(viterbi.process(series, emission, transition));
    EXPECT_EQ(viterbi.getAverageEmissionProbability({0, 2, 1}), 0.f);
}

TEST(Viterbi, StartProbabilitiesAreChecked)
{
    Viterbi viterbi(3, 2, 3, true);
    EXPECT_FALSE(viterbi.setStartProbabilities(Vector<float>(2)));
    Vector<float> start(3);
    start[1] = std::nanf("");
    EXPECT_FALSE(viterbi.setStartProbabilities(start));
    start[1] = 1.f;
    EXPECT_TRUE(viterbi.setStartProbabilities(start));

    ConstantTransition transition(0.5f);
    EXPECT_EQ(decode(viterbi, {{0.4f, 0.3f, 0.3f}, {0.4f, 0.3f, 0.3f}}, transition, 3), (std::vector<int>{1, 0}));
}

TEST(Viterbi, NegativeCountsAreRefused)
{
    EXPECT_THROW(Viterbi(-1, 3, 2, true), std::invalid_argument);
    EXPECT_THROW(Viterbi(2, -3, 2, true), std::invalid_argument);
    EXPECT_THROW(Viterbi(2, 3, -2, true), std::invalid_argument);
    EXPECT_THROW(Viterbi(1 << 16, 1 << 16, 2, true), std::bad_alloc);
}
