/*
 * Tests the export and import of analysis chunks through the Veska facade and through VeskaImpl. A
 * spectrogram chunk can be exported once pre-processing has finished, and a chroma chunk once
 * process has run. Chunks are built by the test-support helpers or exported from an analysis of
 * the test recording, then handed to setDataChunk on another instance. The tests pin the byte
 * layout and sizes, the return code of each call in each state, a table of refused chunks, and
 * that a round trip through either chunk decodes to the chord sequence the original produced.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Veska.h"
#include "VeskaImpl.h"
#include "VeskaTestSupport.h"

using tervan::Veska;
using namespace veskatest;

namespace
{
// Sample count of the shared test recording, passed to initialize so the declared length matches
// exactly what feed delivers.
const int kLength = static_cast<int>(recording().size());

// A facade that has analysed the test recording.
void preProcessed(Veska& veska)
{
    // Mono at kRate with the recording's exact length, and each step must answer 0. A failed
    // ASSERT here returns only from this helper, not from the calling test.
    ASSERT_EQ(veska.initialize(kRate, kLength, 1), 0);
    ASSERT_EQ(feed(veska, recording()), 0);
    ASSERT_EQ(veska.finishPreProcess(), 0);
}

// Ideal chroma for a root and its intervals: C major is root 0 with 0, 4, 7, and G major is root 7
// with the same intervals.
const std::vector<float> kCMajor = idealChroma(0, {0, 4, 7});
const std::vector<float> kGMajor = idealChroma(7, {0, 4, 7});

std::vector<unsigned char> hundredFrameChroma()
{
    // Fifty frames of C major, then fifty of G major. At 96 bytes a frame after a 20-byte header,
    // that is 20 + 9600 = 9620 bytes, the size the next test checks.
    return chromaChunk({{kCMajor, 50}, {kGMajor, 50}});
}

std::vector<float> spectrogramValues(uint32_t F)
{
    // F frames of kSpectrogramBins floats cycling -7.0, -6.9, … with period 71, where index 70
    // gives -7 + 7.0 = 0. Every value stays within the -7 .. 0 range that the "spectrogram above
    // zero" and "below -7" cases show is enforced.
    std::vector<float> values(F * kSpectrogramBins);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = -7.f + static_cast<float>(i % 71) * 0.1f;
    return values;
}
} // namespace

TEST(VeskaDataChunk, SpectrogramChunkHasItsHeaderAndRestoresTheAnalysis)
{
    Veska a;
    preProcessed(a);
    uint64_t size = 0;
    ASSERT_EQ(a.getDataChunkSizeInBytes(size, Veska::kDataChunkSpectrogram), 0);
    const std::vector<unsigned char> chunk = exportChunk(a, Veska::kDataChunkSpectrogram);
    ASSERT_EQ(chunk.size(), size);
    // The size is 24 header bytes plus 4 bytes per bin per frame, so F is recovered by inverting
    // that. The next assert confirms there is no remainder.
    const uint32_t F = static_cast<uint32_t>((size - 24) / (4 * kSpectrogramBins));
    ASSERT_EQ(size, 24 + 4ull * kSpectrogramBins * F);
    // 4.5 × 5512 / 551 ≈ 45.0 frames, matched within two; 5512 / 551 ≈ 10.0 network frames per
    // second.
    EXPECT_NEAR(F, 4.5 * 5512 / 551, 2.0);  // about ten frames per second

    // Bytes 0..11 are fixed for a spectrogram chunk, and offset 4 holds the version word that
    // AnyFormatVersionIsRead reads back. Bytes 12..15 hold F high byte first, and bytes 16..19
    // hold the checkpoint word, zero here; the "checkpoint" cases below rewrite that offset.
    const std::vector<unsigned char> header = {0x00, 0x76, 0x72, 0x74, 0x00, 0x00, 0x4E, 0x89, 0x00, 0x00, 0x00, 0xB4,
                                               uint8_t(F >> 24),  uint8_t(F >> 16), uint8_t(F >> 8), uint8_t(F),
                                               0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(std::vector<unsigned char>(chunk.begin(), chunk.begin() + 20), header);
    float fTuning = 0.f;
    ASSERT_EQ(a.getTuningFrequency(fTuning), 0);
    uint32_t tuningBits;
    // The tuning is stored as the float's raw bits, so it is compared bitwise with the word at
    // offset 20 rather than as a float.
    std::memcpy(&tuningBits, &fTuning, 4);
    EXPECT_EQ(wordAt(chunk, 20), tuningBits);

    Veska b;
    // The importer is set up with a different rate, length and channel count, yet it re-exports
    // the chunk byte for byte.
    ASSERT_EQ(b.initialize(44100.f, 1, 2), 0);
    ASSERT_EQ(b.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
    float fImported = 0.f;
    EXPECT_EQ(b.getTuningFrequency(fImported), 0);
    EXPECT_EQ(fImported, fTuning);
    EXPECT_EQ(exportChunk(b, Veska::kDataChunkSpectrogram), chunk);
    // Once a spectrogram has been imported, further pre-processing is refused with 3. There is no
    // result (8) until process runs.
    EXPECT_EQ(b.preProcess(nullptr, 0), 3);
    EXPECT_EQ(b.finishPreProcess(), 3);
    std::vector<Veska::ChordSequenceElement> result;
    EXPECT_EQ(b.getResult(result, false), 8);
}

TEST(VeskaDataChunk, ChromaChunkOfHundredFramesIs9620Bytes)
{
    const std::vector<unsigned char> chunk = hundredFrameChroma();
    ASSERT_EQ(chunk.size(), 9620u);
    Veska veska;
    ASSERT_EQ(veska.initialize(16000.f, 1, 1), 0);
    // One byte short of the size the header implies is refused with 9; only the exact size is
    // accepted.
    EXPECT_EQ(veska.setDataChunk(chunk.data(), 9619), 9);
    ASSERT_EQ(veska.setDataChunk(chunk.data(), 9620), 0);
    uint64_t size = 0;
    EXPECT_EQ(veska.getDataChunkSizeInBytes(size, Veska::kDataChunkChroma), 0);
    EXPECT_EQ(size, 9620u);
    EXPECT_EQ(exportChunk(veska, Veska::kDataChunkChroma), chunk);
    // A chroma carries no tuning, and there is no spectrogram to export.
    float fTuning = -1.f;
    // The failing query leaves its output at the -1 the test put there.
    EXPECT_EQ(veska.getTuningFrequency(fTuning), 7);
    EXPECT_EQ(fTuning, -1.f);
    // Asking a chroma-only instance for a spectrogram answers 8, from both the size query and the
    // export.
    EXPECT_EQ(veska.getDataChunkSizeInBytes(size, Veska::kDataChunkSpectrogram), 8);
    std::vector<unsigned char> buffer(100);
    EXPECT_EQ(veska.getDataChunk(buffer.data(), Veska::kDataChunkSpectrogram), 8);
}

TEST(VeskaDataChunk, AnyFormatVersionIsRead)
{
    std::vector<float> values;
    for (int k = 0; k < 4; ++k)
        values.insert(values.end(), kCMajor.begin(), kCMajor.end());
    // Four C-major frames built with a version word of 7 are accepted.
    const std::vector<unsigned char> chunk = makeChunk(1, kChromaColumns, 4, values, 0.f, 7u);
    Veska veska;
    ASSERT_EQ(veska.initialize(16000.f, 1, 1), 0);
    EXPECT_EQ(veska.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
    // The export writes the current version.
    EXPECT_EQ(wordAt(exportChunk(veska, Veska::kDataChunkChroma), 4), 20105u);
}

TEST(VeskaDataChunk, ExportCodes)
{
    Veska veska;
    ASSERT_EQ(veska.initialize(kRate, kLength, 1), 0);
    uint64_t size = 12345;
    std::vector<unsigned char> buffer(64);
    // Before finishPreProcess there is no spectrogram. Both calls answer 7, and size keeps its
    // 12345.
    EXPECT_EQ(veska.getDataChunkSizeInBytes(size, Veska::kDataChunkSpectrogram), 7);
    EXPECT_EQ(veska.getDataChunk(buffer.data(), Veska::kDataChunkSpectrogram), 7);
    EXPECT_EQ(size, 12345u);
    ASSERT_EQ(feed(veska, recording()), 0);
    ASSERT_EQ(veska.finishPreProcess(), 0);

    // Checkpoint values outside the enum, and a null destination buffer, are invalid arguments
    // (2).
    EXPECT_EQ(veska.getDataChunkSizeInBytes(size, static_cast<Veska::DataChunkCheckpoint>(2)), 2);
    EXPECT_EQ(veska.getDataChunkSizeInBytes(size, static_cast<Veska::DataChunkCheckpoint>(-1)), 2);
    EXPECT_EQ(veska.getDataChunk(buffer.data(), static_cast<Veska::DataChunkCheckpoint>(2)), 2);
    EXPECT_EQ(veska.getDataChunk(nullptr, Veska::kDataChunkSpectrogram), 2);
    // The chroma exists after the first processing run; before it, its size query answers as
    // its export does.
    EXPECT_EQ(veska.getDataChunk(buffer.data(), Veska::kDataChunkChroma), 8);
    size = 12345;
    EXPECT_EQ(veska.getDataChunkSizeInBytes(size, Veska::kDataChunkChroma), 8);
    EXPECT_EQ(size, 12345u);
    uint64_t spectrogramSize = 0;
    ASSERT_EQ(veska.getDataChunkSizeInBytes(spectrogramSize, Veska::kDataChunkSpectrogram), 0);
    ASSERT_EQ(veska.process(false), 0);
    ASSERT_EQ(veska.getDataChunkSizeInBytes(size, Veska::kDataChunkChroma), 0);
    // F spectrogram frames become 2F chroma frames of 96 bytes; for example, F = 45 would give 20
    // + 96 × 90 = 8660 bytes.
    const uint64_t F = (spectrogramSize - 24) / (4 * kSpectrogramBins);
    EXPECT_EQ(size, 20 + 96 * 2 * F);
}

namespace
{
// One chunk that setDataChunk must refuse, with the size argument passed alongside it and the code
// expected back. The size may disagree with the bytes on purpose.
struct RefusedChunk
{
    const char* name;
    std::vector<unsigned char> bytes;
    int size;  // bytes.size() when -2
    int code;
};

// Works on a copy taken by value, so each case spoils its own copy of the base chunk.
std::vector<unsigned char> withByte(std::vector<unsigned char> bytes, size_t offset, unsigned char value)
{
    bytes[offset] = value;
    return bytes;
}

// Writes value at offset high byte first, the same order the header uses for the frame count and
// checkpoint.
std::vector<unsigned char> withWord(std::vector<unsigned char> bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (24 - 8 * i));
    return bytes;
}

// Stores the float's bit pattern through withWord, in the same byte order as the tuning word.
std::vector<unsigned char> withFloat(std::vector<unsigned char> bytes, size_t offset, float value)
{
    uint32_t u;
    std::memcpy(&u, &value, 4);
    return withWord(bytes, offset, u);
}

std::vector<RefusedChunk> refusedChunks()
{
    const std::vector<unsigned char> chroma = hundredFrameChroma();
    // A valid base of three in-range spectrogram frames with a 441 Hz tuning, which the cases
    // below spoil one field at a time.
    const std::vector<unsigned char> spectrogram = makeChunk(0, kSpectrogramBins, 3, spectrogramValues(3), 441.f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 24 + 720 F and 20 + 96 F that wrap to these small sizes in 32 bits.
    const uint32_t wrappingSpectrogramFrames = 95443718u;  // 24 + 720 F = 16 x 2^32 + 248
    // 52 is the real size of the zero-frame chroma chunk built below: 20 header bytes plus 8
    // floats.
    const uint32_t wrappingChromaFrames = 44739243u;       // 20 + 96 F = 2^32 + 52
    // The valid chroma with one extra byte, so the size argument matches the bytes but not the
    // header.
    std::vector<unsigned char> chromaPlusOne = chroma;
    chromaPlusOne.push_back(0);

    // Every case expects 9 except a checkpoint word other than the two known ones, which answers 2
    // like an unknown checkpoint on export. Offset 9616 is the last float of the 9620-byte chroma.
    // Chroma chunks of zero or one frame are refused, and tunings of 0 Hz, 500 Hz or NaN are
    // refused as well.
    return {
        {"empty", {}, 0, 9},
        {"header cut short", chroma, 19, 9},
        {"chroma one byte short", chroma, 9619, 9},
        {"chroma one byte long", chromaPlusOne, -2, 9},
        {"spectrogram one byte short", spectrogram, static_cast<int>(spectrogram.size()) - 1, 9},
        {"first byte not zero", withByte(chroma, 0, 0x01), -2, 9},
        {"tag not reversed", withWord(chroma, 0, 0x74727600u), -2, 9},
        {"chroma of 25 values", makeChunk(1, 25, 4, std::vector<float>(100, 0.5f)), -2, 9},
        {"spectrogram of 24 values", makeChunk(0, 24, 4, std::vector<float>(96, -1.f)), -2, 9},
        {"spectrogram size wraps", withWord(makeChunk(0, kSpectrogramBins, 0, std::vector<float>(56, -1.f)), 12, wrappingSpectrogramFrames), -2, 9},
        {"chroma size wraps", withWord(makeChunk(1, kChromaColumns, 0, std::vector<float>(8, 0.f)), 12, wrappingChromaFrames), -2, 9},
        {"negative size", chroma, -1, 9},
        {"most negative size", chroma, INT_MIN, 9},
        {"one chroma frame", makeChunk(1, kChromaColumns, 1, kCMajor), -2, 9},
        {"no chroma frame", makeChunk(1, kChromaColumns, 0, {}), -2, 9},
        {"chroma NaN", withFloat(chroma, 20 + 4 * 777, nan), -2, 9},
        {"chroma infinite", withFloat(chroma, 9616, -inf), -2, 9},
        {"spectrogram NaN", withFloat(spectrogram, 24 + 4 * 300, nan), -2, 9},
        // Values the network never gives (sigmoid outputs), or the standardisation never makes.
        {"chroma negative", withFloat(chroma, 20 + 4 * 30, -0.25f), -2, 9},
        {"chroma above one", withFloat(chroma, 20 + 4 * 31, 1.5f), -2, 9},
        {"chroma 1e20", withFloat(chroma, 20 + 4 * 32, 1e20f), -2, 9},
        {"spectrogram above zero", withFloat(spectrogram, 24 + 4 * 7, 0.5f), -2, 9},
        {"spectrogram below -7", withFloat(spectrogram, 24 + 4 * 8, -8.f), -2, 9},
        {"spectrogram huge", withFloat(spectrogram, 24 + 4 * 9, -3e38f), -2, 9},
        {"tuning 500 Hz", withFloat(spectrogram, 20, 500.f), -2, 9},
        {"tuning NaN", withFloat(spectrogram, 20, nan), -2, 9},
        {"tuning 0 Hz", withFloat(spectrogram, 20, 0.f), -2, 9},
        {"checkpoint 2", withWord(chroma, 16, 2), -2, 2},
        {"checkpoint -1", withWord(chroma, 16, 0xFFFFFFFFu), -2, 2},
    };
}
} // namespace

TEST(VeskaDataChunk, RefusedChunksChangeNothing)
{
    // One instance still pre-processing, one holding an imported chroma.
    Veska fresh, holding;
    ASSERT_EQ(fresh.initialize(16000.f, 1000, 1), 0);
    ASSERT_EQ(holding.initialize(16000.f, 1000, 1), 0);
    // Three frames each of G major and C major. holding must still export exactly this after every
    // refusal.
    const std::vector<unsigned char> held = chromaChunk({{kGMajor, 3}, {kCMajor, 3}});
    ASSERT_EQ(holding.setDataChunk(held.data(), static_cast<int>(held.size())), 0);

    for (const RefusedChunk& c : refusedChunks())
    {
        SCOPED_TRACE(c.name);
        const int size = c.size == -2 ? static_cast<int>(c.bytes.size()) : c.size;
        // Never handed a null pointer: an empty chunk still has an address.
        const unsigned char dummy = 0;
        const unsigned char* p = c.bytes.empty() ? &dummy : c.bytes.data();
        // Each refusal must leave both instances as they were; the checks after the loop confirm
        // it.
        EXPECT_EQ(fresh.setDataChunk(p, size), c.code);
        EXPECT_EQ(holding.setDataChunk(p, size), c.code);
    }
    // A null pointer is an invalid argument (2) rather than a malformed chunk (9), even with a
    // plausible size.
    EXPECT_EQ(fresh.setDataChunk(nullptr, 9620), 2);
    EXPECT_EQ(holding.setDataChunk(nullptr, 9620), 2);

    uint64_t size = 0;
    // fresh still has nothing to export (7) and still accepts samples, so no refused chunk moved
    // it out of pre-processing.
    EXPECT_EQ(fresh.getDataChunkSizeInBytes(size, Veska::kDataChunkChroma), 7);
    const float silence[16] = {};
    const float* channels[1] = {silence};
    EXPECT_EQ(fresh.preProcess(channels, 16), 0);
    EXPECT_EQ(exportChunk(holding, Veska::kDataChunkChroma), held);
}

TEST(VeskaDataChunk, IdealChromaDecodesAtItsChangeOfChord)
{
    const std::vector<unsigned char> chunk = hundredFrameChroma();
    // VeskaImpl is built directly so that its network-run counter can be read.
    tervan::VeskaImpl impl(16000.f, 1, 1);
    ASSERT_EQ(impl.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
    ASSERT_EQ(impl.process(false), 0);
    std::vector<Veska::ChordSequenceElement> result;
    ASSERT_EQ(impl.getResult(result, false), 0);
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0].chord.GetName(), "C:maj");
    EXPECT_EQ(result[0].startTimeInS, 0.f);
    EXPECT_EQ(result[1].chord.GetName(), "G:maj");
    // Frame 50 of 100, which span 0 .. 49 network frames at 5512 / 551 per second.
    EXPECT_NEAR(result[1].startTimeInS, 50.0 * (49.0 / (5512.0 / 551.0)) / 99.0, 1e-5);
    EXPECT_NEAR(result[1].startTimeInS, 2.474, 5e-4);
    // The imported chroma is decoded as it is: the network does not run.
    EXPECT_EQ(impl.getNumChromaComputations(), 0);
}

namespace
{
// What analyseAndExport gathers: both exported chunks and the chord sequence the original decoded.
struct Exported
{
    std::vector<unsigned char> spectrogram, chroma;
    std::vector<Veska::ChordSequenceElement> result;
};

// Analyses a mono recording at the test rate, exporting both checkpoints on the way.
void analyseAndExport(tervan::VeskaImpl& original, const std::vector<float>& samples, Exported& out)
{
    ASSERT_EQ(feed(original, samples), 0);
    ASSERT_EQ(original.finishPreProcess(), 0);
    // Each chunk is taken at the first point it can be exported: the spectrogram after
    // finishPreProcess and the chroma after process (see ExportCodes). The ASSERTs abort only this
    // helper.
    out.spectrogram = exportChunk(original, Veska::kDataChunkSpectrogram);
    ASSERT_EQ(original.process(false), 0);
    out.chroma = exportChunk(original, Veska::kDataChunkChroma);
    ASSERT_EQ(original.getResult(out.result, false), 0);
    ASSERT_FALSE(out.result.empty());
}
} // namespace

TEST(VeskaDataChunk, RoundTripsReproduceTheResult)
{
    tervan::VeskaImpl original(kRate, kLength, 1);
    Exported exported;
    analyseAndExport(original, recording(), exported);
    const std::vector<unsigned char>& spectrogram = exported.spectrogram;
    const std::vector<unsigned char>& chroma = exported.chroma;
    const std::vector<Veska::ChordSequenceElement>& expected = exported.result;

    // Another rate and two channels: the decoded result below depends only on the imported chunk.
    tervan::VeskaImpl fromSpectrogram(44100.f, 1, 2);
    ASSERT_EQ(fromSpectrogram.setDataChunk(spectrogram.data(), static_cast<int>(spectrogram.size())), 0);
    // The leading silence is found again: its chroma is zero in both.
    EXPECT_GE(original.getFrontEnd().getSilentFrames().size(), 3u);
    EXPECT_EQ(fromSpectrogram.getFrontEnd().getSilentFrames(), original.getFrontEnd().getSilentFrames());
    ASSERT_EQ(fromSpectrogram.process(false), 0);
    // From a spectrogram, process runs the network once and produces the very chroma bytes the
    // original exported.
    EXPECT_EQ(fromSpectrogram.getNumChromaComputations(), 1);
    EXPECT_EQ(exportChunk(fromSpectrogram, Veska::kDataChunkChroma), chroma);

    tervan::VeskaImpl fromChroma(44100.f, 1, 2);
    ASSERT_EQ(fromChroma.setDataChunk(chroma.data(), static_cast<int>(chroma.size())), 0);
    ASSERT_EQ(fromChroma.process(false), 0);
    // From a chroma, process decodes without running the network.
    EXPECT_EQ(fromChroma.getNumChromaComputations(), 0);

    for (tervan::VeskaImpl* pCopy : {&fromSpectrogram, &fromChroma})
    {
        std::vector<Veska::ChordSequenceElement> result;
        ASSERT_EQ(pCopy->getResult(result, false), 0);
        // Both copies must decode to the sequence the original produced.
        EXPECT_EQ(describe(result), describe(expected));
    }
}

TEST(VeskaDataChunk, SpectrogramImportDiscardsAnEarlierChroma)
{
    // The test recording's second half, analysed on its own, imported over the whole one.
    const std::vector<float> second(recording().begin() + recording().size() / 2, recording().end());
    tervan::VeskaImpl half(kRate, static_cast<int>(second.size()), 1);
    ASSERT_EQ(feed(half, second), 0);
    ASSERT_EQ(half.finishPreProcess(), 0);
    const std::vector<unsigned char> chunk = exportChunk(half, Veska::kDataChunkSpectrogram);
    ASSERT_EQ(half.process(false), 0);
    std::vector<Veska::ChordSequenceElement> expected;
    ASSERT_EQ(half.getResult(expected, false), 0);

    tervan::VeskaImpl whole(kRate, kLength, 1);
    ASSERT_EQ(feed(whole, recording()), 0);
    ASSERT_EQ(whole.finishPreProcess(), 0);
    ASSERT_EQ(whole.process(false), 0);
    // Importing into an instance that has already processed replaces its analysis. The old result
    // is gone (8) until process runs again.
    ASSERT_EQ(whole.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
    std::vector<Veska::ChordSequenceElement> result;
    EXPECT_EQ(whole.getResult(result, false), 8);
    ASSERT_EQ(whole.process(false), 0);
    // Two network runs on whole: one for its own recording and one for the imported spectrogram.
    EXPECT_EQ(whole.getNumChromaComputations(), 2);
    ASSERT_EQ(whole.getResult(result, false), 0);
    // The result equals that of the half analysed alone, so nothing of whole's earlier chroma
    // survives.
    EXPECT_EQ(describe(result), describe(expected));
}

TEST(VeskaDataChunk, ChromaRoundingAboveOneIsRead)
{
    // The interpolation between two network frames can leave a value one step above 1.
    std::vector<float> frame = kCMajor;
    // nextafter(1, 2) is 1 + 2^-23 ≈ 1.00000012. It is accepted, while 1.5 is refused in the
    // "chroma above one" case.
    frame[0] = std::nextafter(1.f, 2.f);
    const std::vector<unsigned char> chunk = chromaChunk({{frame, 4}});
    Veska veska;
    ASSERT_EQ(veska.initialize(16000.f, 1, 1), 0);
    EXPECT_EQ(veska.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
}

// Recordings of one or two network frames: whatever the library exports, it imports, and the
// imported analysis decodes as the original did, with beats too.
TEST(VeskaDataChunk, ShortRecordingsRoundTrip)
{
    for (const double dSeconds : {0.02, 0.05, 0.15})
    {
        SCOPED_TRACE(dSeconds);
        std::vector<float> samples;
        appendChord(samples, {57, 61, 64}, dSeconds);
        tervan::VeskaImpl original(kRate, static_cast<int>(samples.size()), 1);
        Exported exported;
        analyseAndExport(original, samples, exported);

        // Both importers are declared with a length of 1 and one channel, whatever the exported
        // recording's length.
        tervan::VeskaImpl fromSpectrogram(kRate, 1, 1), fromChroma(kRate, 1, 1);
        ASSERT_EQ(fromSpectrogram.setDataChunk(exported.spectrogram.data(), static_cast<int>(exported.spectrogram.size())), 0);
        ASSERT_EQ(fromChroma.setDataChunk(exported.chroma.data(), static_cast<int>(exported.chroma.size())), 0);
        for (tervan::VeskaImpl* pCopy : {&fromSpectrogram, &fromChroma})
        {
            ASSERT_EQ(pCopy->process(false), 0);
            std::vector<Veska::ChordSequenceElement> result;
            ASSERT_EQ(pCopy->getResult(result, false), 0);
            EXPECT_EQ(describe(result), describe(exported.result));
            // Decoding again against two beats of a 4/4 bar, at 0 and 0.05 s, must also succeed on
            // each imported analysis.
            EXPECT_EQ(pCopy->process({{0.f, 1, 4}, {0.05f, 2, 4}}, true, false), 0);
        }
    }
}

TEST(VeskaDataChunk, FewFrameChromaHasItsFramePeriod)
{
    for (const int F : {2, 3, 4, 5})
    {
        SCOPED_TRACE(F);
        const std::vector<unsigned char> chunk = chromaChunk({{kCMajor, F}});
        tervan::VeskaImpl impl(16000.f, 1, 1);
        ASSERT_EQ(impl.setDataChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
        const CTimeSeries<float>& series = *impl.getChromaSeries();
        // The chroma of one network frame lasts one chroma period, as the analysis makes it.
        const float fPeriod = F < 4 ? 1.f / (2.f * (5512.f / 551.f)) : (F / 2 - 1) / (5512.f / 551.f) / static_cast<float>(F - 1);
        for (int k = 0; k < F; ++k)
            EXPECT_FLOAT_EQ(series.getTime(k), static_cast<float>(k) * fPeriod);
        // Beats at 0 and 0.1 s must leave the single C major chord as the whole result.
        EXPECT_EQ(impl.process({{0.f, 1, 4}, {0.1f, 2, 4}}, false, false), 0);
        std::vector<Veska::ChordSequenceElement> result;
        ASSERT_EQ(impl.getResult(result, false), 0);
        ASSERT_EQ(result.size(), 1u);
        EXPECT_EQ(result[0].chord.GetName(), "C:maj");
    }
}
