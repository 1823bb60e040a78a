// The chord decoder's linear-time decoding (whole-frame transitions, emission rows) against the
// pair-by-pair reference: identical chords, times, probabilities, candidates and state
// probabilities, bit for bit, on the committed example recording and on random chroma.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ChordTestSupport.h"
#include "Chromagram2ChordSequenceMapper.h"
#include "Chromagram2ChordSequenceMapperObs2Emission.h"
#include "Chromagram2ChordSequenceMapperStateTransition.h"
#include "VeskaImpl.h"

using tervan::Chromagram2ChordSequenceMapper;
using tervan::Veska;
using Element = Veska::ChordSequenceElement;
using Beat = VeskaGlobals::Beat;

namespace
{
// Share of the emission score given to the treble in every decode here; the bass gets the rest.
constexpr float kTrebleWeight = 0.42f;
// Width of one chroma frame: 12 bins read at offset 0 and 12 bins read at offset 12, matching the
// offsets passed to process and Obs2Emission below.
constexpr int kColumns = 24;

// Compares the stored bits rather than the values, so the two paths must agree exactly; unlike ==,
// this tells 0.f from -0.f and lets a NaN match an identical NaN.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// Mono 16-bit PCM, the format of the committed example.
std::vector<float> readWav(const std::string& path, float& fRate)
{
    // If the file cannot be read there are no bytes, so the chunk loop never runs: the result is
    // empty and fRate keeps the caller's value.
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reads n bytes at offset `at` as an unsigned little-endian number, the byte order RIFF uses;
    // bytes.at throws on a read past the end.
    auto word = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int k = n - 1; k >= 0; --k)
            v = (v << 8) | bytes.at(at + static_cast<size_t>(k));
        return v;
    };
    std::vector<float> samples;
    // Walks the RIFF chunks that follow the 12-byte header (RIFF tag, size, WAVE tag) and reads
    // only "fmt " and "data"; every other chunk is skipped by its declared size.
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + 4));
        const size_t size = word(at + 4, 4);
        if (id == "fmt ")
        {
            // Offsets in the fmt chunk body: format tag at +8, channel count at +10, sample rate
            // at +12, bits per sample at +22. A failed check is recorded, but parsing goes on.
            EXPECT_EQ(word(at + 8, 2), 1u) << "PCM";
            EXPECT_EQ(word(at + 10, 2), 1u) << "mono";
            EXPECT_EQ(word(at + 22, 2), 16u) << "16 bits";
            fRate = static_cast<float>(word(at + 12, 4));
        }
        else if (id == "data")
        {
            // The second bound keeps both bytes of a sample inside the file when the declared size
            // runs past its end, and a trailing odd byte is dropped. Each sample is read as signed
            // 16-bit and divided by 32768, giving a value in [-1, 1).
            for (size_t i = 0; i + 1 < size && at + 9 + i < bytes.size(); i += 2)
                samples.push_back(static_cast<float>(static_cast<int16_t>(word(at + 8 + i, 2))) / 32768.f);
        }
        // RIFF pads an odd-sized chunk to an even length, so adding `size & 1` keeps the walk on
        // chunk boundaries.
        at += 8 + size + (size & 1);
    }
    return samples;
}

// The example recording's chroma, from the library's own front-end.
const CTimeSeries<float>& exampleChroma()
{
    // A function-local static, so the front-end runs once, on first use, and every vocabulary
    // parameter shares the result.
    static const std::unique_ptr<CTimeSeries<float>> chroma = [] {
        float fRate = 0.f;
        const std::vector<float> samples = readWav(TERVAN_EXAMPLE_WAV, fRate);
        tervan::VeskaImpl impl(fRate, static_cast<int>(samples.size()), 1);
        // The samples go in as blocks of 1024, the last block shorter. Then finishPreProcess and
        // process run in that order before the chroma is read.
        for (size_t from = 0; from < samples.size(); from += 1024)
        {
            const float* channels[1] = {samples.data() + from};
            EXPECT_EQ(impl.preProcess(channels, static_cast<int>(std::min<size_t>(1024, samples.size() - from))), 0);
        }
        EXPECT_EQ(impl.finishPreProcess(), 0);
        EXPECT_EQ(impl.process(false), 0);
        const CTimeSeries<float>& kept = *impl.getChromaSeries();
        // The chroma series belongs to impl, which is destroyed when this lambda returns, so each
        // frame and its time is copied into a series owned by the static.
        auto copy = std::make_unique<CTimeSeries<float>>();
        copy->initialize(kept.getNumFrames(), kept.getNumColumns(), 0);
        for (int t = 0; t < kept.getNumFrames(); ++t)
            copy->appendFrame(kept.getFrame(t), kept.getTime(t));
        return copy;
    }();
    return *chroma;
}

// The example's beats (time, position in a bar of four).
std::vector<Beat> exampleBeats()
{
    std::string path = TERVAN_EXAMPLE_WAV;
    // Replaces the path's last four characters with ".beats". Each line of that file holds a time
    // in seconds and a beat number.
    path.replace(path.size() - 4, 4, ".beats");
    std::ifstream in(path);
    std::vector<Beat> beats;
    float fTime = 0.f;
    int iNumber = 0;
    // Reading stops at the first pair that fails to parse. The check below catches a missing or
    // empty file, which would otherwise leave every "beats" setting with no beats.
    while (in >> fTime >> iNumber)
        beats.push_back(Beat{fTime, iNumber, 4});
    EXPECT_GT(beats.size(), 10u);
    return beats;
}

const std::vector<Veska::ChordDictionaryEntry>& customDictionary()
{
    static const std::vector<Veska::ChordDictionaryEntry> entries = [] {
        std::vector<Veska::ChordDictionaryEntry> list;
        // Eight entries in this order, with "N" at index 6 rather than last.
        for (const char* name : {"C:maj", "G:7", "A:min", "F:maj6", "D:sus4", "E:hdim7", "N", "B:dim"})
        {
            Veska::ChordDictionaryEntry entry;
            entry.chord = VeskaGlobals::Chord(new VeskaGlobals::Chord::Impl(VeskaGlobals::Chord::Impl::parseNameString(name)));
            // Likelihood grows with the position as 0.5 + 0.06 × index (C:maj 0.5, G:7 0.56, up to
            // B:dim 0.92). E:hdim7 gets 0, and a zero likelihood zeroes a chord's score on every
            // frame.
            entry.likelihood = entry.chord.GetName() == "E:hdim7" ? 0.f : 0.5f + 0.06f * static_cast<float>(list.size());
            list.push_back(entry);
        }
        return list;
    }();
    return entries;
}

// One decoding configuration; label is used only in failure messages.
struct Settings
{
    std::vector<Beat> beats;
    bool bSubdivide = false;
    float fKeyWeight = 0.f;
    bool bFrequentChordChanges = false;
    std::string label;
};

// 3 beat modes × 3 key weights × 2 change settings = 18 settings. The beat modes are no beats, the
// given beats, and the same beats with bSubdivide set (iBeats 2).
std::vector<Settings> settingsTable(const std::vector<Beat>& beats)
{
    std::vector<Settings> table;
    for (int iBeats = 0; iBeats < 3; ++iBeats)
        for (float fKeyWeight : {0.f, 0.5f, 1.f})
            for (bool bFrequent : {false, true})
                table.push_back(Settings{iBeats == 0 ? std::vector<Beat>{} : beats, iBeats == 2, fKeyWeight, bFrequent,
                                         std::string(iBeats == 0 ? "no beats" : iBeats == 1 ? "beats" : "half beats") + ", key weight " +
                                             std::to_string(fKeyWeight) + (bFrequent ? ", frequent changes" : "")});
    return table;
}

// Decodes once each way and compares everything a caller can read back.
void expectSameDecoding(const CTimeSeries<float>& chroma, Veska::ChordDictionaryType type, const Settings& settings)
{
    const int T = chroma.getNumFrames();
    // Both mappers get the same frame count, vocabulary and custom dictionary. Only the reference
    // switches to pair-by-pair transitions, and it does so before process.
    Chromagram2ChordSequenceMapper fast(T, type, customDictionary());
    Chromagram2ChordSequenceMapper reference(T, type, customDictionary());
    reference.setPairwiseTransitions(true);
    const VeskaGlobals::Key key(0, 0);  // C major
    for (Chromagram2ChordSequenceMapper* mapper : {&fast, &reference})
        mapper->process(chroma, 0, 12, kTrebleWeight, settings.beats, key, settings.fKeyWeight, settings.bFrequentChordChanges,
                        settings.bSubdivide, Chromagram2ChordSequenceMapper::kNoChordWeight);

    const std::string label = "vocabulary " + std::to_string(type) + ", " + settings.label;
    // Compares the frame-by-frame result and the merged one, element by element, including every
    // candidate.
    for (bool bMerge : {false, true})
    {
        std::vector<Element> a, b;
        fast.getResult(a, bMerge);
        reference.getResult(b, bMerge);
        ASSERT_EQ(a.size(), b.size()) << label;
        ASSERT_FALSE(a.empty()) << label;
        for (size_t e = 0; e < a.size(); ++e)
        {
            ASSERT_TRUE(sameBits(a[e].startTimeInS, b[e].startTimeInS)) << label << ", element " << e;
            ASSERT_EQ(a[e].chord, b[e].chord) << label << ", element " << e;
            ASSERT_TRUE(sameBits(a[e].probability, b[e].probability)) << label << ", element " << e;
            ASSERT_EQ(a[e].candidates.size(), b[e].candidates.size()) << label;
            for (size_t c = 0; c < a[e].candidates.size(); ++c)
            {
                ASSERT_EQ(a[e].candidates[c].chord, b[e].candidates[c].chord) << label << ", element " << e << ", candidate " << c;
                ASSERT_TRUE(sameBits(a[e].candidates[c].probability, b[e].candidates[c].probability)) << label;
            }
        }
    }

    const int n = fast.getNumViterbiStates();
    // Pre-filled with different values (-1 and -2), so a cell that getProbabilityMatrix leaves
    // unwritten in either matrix shows up as a mismatch.
    chordtest::RowMatrix fastRows(T, n, -1.f), referenceRows(T, n, -2.f);
    fast.getProbabilityMatrix(fastRows.rows());
    reference.getProbabilityMatrix(referenceRows.rows());
    EXPECT_TRUE(fastRows.sameBits(referenceRows)) << label;
}

// Random chroma: smooth segments of random chords with noise, silent and bass-only frames, and
// values on a coarse grid so that scores tie exactly.
void randomChroma(std::mt19937& rng, int T, CTimeSeries<float>& chroma)
{
    std::uniform_real_distribution<float> unit(0.f, 1.f);
    chroma.initialize(T, kColumns, 0);
    std::vector<float> frame(kColumns, 0.f);
    for (int t = 0; t < T; ++t)
    {
        // The held pitch set is redrawn on the first frame and on about 15% of the others, each of
        // the 24 bins being 1 with probability 0.3; this gives runs of one random chord.
        if (t == 0 || unit(rng) < 0.15f)
            for (float& v : frame)
                v = unit(rng) < 0.3f ? 1.f : 0.f;
        std::vector<float> values = frame;
        const float u = unit(rng);
        // For each frame: 5% fully silent, 3% with the first 12 bins zeroed so only the bass half
        // is left, 42% quantised, the rest noisy. Quantising floors 4 × (0.7v + 0.3u) to quarters,
        // so values lie in {0, 0.25, 0.5, 0.75}; for example v = 1, u = 0.9 gives 0.97, then 3.88,
        // then 0.75.
        if (u < 0.05f)
            std::fill(values.begin(), values.end(), 0.f);
        else if (u < 0.08f)
            std::fill(values.begin(), values.begin() + 12, 0.f);
        else if (u < 0.5f)
            for (float& v : values)
                v = 0.25f * static_cast<float>(static_cast<int>(4.f * (0.7f * v + 0.3f * unit(rng))));
        else
            for (float& v : values)
                v = 0.8f * v + 0.2f * unit(rng);
        // Frame times start at 0 and step by the shared test frame period.
        chroma.appendFrame(values.data(), static_cast<float>(t) * chordtest::kFramePeriod);
    }
}

std::vector<Beat> randomBeats(std::mt19937& rng, int T)
{
    std::uniform_int_distribution<int> gap(1, 9);
    std::vector<Beat> beats;
    int iNumber = 1;
    // Some beats before the first frame and beyond the last one, some sharing a frame.
    for (int iFrame = -3; iFrame < T + 4; iFrame += gap(rng) - 1)
    {
        // Each step moves 0 to 8 frames, so a step of 0 puts two beats on one frame. The walk runs
        // from frame -3 until it reaches T + 4, in bars of three.
        beats.push_back(Beat{static_cast<float>(iFrame) * chordtest::kFramePeriod, iNumber, 3});
        // Beat numbers cycle 1, 2, 3, 1.
        iNumber = iNumber % 3 + 1;
    }
    return beats;
}

// Every public vocabulary, the custom one included, is a parameter of both suites below.
const Veska::ChordDictionaryType kVocabularies[] = {Veska::kChordDictionaryMajorMinor, Veska::kChordDictionaryTriadsSuspended,
                                                    Veska::kChordDictionarySevenths, Veska::kChordDictionarySixths,
                                                    Veska::kChordDictionaryCustom};
} // namespace

class DecodingPaths : public ::testing::TestWithParam<Veska::ChordDictionaryType>
{
};

TEST_P(DecodingPaths, ExampleRecordingDecodesIdentically)
{
    const CTimeSeries<float>& chroma = exampleChroma();
    // Guards against a short or empty front-end result, which would make the comparison vacuous.
    ASSERT_GT(chroma.getNumFrames(), 500);
    for (const Settings& settings : settingsTable(exampleBeats()))
        expectSameDecoding(chroma, GetParam(), settings);
}

TEST_P(DecodingPaths, RandomChromaDecodesIdentically)
{
    // The seed depends on the vocabulary, so each parameter sees different chroma. The beats are
    // drawn from the same generator after the chroma.
    std::mt19937 rng(static_cast<unsigned>(17 + GetParam()));
    // Two independent trials of 120 frames, each run against all 18 settings.
    for (int trial = 0; trial < 2; ++trial)
    {
        const int T = 120;
        CTimeSeries<float> chroma;
        randomChroma(rng, T, chroma);
        for (const Settings& settings : settingsTable(randomBeats(rng, T)))
            expectSameDecoding(chroma, GetParam(), settings);
    }
}

INSTANTIATE_TEST_SUITE_P(Vocabularies, DecodingPaths, ::testing::ValuesIn(kVocabularies));

// The emission model's row of a frame is exactly its state-by-state scores.
TEST(DecodingPathModels, EmissionRowsEqualTheScoresOfEachState)
{
    std::mt19937 rng(3);
    CTimeSeries<float> chroma;
    randomChroma(rng, 200, chroma);
    VeskaUtils::ChordDictionary dictionary;
    // The custom dictionary (with its zero-likelihood entry) and the largest built-in vocabulary.
    dictionary.init(customDictionary(), VeskaUtils::ChordDictionary::kBinary);
    VeskaUtils::ChordDictionary sixths;
    sixths.init(VeskaUtils::ChordDictionary::kTriadsSuspendedSixthsSevenths, VeskaUtils::ChordDictionary::kBinary);
    for (const VeskaUtils::ChordDictionary* pDictionary : {&dictionary, &sixths})
    {
        for (float fKeyWeight : {0.f, 0.3f, 1.f})
        {
            Chromagram2ChordSequenceMapper::Obs2Emission emission(pDictionary, 0, 12, kTrebleWeight, VeskaGlobals::Key(9, 1), fKeyWeight,
                                                                  Chromagram2ChordSequenceMapper::kNoChordWeight);
            const int n = pDictionary->getNumChords();
            std::vector<float> row(static_cast<size_t>(n));
            Vector<float> observation(kColumns);
            for (int t = 0; t < chroma.getNumFrames(); ++t)
            {
                std::memcpy(observation.data(), chroma.getFrame(t), sizeof(float) * kColumns);
                // The whole row must equal getProbability, state by state and bit for bit.
                emission.getProbabilities(t, observation, row.data(), n);
                for (int c = 0; c < n; ++c)
                    ASSERT_TRUE(sameBits(row[static_cast<size_t>(c)], emission.getProbability(c, t, observation))) << "frame " << t << ", state " << c;
            }
            // Asking for more states than the dictionary holds is refused.
            EXPECT_THROW(emission.getProbabilities(0, observation, row.data(), n + 1), std::out_of_range);
            // Twenty values cannot hold a bass half at offset 12, which needs 24.
            Vector<float> tooShort(20);
            tooShort[3] = 1.f;
            EXPECT_THROW(emission.getProbabilities(0, tooShort, row.data(), n), std::invalid_argument);
        }
    }
}

// Described whole, a frame's matrix is what the pairs of the frame give, beat frames included:
// beats before the first frame, two on one frame, one past the last.
TEST(DecodingPathModels, WholeFrameTransitionsMatchThePairs)
{
    VeskaUtils::ChordDictionary dictionary;
    dictionary.init(VeskaUtils::ChordDictionary::kMajorMinor, VeskaUtils::ChordDictionary::kBinary);
    // Beats at -2 and -1 fall before frame 0, two beats share frame 1, and 40 lies past the frames
    // checked.
    const int aiBeatFrames[] = {-2, -1, 1, 1, 2, 5, 9, 40};
    Vector<int> beatToFrame(8);
    std::vector<Beat> beats;
    for (int b = 0; b < 8; ++b)
    {
        beatToFrame[b] = aiBeatFrames[b];
        beats.push_back(Beat{static_cast<float>(aiBeatFrames[b]) * chordtest::kFramePeriod, b % 4 + 1, 4});
    }
    const Vector<int> noBeats;
    // Checked both with the beat mapping and with no beats at all.
    for (const Vector<int>* pMapping : {static_cast<const Vector<int>*>(&beatToFrame), &noBeats})
    {
        for (bool bFrequent : {false, true})
        {
            // Two separate instances, so the pair queries and the whole-frame query share no
            // state.
            Chromagram2ChordSequenceMapper::StateTransition pairs(dictionary, *pMapping, beats, bFrequent);
            Chromagram2ChordSequenceMapper::StateTransition whole(dictionary, *pMapping, beats, bFrequent);
            for (int t = 1; t < 20; ++t)
            {
                float fSame = -1.f, fDifferent = -1.f;
                // Every frame from 1 to 19 must reduce to one same-state value and one
                // different-state value, and all 25 × 25 pair queries must match them.
                ASSERT_TRUE(whole.getUniformTransition(t, fSame, fDifferent));
                for (int j = 0; j < 25; ++j)
                    for (int i = 0; i < 25; ++i)
                        ASSERT_TRUE(sameBits(pairs.getProbability(i, j, t), i == j ? fSame : fDifferent)) << "frame " << t;
            }
        }
    }
}
