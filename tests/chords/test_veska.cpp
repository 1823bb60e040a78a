/*
 * Tests the return codes of the library facade across its life cycle: fresh, initialised, after
 * pre-processing and after processing. A table pairs each call with the code expected in each of
 * the four states. Further tests cover initialize's argument checks, a second initialize, instance
 * creation, appending results, failed runs, allocation failure through a custom allocator, and
 * audio with infinite, NaN or huge samples. The recording, feeding, chunk building and result
 * description come from the veskatest helpers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Veska.h"
#include "VeskaTestSupport.h"
#include "trvAllocator.h"

using tervan::Veska;
using namespace veskatest;

namespace
{
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The first second of the test recording: enough for a few frames.
const std::vector<float>& shortRecording()
{
    // The first kRate samples, one second, are copied once into a function-local static.
    static const std::vector<float> s(recording().begin(), recording().begin() + static_cast<long>(kRate));
    return s;
}

// States in life-cycle order; each one is reached by running the steps of the ones before it.
enum FacadeState
{
    kFresh,
    kInitialised,
    kPreProcessed,
    kProcessed
};

// Runs initialize, then feed and finishPreProcess, then process, stopping at the requested state;
// the EXPECTs flag a setup step that fails.
std::unique_ptr<Veska> facadeIn(FacadeState state)
{
    auto veska = std::make_unique<Veska>();
    if (state == kFresh)
        return veska;
    EXPECT_EQ(veska->initialize(kRate, static_cast<int>(shortRecording().size()), 1), 0);
    if (state == kInitialised)
        return veska;
    EXPECT_EQ(feed(*veska, shortRecording()), 0);
    EXPECT_EQ(veska->finishPreProcess(), 0);
    if (state == kProcessed)
    {
        EXPECT_EQ(veska->process(false), 0);
    }
    return veska;
}

// One call together with its expected code in each state, indexed by FacadeState.
struct Operation
{
    const char* name;
    std::function<int(Veska&)> call;
    int codes[4];  // fresh, initialised, pre-processed, processed
};

std::vector<Operation> operations()
{
    // The statics outlive the lambdas built by pushed, which capture the samples by reference.
    static const std::vector<float> block(1024, 0.1f);
    // 16385 samples gets 2 in the initialised state, where a 1024-sample block gets 0.
    static const std::vector<float> tooLong(16385, 0.1f);
    // Two chord segments of ideal chroma, four frames each.
    static const std::vector<unsigned char> chunk =
        chromaChunk({{idealChroma(0, {0, 4, 7}), 4}, {idealChroma(9, {0, 3, 7}), 4}});
    const auto pushed = [](const std::vector<float>& samples) {
        return [&samples](Veska& v) {
            const float* channels[1] = {samples.data()};
            return static_cast<int>(v.preProcess(channels, static_cast<int>(samples.size())));
        };
    };
    const auto exported = [](Veska::DataChunkCheckpoint checkpoint) {
        return [checkpoint](Veska& v) {
            // Each export writes into its own 1 MiB buffer.
            std::vector<unsigned char> buffer(1 << 20);
            return static_cast<int>(v.getDataChunk(buffer.data(), checkpoint));
        };
    };
    // Captured by value into mutable lambdas, so each call writes only its own copy.
    float fTuning = 0.f;
    uint64_t size = 0;
    // In this table a fresh facade returns 6 for every call but initialize. process and the
    // exports return 7 until pre-processing is finished, preProcess and finishPreProcess return 3
    // after it, and getResult returns 8 until process has run; the chroma export also returns 8
    // before processing.
    return {
        {"initialize", [](Veska& v) { return int(v.initialize(44100.f, 1000, 2)); }, {0, 0, 0, 0}},
        {"initialize NaN Hz", [](Veska& v) { return int(v.initialize(kNaN, 1000, 2)); }, {2, 2, 2, 2}},
        {"initialize 3 MHz", [](Veska& v) { return int(v.initialize(3e6f, 1000, 2)); }, {2, 2, 2, 2}},
        {"setTuningFrequency 440", [](Veska& v) { return int(v.setTuningFrequency(440.f)); }, {6, 0, 0, 0}},
        {"setTuningFrequency NaN", [](Veska& v) { return int(v.setTuningFrequency(kNaN)); }, {6, 2, 2, 2}},
        {"getTuningFrequency", [fTuning](Veska& v) mutable { return int(v.getTuningFrequency(fTuning)); }, {6, 7, 0, 0}},
        {"setKey A minor", [](Veska& v) { return int(v.setKey(VeskaGlobals::Key(9, 1), 0.5f)); }, {6, 0, 0, 0}},
        {"setKey without root", [](Veska& v) { return int(v.setKey(VeskaGlobals::Key(), 0.5f)); }, {6, 2, 2, 2}},
        {"setBassWeight NaN", [](Veska& v) { return int(v.setBassWeight(kNaN)); }, {6, 2, 2, 2}},
        {"setChordDictionaryType 1", [](Veska& v) { return int(v.setChordDictionaryType(Veska::kChordDictionaryTriadsSuspended)); }, {6, 0, 0, 0}},
        {"setChordDictionaryType 4", [](Veska& v) { return int(v.setChordDictionaryType(Veska::kChordDictionaryCustom)); }, {6, 2, 2, 2}},
        {"setCustomChordDictionary", [](Veska& v) { return int(v.setCustomChordDictionary({})); }, {6, 0, 0, 0}},
        {"preProcess", pushed(block), {6, 0, 3, 3}},
        {"preProcess 16385 frames", pushed(tooLong), {6, 2, 3, 3}},
        {"finishPreProcess", [](Veska& v) { return int(v.finishPreProcess()); }, {6, 0, 3, 3}},
        {"process", [](Veska& v) { return int(v.process(true)); }, {6, 7, 0, 0}},
        {"process on beats", [](Veska& v) { return int(v.process({{0.2f, 1, 2}, {0.6f, 2, 2}}, true, false)); }, {6, 7, 0, 0}},
        {"process null tracker", [](Veska& v) { return int(v.process(static_cast<const CLunvexResultIf*>(nullptr), false)); }, {6, 2, 2, 2}},
        {"getResult", [](Veska& v) { std::vector<Veska::ChordSequenceElement> r; return int(v.getResult(r, false)); }, {6, 8, 8, 0}},
        {"getDataChunkSizeInBytes", [size](Veska& v) mutable { return int(v.getDataChunkSizeInBytes(size, Veska::kDataChunkSpectrogram)); }, {6, 7, 0, 0}},
        {"getDataChunk 0", exported(Veska::kDataChunkSpectrogram), {6, 7, 0, 0}},
        {"getDataChunk 1", exported(Veska::kDataChunkChroma), {6, 7, 8, 0}},
        {"setDataChunk", [](Veska& v) { return int(v.setDataChunk(chunk.data(), static_cast<int>(chunk.size()))); }, {6, 0, 0, 0}},
    };
}
} // namespace

TEST(VeskaFacade, CodesByStateAndOperation)
{
    const char* const stateNames[4] = {"fresh", "initialised", "pre-processed", "processed"};
    for (const Operation& op : operations())
        for (int state = kFresh; state <= kProcessed; ++state)
        {
            SCOPED_TRACE(std::string(op.name) + " when " + stateNames[state]);
            // Each pairing gets a newly built facade, so one call cannot change what the next one
            // sees.
            std::unique_ptr<Veska> veska = facadeIn(static_cast<FacadeState>(state));
            EXPECT_EQ(op.call(*veska), op.codes[state]);
        }
}

TEST(VeskaFacade, FreshFacade)
{
    Veska veska;
    EXPECT_FALSE(veska.isInitialized());
    // A fresh facade starts with the sixths dictionary.
    EXPECT_EQ(veska.getChordDictionaryType(), Veska::kChordDictionarySixths);
    EXPECT_STREQ(Veska::getVersion(), "2.1.5-develop+45e3032");
    EXPECT_STREQ(Veska::getBuildDate(), "Jul 22 2022");
}

TEST(VeskaFacade, InitializeChecksItsArguments)
{
    Veska veska;
    const float inf = std::numeric_limits<float>::infinity();
    // Rates below 16000 or above 768000, non-finite rates and zero are all refused with 2; the two
    // limits themselves are accepted below.
    for (float fRate : {15999.f, 768001.f, 3e6f, kNaN, inf, -inf, 0.f})
        EXPECT_EQ(veska.initialize(fRate, 44100, 2), 2) << fRate;
    // A zero sample count, zero channels or negative values are refused too.
    EXPECT_EQ(veska.initialize(44100.f, 0, 2), 2);
    EXPECT_EQ(veska.initialize(44100.f, 1, 0), 2);
    EXPECT_EQ(veska.initialize(44100.f, -5, -1), 2);
    // All these refusals leave the facade uninitialised.
    EXPECT_FALSE(veska.isInitialized());
    EXPECT_EQ(veska.initialize(16000.f, 1, 1), 0);
    EXPECT_EQ(veska.initialize(768000.f, 1, 1), 0);
    // A refused initialize keeps the analysis there is.
    EXPECT_EQ(veska.setChordDictionaryType(Veska::kChordDictionaryMajorMinor), 0);
    // The refused call keeps both the initialised state and the chosen dictionary.
    EXPECT_EQ(veska.initialize(15999.f, 44100, 2), 2);
    EXPECT_TRUE(veska.isInitialized());
    EXPECT_EQ(veska.getChordDictionaryType(), Veska::kChordDictionaryMajorMinor);
}

TEST(VeskaFacade, SecondInitializeStartsAfresh)
{
    std::unique_ptr<Veska> veska = facadeIn(kProcessed);
    ASSERT_EQ(veska->setChordDictionaryType(Veska::kChordDictionaryTriadsSuspended), 0);
    // A successful initialize clears the result, so getResult returns 8, and restores the default
    // dictionary.
    ASSERT_EQ(veska->initialize(16000.f, 100, 1), 0);
    std::vector<Veska::ChordSequenceElement> result;
    EXPECT_EQ(veska->getResult(result, false), 8);
    EXPECT_EQ(veska->getChordDictionaryType(), Veska::kChordDictionarySixths);
}

TEST(VeskaFacade, CreateInstance)
{
    tervan::VeskaIf* handle = nullptr;
    tervan::VeskaIf::CreateInstance(handle, 44100.f, 1000, 2);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(static_cast<Veska*>(handle)->isInitialized());
    tervan::VeskaIf* const created = handle;

    // A failed creation leaves the handle null, whatever it held.
    tervan::VeskaIf::CreateInstance(handle, 44100.f, 1000, 0);
    EXPECT_EQ(handle, nullptr);
    // The handle is reset to a non-null value so the next call shows that a failure nulls it
    // regardless of what it held.
    handle = created;
    tervan::VeskaIf::CreateInstance(handle, kNaN, 1000, 2);
    EXPECT_EQ(handle, nullptr);
    // created still points at the first instance, which is deleted here.
    delete created;
}

TEST(VeskaFacade, ResultListAppendsAndIsDestroyed)
{
    std::unique_ptr<Veska> veska = facadeIn(kProcessed);
    tervan::VeskaResultIf* list = new tervan::VeskaResultIf();
    ASSERT_EQ(veska->getResult(*list, false), 0);
    const size_t n = list->size();
    ASSERT_GT(n, 0u);
    // getResult appends instead of replacing: the list doubles, and both halves describe the same
    // chords.
    ASSERT_EQ(veska->getResult(*list, false), 0);
    ASSERT_EQ(list->size(), 2 * n);
    EXPECT_EQ(describe(std::vector<Veska::ChordSequenceElement>(list->begin(), list->begin() + static_cast<long>(n))),
              describe(std::vector<Veska::ChordSequenceElement>(list->begin() + static_cast<long>(n), list->end())));
    // DestroyInstance nulls the pointer, and calling it again on the null pointer is accepted.
    tervan::VeskaResultIf::DestroyInstance(list);
    EXPECT_EQ(list, nullptr);
    tervan::VeskaResultIf::DestroyInstance(list);
    EXPECT_EQ(list, nullptr);
}

TEST(VeskaFacade, FailedRunLeavesNoResult)
{
    std::unique_ptr<Veska> veska = facadeIn(kProcessed);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A NaN beat time fails the run with 2, and the earlier result is discarded, so getResult
    // returns 8 with nothing written.
    EXPECT_EQ(veska->process({{0.1f, 1, 4}, {nan, 2, 4}}, false, false), 2);
    std::vector<Veska::ChordSequenceElement> result;
    EXPECT_EQ(veska->getResult(result, false), 8);
    EXPECT_TRUE(result.empty());
    // A plain process afterwards runs normally again.
    EXPECT_EQ(veska->process(false), 0);
    EXPECT_EQ(veska->getResult(result, false), 0);
}

namespace
{
void* failingMalloc(int, trvAlloc::MemoryAlignment_t)
{
    // Every request fails, whatever the size or alignment.
    return nullptr;
}

// Every allocation through the library's allocator fails while it lives.
struct AllocatorOutage
{
    // Scoped: the default allocator comes back when the object goes out of scope.
    AllocatorOutage() { trvAllocatorIf::setCustomAllocator(failingMalloc); }
    ~AllocatorOutage() { trvAllocatorIf::setCustomAllocator(trvAllocator::defaultMalloc); }
};
} // namespace

TEST(VeskaFacade, OutOfMemoryIsCodeOne)
{
    Veska veska;
    {
        const AllocatorOutage outage;
        // initialize reports 1 under the outage and leaves the facade uninitialised.
        EXPECT_EQ(veska.initialize(16000.f, 100, 1), 1);
    }
    EXPECT_FALSE(veska.isInitialized());

    ASSERT_EQ(veska.initialize(16000.f, 100, 1), 0);
    const std::vector<unsigned char> chunk = chromaChunk({{idealChroma(0, {0, 4, 7}), 4}});
    // A loaded chroma chunk lets process run without any audio.
    ASSERT_EQ(veska.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
    ASSERT_EQ(veska.process(false), 0);
    {
        const AllocatorOutage outage;
        EXPECT_EQ(veska.process(false), 1);
        uint64_t size = 0;
        // The size query still succeeds during the outage.
        ASSERT_EQ(veska.getDataChunkSizeInBytes(size, Veska::kDataChunkChroma), 0);
        std::vector<unsigned char> bytes(static_cast<size_t>(size));
        // Elsewhere out of memory is the catch-all.
        EXPECT_EQ(veska.getDataChunk(bytes.data(), Veska::kDataChunkChroma), 10);
    }
    std::vector<Veska::ChordSequenceElement> result;
    // The failed process leaves no result, and once the allocator is restored, process works
    // again.
    EXPECT_EQ(veska.getResult(result, false), 8);
    EXPECT_EQ(veska.process(false), 0);
}

// Damaged or mis-scaled audio still gives the recording's chords, finite scores, and chunks that
// the library reads back.
TEST(VeskaFacade, ExtremeSamplesGiveFiniteResultsAndReadableChunks)
{
    // A lambda, so that its ASSERTs can return early from void.
    const auto analyse = [](const std::vector<float>& samples, std::vector<Veska::ChordSequenceElement>& result) {
        Veska veska;
        ASSERT_EQ(veska.initialize(kRate, static_cast<int>(samples.size()), 1), 0);
        ASSERT_EQ(feed(veska, samples), 0);
        ASSERT_EQ(veska.finishPreProcess(), 0);
        // The spectrogram is exported before process and the chroma after it.
        const std::vector<unsigned char> spectrogram = exportChunk(veska, Veska::kDataChunkSpectrogram);
        ASSERT_EQ(veska.process(false), 0);
        ASSERT_EQ(veska.getResult(result, false), 0);
        const std::vector<unsigned char> chroma = exportChunk(veska, Veska::kDataChunkChroma);
        for (const std::vector<unsigned char>* pChunk : {&spectrogram, &chroma})
        {
            // Each chunk is read back by a fresh facade initialised with a single sample and
            // channel.
            Veska copy;
            ASSERT_EQ(copy.initialize(kRate, 1, 1), 0);
            EXPECT_EQ(copy.setDataChunk(pChunk->data(), static_cast<int>(pChunk->size())), 0);
        }
    };
    const auto names = [](const std::vector<Veska::ChordSequenceElement>& result) {
        std::string text;
        for (const auto& e : result)
            text += e.chord.GetName() + " ";
        return text;
    };
    std::vector<Veska::ChordSequenceElement> expected;
    analyse(recording(), expected);

    // One second into the recording, inside the first chord.
    const size_t iMusic = static_cast<size_t>(kRate);  // inside the C major chord
    std::vector<float> infinite = recording(), notANumber = recording(), scaled = recording();
    infinite[iMusic] = std::numeric_limits<float>::infinity();
    notANumber[iMusic] = kNaN;
    for (float& x : scaled)
        x *= 1e30f;
    for (const auto& c : {std::make_pair("one infinite sample", &infinite), std::make_pair("one NaN sample", &notANumber),
                          std::make_pair("scaled by 1e30", &scaled)})
    {
        SCOPED_TRACE(c.first);
        std::vector<Veska::ChordSequenceElement> result;
        analyse(*c.second, result);
        // The chord names must match those of the unaltered recording, and every probability must
        // be finite.
        EXPECT_EQ(names(result), names(expected));
        for (const auto& e : result)
        {
            EXPECT_TRUE(std::isfinite(e.probability)) << describe(result);
            for (const auto& candidate : e.candidates)
                ASSERT_TRUE(std::isfinite(candidate.probability));
        }
    }
}
