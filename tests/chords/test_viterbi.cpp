/*
 * Tests a Viterbi decoder by feeding it emission rows through a CTimeSeries and answering
 * transitions through callback objects, then checking the decoded path, its runs of equal states,
 * the per-frame state probabilities and the geometric-mean emission averages. A brute-force oracle
 * checks optimality on small models, and a second group checks that whole-frame (uniform)
 * transitions decode bit for bit like the pair-by-pair reference. The decoders are used in one of
 * two orders: process and then getPath, or computeEmissionProbs and then
 * computeStateProbsAndBackTrack. Later tests check which read-backs each kept-table setting allows
 * and how many bytes the decoder allocates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "CTimeSeries.h"
#include "ChordTestSupport.h"
#include "Viterbi.h"
#include "trvAllocator.h"
#include "trvVector.h"

namespace
{
// One row per frame and one column per state; a Matrix of frames is also the raw input series.
typedef std::vector<std::vector<float>> Matrix;

// The observation of frame t is its emission row: the callback reads it back from the buffer.
class RowEmission : public Viterbi::Obs2Emission
{
public:
    // The observation is the frame's series row, so the score the decoder sees for a state equals
    // the matrix value in that column; the frame index is ignored.
    float getProbability(int iState, int, const Vector<float>& observation) override { return observation[iState]; }
};

class ConstantTransition : public Viterbi::StateTransition
{
public:
    explicit ConstantTransition(float fValue) : m_fValue(fValue) {}
    // Answers the same value for every from-state, to-state and frame.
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
        // Each query is logged before the lookup, so a test can compare the exact order of
        // questions the decoder asks.
        m_Calls.emplace_back(t, j, i);
        // The table is indexed [frame][from][to], while the log stores (frame, to, from).
        return m_Table[static_cast<size_t>(t)][static_cast<size_t>(i)][static_cast<size_t>(j)];
    }
    std::vector<std::tuple<int, int, int>> m_Calls;  // (frame, to, from) in call order

private:
    std::vector<Matrix> m_Table;
};

// Sizes the series from the row count plus one and the given width, then appends each row with a
// stamp of 0.05 per frame; every row must hold at least iNumOfColumns values.
void fillSeries(CTimeSeries<float>& series, const Matrix& rows, int iNumOfColumns)
{
    series.initialize(static_cast<int>(rows.size()) + 1, iNumOfColumns, 1);
    for (size_t t = 0; t < rows.size(); ++t)
        series.appendFrame(rows[t].data(), 0.05f * static_cast<float>(t));
}

// Runs process and then getPath. EXPECT rather than ASSERT lets a failing decode still return
// whatever path was read, so callers can go on checking. An empty emission matrix gives an empty
// series.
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

// Reads every frame's state probabilities into row pointers laid over one buffer and requires each
// of the n*T values to be finite. The buffer and the pointer array each have one extra entry, and
// that last float is never checked.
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

// Each expected run is {start frame, length, state}. The comparison is order-sensitive, and any
// difference in run count fails.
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
    // The arguments are states, frames, observation width and normalisation, in the order the
    // oracle passes them.
    Viterbi viterbi(2, 3, 2, true);
    ConstantTransition transition(0.5f);
    // With equal transitions nothing favours staying in a state, so the path follows each frame's
    // larger score: 0.9, 0.9 and 0.9 give 0, 1 and 0.
    EXPECT_EQ(decode(viterbi, {{0.9f, 0.1f}, {0.1f, 0.9f}, {0.9f, 0.1f}}, transition, 2), (std::vector<int>{0, 1, 0}));
    EXPECT_TRUE(sameRuns(viterbi.getStateSequence(), {{0, 1, 0}, {1, 1, 1}, {2, 1, 0}}));
    // One frame, frame 1, state 1: the geometric mean of the single raw score 0.9 is 0.9 itself.
    EXPECT_FLOAT_EQ(viterbi.getAverageEmissionProbability({1, 1, 1}), 0.9f);
    expectFiniteStateProbabilities(viterbi);
}

TEST(Viterbi, NothingToReadBeforeProcess)
{
    Viterbi viterbi(2, 3, 2, true);
    Vector<int> path(5);
    // Before process, getPath fails and leaves the caller's vector as it was (size 5), and the
    // average of any run is 0.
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
    // The seed depends on every parameter, so each instantiation draws its own values and reruns
    // are repeatable.
    std::mt19937 rng(static_cast<unsigned>(1000 * n + 10 * T + bNormalise));
    // Drawing from 0.01 upward keeps every path product positive, so the best product is never 0
    // and the ratio below is defined.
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

        // The product of start, emission and transition values along a path, taken in double. The
        // table entry for frame 0 is never used, because transitions start at frame 1.
        auto pathProbability = [&](const std::vector<int>& p) {
            double d = start[p[0]] * static_cast<double>(emissions[0][static_cast<size_t>(p[0])]);
            for (int t = 1; t < T; ++t)
                d *= static_cast<double>(table[static_cast<size_t>(t)][static_cast<size_t>(p[static_cast<size_t>(t - 1)])][static_cast<size_t>(p[static_cast<size_t>(t)])]) *
                     emissions[static_cast<size_t>(t)][static_cast<size_t>(p[static_cast<size_t>(t)])];
            return d;
        };

        double dBest = 0.0;
        std::vector<int> candidate(static_cast<size_t>(T), 0);
        // Counts through all n^T paths like an odometer with digit 0 first. For n=2, T=2 it visits
        // 00, 10, 01, 11, and then the carry runs past the last digit, t reaches T, and the loop
        // ends.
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
        // The decoder must use the same start probabilities that the oracle multiplies in.
        ASSERT_TRUE(viterbi.setStartProbabilities(start));
        TableTransition transition(table);
        const std::vector<int> path = decode(viterbi, emissions, transition, n);
        ASSERT_EQ(static_cast<int>(path.size()), T);
        // A ratio near 1 rather than exact path equality allows for ties and for the decoder's
        // float rounding against the oracle's double products.
        EXPECT_NEAR(pathProbability(path) / dBest, 1.0, 1e-4) << "trial " << trial;
    }
}

// 4 state counts x 3 lengths x 2 normalisation modes make 24 cases; the largest enumeration is 4^5
// = 1024 paths.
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
    // Frame 0 asks nothing. From frame 1 on, every to-state j is taken in turn, and for each one
    // every from-state i: 3 frames x 9 pairs = 27 calls.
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
    // With no frames there is nothing to decode, so both the path and the runs are empty.
    EXPECT_TRUE(decode(viterbi, {}, transition, 3).empty());
    EXPECT_TRUE(viterbi.getStateSequence().empty());

    // Frames prepared but none in the series.
    Viterbi longer(3, 10, 3, true);
    EXPECT_TRUE(decode(longer, {}, transition, 3).empty());
    // The series holds fewer frames than were prepared, so the frame count drops to the series
    // length, here 0.
    EXPECT_EQ(longer.getObsSeqLenth(), 0);
    // With no frames left, even a one-frame run starting at 0 is out of range.
    EXPECT_THROW(longer.getAverageEmissionProbability({0, 1, 0}), std::invalid_argument);
}

TEST(Viterbi, NoStatesGiveAnEmptyPath)
{
    Viterbi viterbi(0, 3, 2, true);
    ConstantTransition transition(0.5f);
    // No states means an empty path even when frames are present.
    EXPECT_TRUE(decode(viterbi, {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}}, transition, 2).empty());
    EXPECT_TRUE(viterbi.getStateSequence().empty());
}

TEST(Viterbi, OneStateIsOneRun)
{
    Viterbi viterbi(1, 4, 1, true);
    ConstantTransition transition(1.f);
    // The zero score in frame 1 cannot move the path, since there is only one state; all four
    // frames form one run.
    EXPECT_EQ(decode(viterbi, {{0.2f}, {0.f}, {0.7f}, {0.4f}}, transition, 1), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(sameRuns(viterbi.getStateSequence(), {{0, 4, 0}}));
    expectFiniteStateProbabilities(viterbi);
}

// An all-zero emission row in the middle is skipped: the frame keeps the previous probabilities
// and the path passes through it on the states around it.
TEST(Viterbi, AllZeroEmissionRowIsSkipped)
{
    // The skip behaviour must hold with and without per-frame normalisation.
    for (bool bNormalise : {true, false})
    {
        Viterbi viterbi(3, 5, 3, bNormalise);
        ConstantTransition transition(0.2f);
        const Matrix emissions = {{0.1f, 0.8f, 0.1f}, {0.1f, 0.7f, 0.2f}, {0.f, 0.f, 0.f}, {0.1f, 0.1f, 0.8f}, {0.1f, 0.2f, 0.7f}};
        // Frames 0 and 1 favour state 1 and frames 3 and 4 favour state 2; the silent frame 2
        // takes state 1 from the frames before it.
        EXPECT_EQ(decode(viterbi, emissions, transition, 3), (std::vector<int>{1, 1, 1, 2, 2})) << bNormalise;
        expectFiniteStateProbabilities(viterbi);

        std::vector<float> delta(15);
        float* rows[5];
        for (int t = 0; t < 5; ++t)
            rows[t] = delta.data() + 3 * t;
        viterbi.getStateProbabilities(rows);
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(rows[2][j], rows[1][j]);
        // The run covers frame 2, whose raw score is 0, so the geometric mean is 0.
        EXPECT_EQ(viterbi.getAverageEmissionProbability({1, 2, 1}), 0.f);
    }
}

// A silent first frame must not wipe out the evidence of every later frame.
TEST(Viterbi, AllZeroFirstRowStartsFromTheStartProbabilities)
{
    Viterbi viterbi(2, 4, 2, true);
    ConstantTransition transition(0.5f);
    // Frames 1 and 2 favour state 1 (0.8, 0.9) and frame 3 favours state 0. The silent frame 0
    // decodes to state 1 as well, rather than zeroing out every path.
    EXPECT_EQ(decode(viterbi, {{0.f, 0.f}, {0.2f, 0.8f}, {0.1f, 0.9f}, {0.9f, 0.1f}}, transition, 2), (std::vector<int>{1, 1, 1, 0}));
    expectFiniteStateProbabilities(viterbi);
}

TEST(Viterbi, EveryRowZeroStaysFinite)
{
    Viterbi viterbi(4, 6, 4, true);
    ConstantTransition transition(0.25f);
    // Only the length and finiteness are checked; which states the path takes when nothing scores
    // is left open.
    const std::vector<int> path = decode(viterbi, Matrix(6, std::vector<float>(4, 0.f)), transition, 4);
    EXPECT_EQ(path.size(), 6u);
    expectFiniteStateProbabilities(viterbi);
}

TEST(Viterbi, ZeroTransitionsKeepThePreviousProbabilities)
{
    Viterbi viterbi(2, 3, 2, true);
    ConstantTransition transition(0.f);
    const std::vector<int> path = decode(viterbi, {{0.3f, 0.7f}, {0.9f, 0.1f}, {0.9f, 0.1f}}, transition, 2);
    // Frame 0's best state 1 (0.7) is kept for every frame even though frames 1 and 2 favour state
    // 0, because zero transitions leave the earlier probabilities in place.
    EXPECT_EQ(path, (std::vector<int>{1, 1, 1}));
    expectFiniteStateProbabilities(viterbi);
}

// Scores far outside float's comfortable range: tiny sums whose reciprocal overflows, huge ones.
TEST(Viterbi, ExtremeEmissionScoresStayFinite)
{
    Viterbi viterbi(2, 4, 2, true);
    ConstantTransition transition(0.5f);
    // The rows mix subnormal values near the bottom of float's range with values near its largest
    // finite value.
    const Matrix emissions = {{1e-44f, 2e-45f}, {3e38f, 3e38f}, {1e-40f, 3e-40f}, {2e38f, 1e38f}};
    EXPECT_EQ(decode(viterbi, emissions, transition, 2).size(), 4u);
    expectFiniteStateProbabilities(viterbi);
}

TEST(Viterbi, GeometricMeanOfRawEmissionScores)
{
    Viterbi viterbi(2, 3, 2, true);
    ConstantTransition transition(0.5f);
    decode(viterbi, {{0.5f, 0.5f}, {0.125f, 0.f}, {0.5f, 0.25f}}, transition, 2);
    // Frames 0 and 1 in state 0 give sqrt(0.5 x 0.125) = sqrt(0.0625) = 0.25.
    EXPECT_FLOAT_EQ(viterbi.getAverageEmissionProbability({0, 2, 0}), 0.25f);
    // Frame 1 scores 0 for state 1, so any run through it averages to 0. The frame is not skipped,
    // since state 0 scores 0.125 there.
    EXPECT_EQ(viterbi.getAverageEmissionProbability({0, 3, 1}), 0.f);
    // One frame, frame 2, state 1: its raw score 0.25.
    EXPECT_FLOAT_EQ(viterbi.getAverageEmissionProbability({2, 1, 1}), 0.25f);

    // These runs are refused in turn: zero length, negative start, a run ending past frame 3,
    // state 2 when only 0 and 1 exist, a negative state, and a start at frame 3 when there are
    // only 3 frames.
    for (const Viterbi::StateSequenceElement& bad : std::vector<Viterbi::StateSequenceElement>{{0, 0, 0}, {-1, 1, 0}, {2, 2, 0}, {0, 1, 2}, {0, 1, -1}, {3, 1, 0}})
        EXPECT_THROW(viterbi.getAverageEmissionProbability(bad), std::invalid_argument);
}

TEST(Viterbi, ShorterSeriesLowersTheFrameCount)
{
    Viterbi viterbi(2, 10, 2, true);
    ConstantTransition transition(0.5f);
    // The series holds 2 of the 10 prepared frames, so the decoder works on those 2 only.
    EXPECT_EQ(decode(viterbi, {{0.9f, 0.1f}, {0.2f, 0.8f}}, transition, 2), (std::vector<int>{0, 1}));
    EXPECT_EQ(viterbi.getObsSeqLenth(), 2);
    EXPECT_TRUE(sameRuns(viterbi.getStateSequence(), {{0, 1, 0}, {1, 1, 1}}));

    // A longer series is read only up to the prepared count.
    Viterbi shortViterbi(2, 2, 2, true);
    // A 3-frame series fed to a 2-frame decoder gives a 2-frame path.
    EXPECT_EQ(decode(shortViterbi, {{0.9f, 0.1f}, {0.2f, 0.8f}, {0.9f, 0.1f}}, transition, 2).size(), 2u);
}

TEST(Viterbi, SeriesWiderThanTheObservationIsRefused)
{
    Viterbi viterbi(2, 3, 2, true);
    CTimeSeries<float> series;
    fillSeries(series, {{0.9f, 0.1f, 0.f}}, 3);
    RowEmission emission;
    ConstantTransition transition(0.5f);
    // The series is 3 wide but the observation only 2, so process fails, and no path is readable
    // afterwards.
    EXPECT_FALSE(viterbi.process(series, emission, transition));
    Vector<int> path;
    EXPECT_FALSE(viterbi.getPath(path));

    // A narrower series fills the front of the observation; the rest stays zero.
    fillSeries(series, {{0.9f}, {0.1f}}, 1);
    EXPECT_TRUE(viterbi.process(series, emission, transition));
    // Column 1 of the observation was never filled and stays 0, so state 1 averages to 0 over both
    // frames.
    EXPECT_EQ(viterbi.getAverageEmissionProbability({0, 2, 1}), 0.f);
}

TEST(Viterbi, StartProbabilitiesAreChecked)
{
    Viterbi viterbi(3, 2, 3, true);
    // A start vector of the wrong length (2 for 3 states) is refused.
    EXPECT_FALSE(viterbi.setStartProbabilities(Vector<float>(2)));
    Vector<float> start(3);
    start[1] = std::nanf("");
    EXPECT_FALSE(viterbi.setStartProbabilities(start));
    start[1] = 1.f;
    // Once the NaN is replaced the vector is accepted.
    EXPECT_TRUE(viterbi.setStartProbabilities(start));

    ConstantTransition transition(0.5f);
    // Both frames favour state 0 (0.4), yet frame 0 decodes to state 1, which the start
    // probabilities single out.
    EXPECT_EQ(decode(viterbi, {{0.4f, 0.3f, 0.3f}, {0.4f, 0.3f, 0.3f}}, transition, 3), (std::vector<int>{1, 0}));
}

TEST(Viterbi, NegativeCountsAreRefused)
{
    EXPECT_THROW(Viterbi(-1, 3, 2, true), std::invalid_argument);
    EXPECT_THROW(Viterbi(2, -3, 2, true), std::invalid_argument);
    EXPECT_THROW(Viterbi(2, 3, -2, true), std::invalid_argument);
    // 65536 states x 65536 frames is 2^32 table entries, which fails with bad_alloc rather than
    // being accepted.
    EXPECT_THROW(Viterbi(1 << 16, 1 << 16, 2, true), std::bad_alloc);
}

// ---- whole-frame transitions: the linear-time decoding against the pair-by-pair reference

namespace
{
// Frame t's matrix: first on the diagonal, second elsewhere. Described whole on the frames that
// bDescribe selects, always answered pair by pair too.
class UniformTransition : public Viterbi::StateTransition
{
public:
    // The first value of a pair is used when from-state equals to-state, the second otherwise.
    // iDescribeEvery 0 describes no frame; k describes frames 0, k, 2k and so on.
    UniformTransition(std::vector<std::pair<float, float>> frames, int iDescribeEvery)
        : m_Frames(std::move(frames)), m_iDescribeEvery(iDescribeEvery)
    {
    }
    float getProbability(int i, int j, int t) override
    {
        // Counts pair queries, so a test can tell when the decoder used the whole-frame
        // description instead.
        ++m_iPairs;
        const auto& frame = m_Frames[static_cast<size_t>(t)];
        return i == j ? frame.first : frame.second;
    }
    bool getUniformTransition(int t, float& fSame, float& fDifferent) override
    {
        // Returning false makes the decoder fall back to asking pair by pair for this frame.
        if (m_iDescribeEvery == 0 || t % m_iDescribeEvery != 0)
            return false;
        fSame = m_Frames[static_cast<size_t>(t)].first;
        fDifferent = m_Frames[static_cast<size_t>(t)].second;
        return true;
    }
    // Public so tests can read the number of pair queries after decoding.
    long m_iPairs = 0;

private:
    std::vector<std::pair<float, float>> m_Frames;
    int m_iDescribeEvery;
};

enum class Scores
{
    kUniform,    // uniform in (0.01, 1)
    kCoarse,     // 0, 0.25, 0.5 or 1: exact ties everywhere
    kNearTies,   // a few ulps around 0.3: products that round together
    kSparse,     // one state per frame, the rest 0, as silence scores
    kTiny,       // subnormal: products that round to 0
    kWild,       // signs, infinities and NaNs, unnormalised
};

struct UniformCase
{
    // Which kind of emission rows randomScores draws.
    Scores scores;
    // The number of states.
    int n;
    // Whether the decoder normalises per frame.
    bool bNormalise;
};

// Draws a (same, different) pair for every frame. About 40% are identity, 40% are a chord-model
// shape, 5% are flat 0.3, 5% are all zero, and the rest are random (with kWild, half of that rest
// is negative on the diagonal and infinite off it).
std::vector<std::pair<float, float>> randomFrames(std::mt19937& rng, int n, int T, Scores scores)
{
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::vector<std::pair<float, float>> frames(static_cast<size_t>(T));
    for (auto& frame : frames)
    {
        const float u = unit(rng);
        const float fRatio = unit(rng) < 0.5f ? 2.4f : 1.05f;
        if (u < 0.4f)  // between beats
            frame = {1.f, 0.f};
        else if (u < 0.8f)  // the chord model's matrix
            frame = {fRatio / (static_cast<float>(n - 1) + fRatio), 1.f / (static_cast<float>(n - 1) + fRatio)};
        else if (u < 0.85f)  // every pair alike
            frame = {0.3f, 0.3f};
        else if (u < 0.9f)  // nothing survives
            frame = {0.f, 0.f};
        else if (scores == Scores::kWild && u < 0.95f)
            frame = {-0.5f, std::numeric_limits<float>::infinity()};
        else
            frame = {unit(rng), unit(rng)};
    }
    return frames;
}

// Draws one row of n scores per frame in the style that the Scores value names.
Matrix randomScores(std::mt19937& rng, int n, int T, Scores scores)
{
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    std::uniform_int_distribution<int> state(0, n - 1);
    Matrix rows(static_cast<size_t>(T), std::vector<float>(static_cast<size_t>(n), 0.f));
    for (auto& row : rows)
    {
        if (scores == Scores::kSparse)
        {
            // In sparse rows, one random state gets 1, or 0 one time in five, which makes the
            // whole row zero.
            row[static_cast<size_t>(state(rng))] = unit(rng) < 0.2f ? 0.f : 1.f;
            continue;
        }
        for (float& v : row)
        {
            const float u = unit(rng);
            switch (scores)
            {
            case Scores::kUniform: v = 0.01f + 0.99f * u; break;
            case Scores::kCoarse: v = 0.25f * static_cast<float>(static_cast<int>(u * 4.f) % 3) * (u > 0.9f ? 2.f : 1.f); break;
            // Six steps of 1.8e-8 above 0.3, each under float's spacing near 0.3 (2^-25 ≈ 3e-8),
            // so the sums land on a few neighbouring floats.
            case Scores::kNearTies: v = 0.3f + static_cast<float>(static_cast<int>(u * 6.f)) * 1.8e-8f; break;
            // A mantissa in [1, 2) scaled by 2^-140 down to 2^-147, all below float's smallest
            // normal value 2^-126.
            case Scores::kTiny: v = std::ldexp(1.f + u, -140 - static_cast<int>(u * 8.f)); break;
            case Scores::kWild:
                // About 5% NaN, 5% infinity, 20% negative and the rest in [0.3, 1).
                v = u < 0.05f ? std::numeric_limits<float>::quiet_NaN() : u < 0.1f ? std::numeric_limits<float>::infinity() : u < 0.3f ? -u : u;
                break;
            default: break;
            }
        }
    }
    return rows;
}

// Decodes with the whole-frame description and pair by pair; path, runs and every frame's state
// probabilities must agree bit for bit.
void expectSameDecoding(int n, const Matrix& scores, const std::vector<std::pair<float, float>>& frames, bool bNormalise,
                        int iDescribeEvery, const std::string& label)
{
    const int T = static_cast<int>(scores.size());
    Viterbi fast(n, T, n, bNormalise);
    Viterbi reference(n, T, n, bNormalise);
    // Only the reference is forced to ask every pair, even on frames that the model can describe
    // whole.
    reference.setPairwiseTransitions(true);
    UniformTransition fastModel(frames, iDescribeEvery);
    // Each decoder gets its own model, so the pair counts belong to one decoder.
    UniformTransition referenceModel(frames, iDescribeEvery);
    const std::vector<int> path = decode(fast, scores, fastModel, n);
    // ASSERT stops here on a path mismatch, since comparing runs and probabilities after that
    // would only repeat the failure.
    ASSERT_EQ(path, decode(reference, scores, referenceModel, n)) << label;
    EXPECT_TRUE(sameRuns(fast.getStateSequence(), [&] {
        std::vector<std::vector<int>> runs;
        for (const auto& run : reference.getStateSequence())
            runs.push_back({run.iStartFrame, run.iLengthInFrames, run.iState});
        return runs;
    }())) << label;
    // A model that describes no frame is asked every pair, one that describes every frame none.
    if (iDescribeEvery <= 1)
    {
        // For T=40 and n=25, describing no frame means 39 x 625 = 24375 pair queries. With
        // iDescribeEvery 2 the count is mixed and not checked.
        EXPECT_EQ(fastModel.m_iPairs, iDescribeEvery == 0 ? static_cast<long>(T - 1) * n * n : 0) << label;
    }

    // Different fill values, -1 and -2, make any cell left unwritten by both decoders show up as a
    // bit mismatch.
    chordtest::RowMatrix fastRows(T, n, -1.f), referenceRows(T, n, -2.f);
    fast.getStateProbabilities(fastRows.rows());
    reference.getStateProbabilities(referenceRows.rows());
    EXPECT_TRUE(fastRows.sameBits(referenceRows)) << label;
}
} // namespace

class UniformFrames : public ::testing::TestWithParam<UniformCase>
{
};

TEST_P(UniformFrames, DecodeExactlyAsPairByPair)
{
    const UniformCase& c = GetParam();
    // The seed depends on the state count, score kind and normalisation, so each case has its own
    // repeatable draws.
    std::mt19937 rng(static_cast<unsigned>(100 * c.n + static_cast<int>(c.scores) * 7 + c.bNormalise));
    // Fewer trials for the large state counts keep the run time down, since the reference asks n^2
    // pairs per frame.
    const int iNumOfTrials = c.n > 100 ? 3 : 12;
    for (int trial = 0; trial < iNumOfTrials; ++trial)
    {
        const int T = 40;
        const Matrix scores = randomScores(rng, c.n, T, c.scores);
        const auto frames = randomFrames(rng, c.n, T, c.scores);
        // The same scores and frames are decoded with no frame described, with every frame
        // described, and with every other frame described.
        for (int iDescribeEvery : {0, 1, 2})
            expectSameDecoding(c.n, scores, frames, c.bNormalise, iDescribeEvery,
                               "trial " + std::to_string(trial) + " every " + std::to_string(iDescribeEvery));
    }
}

// State counts range from 1 to 300 and include values above 256; three of the cases run without
// normalisation.
INSTANTIATE_TEST_SUITE_P(
    RandomScores, UniformFrames,
    ::testing::Values(UniformCase{Scores::kUniform, 1, true}, UniformCase{Scores::kUniform, 2, true}, UniformCase{Scores::kCoarse, 3, true},
                      UniformCase{Scores::kCoarse, 4, true}, UniformCase{Scores::kCoarse, 5, false}, UniformCase{Scores::kUniform, 25, true},
                      UniformCase{Scores::kCoarse, 25, true}, UniformCase{Scores::kNearTies, 25, true},
                      UniformCase{Scores::kNearTies, 7, false}, UniformCase{Scores::kSparse, 25, true},
                      UniformCase{Scores::kSparse, 157, true}, UniformCase{Scores::kTiny, 25, false},
                      UniformCase{Scores::kTiny, 9, true}, UniformCase{Scores::kWild, 6, false}, UniformCase{Scores::kWild, 25, true},
                      UniformCase{Scores::kUniform, 157, true}, UniformCase{Scores::kCoarse, 157, true},
                      UniformCase{Scores::kNearTies, 157, true}, UniformCase{Scores::kCoarse, 300, true}));

// Ties among more of the likeliest states than a short list holds, but not among all: the order
// of the whole frame decides, and the highest tied index wins as in the maximum search.
TEST(UniformFrameDecoding, WideTiesResolveAsTheMaximumSearch)
{
    for (int iTied : {2, 4, 5, 9, 20})
    {
        const int n = 25;
        Matrix scores(3, std::vector<float>(n, 0.1f));
        for (int k = 0; k < iTied; ++k)
            scores[0][static_cast<size_t>(3 * k % n)] = 0.9f;
        // A flat middle frame lets the tie in frame 0 carry through to frame 2.
        scores[1] = std::vector<float>(n, 0.5f);
        scores[2] = scores[0];
        const std::vector<std::pair<float, float>> frames(3, {0.4f, 0.2f});
        expectSameDecoding(n, scores, frames, true, 1, "tied " + std::to_string(iTied));
    }
}

// Back-pointers beyond one and two bytes still lead back to the right states.
TEST(UniformFrameDecoding, StateIndicesBeyondSixteenBits)
{
    // The tracked state n-2 is 254, 255 and 69998, the last above 65535.
    for (int n : {256, 257, 70000})
    {
        const int iState = n - 2;
        Matrix scores(3, std::vector<float>(static_cast<size_t>(n), 0.f));
        for (auto& row : scores)
            row[static_cast<size_t>(iState)] = 1.f;
        // State n-1 ties with iState in frame 1. Staying is worth 0.6 and switching 0.4/n, so the
        // path must keep to iState.
        scores[1][static_cast<size_t>(iState)] = 0.5f;
        scores[1][static_cast<size_t>(n - 1)] = 0.5f;
        // The fifth argument 0 keeps no tables; only the path can be read.
        Viterbi viterbi(n, 3, n, true, 0);
        UniformTransition transition(std::vector<std::pair<float, float>>(3, {0.6f, 0.4f / static_cast<float>(n)}), 1);
        EXPECT_EQ(decode(viterbi, scores, transition, n), (std::vector<int>{iState, iState, iState})) << n;
    }
}

// ---- tables kept for reading back

TEST(ViterbiTables, OnlyTheKeptTablesCanBeRead)
{
    std::mt19937 rng(5);
    const int n = 6;
    const int T = 30;
    const Matrix scores = randomScores(rng, n, T, Scores::kCoarse);
    const auto frames = randomFrames(rng, n, T, Scores::kCoarse);

    Viterbi all(n, T, n, true);
    Viterbi emissionsOnly(n, T, n, true, Viterbi::kKeepEmissionScores);
    Viterbi pathOnly(n, T, n, true, 0);
    UniformTransition a(frames, 1), b(frames, 1), c(frames, 1);
    const std::vector<int> path = decode(all, scores, a, n);
    // The kept tables do not change the decoded path.
    EXPECT_EQ(decode(emissionsOnly, scores, b, n), path);
    EXPECT_EQ(decode(pathOnly, scores, c, n), path);

    chordtest::RowMatrix kept(T, n, 0.f), again(T, n, -1.f);
    all.getStateProbabilities(kept.rows());
    // Without the state-probability table a plain read throws; given a transition model, the
    // probabilities are recomputed and match the kept ones bit for bit.
    EXPECT_THROW(emissionsOnly.getStateProbabilities(again.rows()), std::logic_error);
    UniformTransition fresh(frames, 1);
    emissionsOnly.getStateProbabilities(fresh, again.rows());
    EXPECT_TRUE(kept.sameBits(again));

    // Averages of every state at once equal those asked state by state.
    const Viterbi::StateSequenceElement run{3, 11, 0};
    std::vector<float> averages(static_cast<size_t>(n));
    emissionsOnly.getAverageEmissionProbabilities(run, averages.data());
    for (int k = 0; k < n; ++k)
    {
        const float fOne = all.getAverageEmissionProbability({run.iStartFrame, run.iLengthInFrames, k});
        // Compared as bits, so equal results from different rounding would still fail.
        EXPECT_EQ(std::memcmp(&averages[static_cast<size_t>(k)], &fOne, sizeof(float)), 0) << k;
    }
    // Frames 25 to 30 run past the last frame, 29.
    EXPECT_THROW(emissionsOnly.getAverageEmissionProbabilities({25, 6, 0}, averages.data()), std::invalid_argument);

    // The path-only decoder refuses every read that needs scores or probabilities, and it refuses
    // to score a series at all.
    EXPECT_THROW(pathOnly.getAverageEmissionProbability(run), std::logic_error);
    EXPECT_THROW(pathOnly.getAverageEmissionProbabilities(run, averages.data()), std::logic_error);
    EXPECT_THROW(pathOnly.getStateProbabilities(fresh, again.rows()), std::logic_error);
    EXPECT_THROW(pathOnly.computeStateProbsAndBackTrack(fresh), std::logic_error);
    CTimeSeries<float> series;
    fillSeries(series, scores, n);
    RowEmission emission;
    EXPECT_FALSE(pathOnly.computeEmissionProbs(series, emission));
    // 4 is not an accepted kept-table setting.
    EXPECT_THROW(Viterbi(n, T, n, true, 4), std::invalid_argument);

    // Scoring and decoding as two steps give the same probabilities as process.
    UniformTransition d(frames, 1);
    // The two-step route on the decoder that keeps everything, with a fresh model.
    ASSERT_TRUE(all.computeEmissionProbs(series, emission));
    all.computeStateProbsAndBackTrack(d);
    chordtest::RowMatrix steps(T, n, -1.f);
    all.getStateProbabilities(steps.rows());
    EXPECT_TRUE(kept.sameBits(steps));
    Vector<int> noPath;
    // The two steps fill the tables, but only process makes a path readable.
    EXPECT_FALSE(all.getPath(noPath)) << "no path until process";
}

// The memory a decoder takes: one byte per back-pointer up to 256 states, floats only for the
// tables it keeps.
TEST(ViterbiTables, SizedForWhatIsReadBack)
{
    const int n = 157;
    const int T = 2000;
    // Measures the net bytes allocated while constructing one decoder with the given kept tables;
    // the observation width of 24 differs from n on purpose.
    auto bytesOf = [&](int iKept) {
        const int64_t iBefore = trvAllocator::getNumOfBytesAllocated();
        Viterbi viterbi(n, T, 24, true, iKept);
        return trvAllocator::getNumOfBytesAllocated() - iBefore;
    };
    // 157 x 2000 = 314000 entries, one byte each for back-pointers at this state count.
    const int64_t iTable = static_cast<int64_t>(n) * T;
    const int64_t iPathOnly = bytesOf(0);
    EXPECT_GE(iPathOnly, iTable);
    EXPECT_LT(iPathOnly, iTable + 64 * n);
    // Keeping emission scores adds 4 bytes for each of n x (T-1) entries: 1256000 - 628 = 1255372.
    EXPECT_EQ(bytesOf(Viterbi::kKeepEmissionScores) - iPathOnly, 4 * iTable - 4 * n);  // no frame buffer of its own
    // Keeping all adds 4 bytes for each of n x (T-2) further entries: 1256000 - 1256 = 1254744.
    EXPECT_EQ(bytesOf(Viterbi::kKeepAll) - bytesOf(Viterbi::kKeepEmissionScores), 4 * iTable - 2 * 4 * n);
}
