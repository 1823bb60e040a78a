// The tracker's data chunk: layout, round trip, and the chunks an import refuses without
// changing anything.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Lunvex.h"
#include "LunvexTestSupport.h"

namespace
{
using tervan::Lunvex;

// Initializes at 44.1 kHz with one channel, blocks of up to 1024 samples, 60 to 240 BPM and an
// empty meter list. It uses EXPECT rather than ASSERT because gtest's ASSERT macros only compile
// in functions returning void. It returns the tracker so a test can use it in the same statement.
Lunvex& initialised(Lunvex& tracker)
{
    EXPECT_EQ(tracker.initialize(44100.f, 1, 1024, 60.f, 240.f, {}), Lunvex::kNoError);
    return tracker;
}

// Asks for the size first, then lets getDataChunk fill a buffer of exactly that many bytes. The
// tests below check that size as 12 header bytes plus 12 per frame.
std::vector<unsigned char> exported(Lunvex& tracker)
{
    uint64_t size = 0;
    EXPECT_EQ(tracker.getDataChunkSizeInBytes(size), Lunvex::kNoError);
    std::vector<unsigned char> chunk(static_cast<size_t>(size));
    EXPECT_EQ(tracker.getDataChunk(chunk.data()), Lunvex::kNoError);
    return chunk;
}

// process must run before getResult. Both codes are checked, so a failed decode shows up as a test
// failure and not only as an empty vector.
std::vector<Lunvex::Beat> decoded(Lunvex& tracker)
{
    std::vector<Lunvex::Beat> beats;
    EXPECT_EQ(tracker.process(), Lunvex::kNoError);
    EXPECT_EQ(tracker.getResult(beats), Lunvex::kNoError);
    return beats;
}

// Times are compared for exact equality: a trip through the chunk must reproduce the decoding bit
// for bit, not just closely.
void expectSameBeats(const std::vector<Lunvex::Beat>& a, const std::vector<Lunvex::Beat>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        EXPECT_EQ(a[i].timeInS, b[i].timeInS);
        EXPECT_EQ(a[i].numberInBar, b[i].numberInBar);
        EXPECT_EQ(a[i].beatsInBar, b[i].beatsInBar);
    }
}

// The network's output of real audio, exported, restored into a new tracker and exported
// again: the same bytes, and the same beats.
TEST(LunvexDataChunk, RoundTripsByteForByte)
{
    Lunvex writer;
    initialised(writer);
    std::vector<float> audio(44100 * 2);
    // A 300-sample burst at 0.8 comes every 26460 samples, which is 0.6 s at 44.1 kHz and so 100
    // BPM. Between bursts the samples follow a fixed pattern below 0.01.
    for (size_t i = 0; i < audio.size(); ++i)
        audio[i] = (i % 26460 < 300) ? 0.8f : 0.01f * static_cast<float>((i * 7919) % 200) / 200.f;
    // The audio goes in blocks of 1024 with a shorter last block: 88200 samples give 86 full
    // blocks and one of 136.
    for (size_t i = 0; i < audio.size(); i += 1024)
    {
        const float* channel = audio.data() + i;
        ASSERT_EQ(writer.preProcess(&channel, static_cast<int>(std::min<size_t>(1024, audio.size() - i))), Lunvex::kNoError);
    }
    ASSERT_EQ(writer.finishPreProcessing(), Lunvex::kNoError);
    const std::vector<unsigned char> chunk = exported(writer);
    // Each frame is three 4-byte floats after a 12-byte header: 12 + 12 × 201 = 2424 bytes.
    ASSERT_EQ(chunk.size(), 12u + 12u * 201u);  // 196 frames of audio, 5 of the flush
    // The first eight header bytes, tag then version, do not depend on the audio. The refusal test
    // changes byte 3 to make a wrong tag and byte 7 to make a wrong version.
    const unsigned char header[8] = {0x00, 0x76, 0x72, 0x74, 0x00, 0x00, 0x9C, 0xA4};
    EXPECT_EQ(std::memcmp(chunk.data(), header, sizeof(header)), 0);
    // Bytes 8 to 11 hold the frame count, most significant byte first.
    EXPECT_EQ(chunk[8] << 24 | chunk[9] << 16 | chunk[10] << 8 | chunk[11], 201);

    Lunvex reader;
    initialised(reader);
    ASSERT_EQ(reader.setDataChunk(chunk.data(), chunk.size()), Lunvex::kNoError);
    EXPECT_EQ(exported(reader), chunk);
    // setDataChunk without a size reads as many bytes as the header announces, so it is only given
    // a buffer that holds them all.
    Lunvex trusting;
    initialised(trusting);
    ASSERT_EQ(trusting.setDataChunk(chunk.data()), Lunvex::kNoError);
    EXPECT_EQ(exported(trusting), chunk);
    // Decoding the restored output must give exactly the beats of the writer's own output.
    expectSameBeats(decoded(reader), decoded(writer));
}

TEST(LunvexDataChunk, FloatsAreBigEndian)
{
    Lunvex tracker;
    initialised(tracker);
    const tervan::nn::Tensor half = lunvextest::outputOf({{0.5f, 0.25f, 0.25f}});
    // outputOf builds a one-frame network output, so the serialised chunk is 12 + 12 bytes.
    const std::vector<unsigned char> chunk = lunvextest::chunkOf(half);
    ASSERT_EQ(tracker.setDataChunk(chunk.data(), chunk.size()), Lunvex::kNoError);
    const std::vector<unsigned char> back = exported(tracker);
    ASSERT_EQ(back.size(), 24u);
    // These are the three values 0.5, 0.25 and 0.25 as IEEE-754 singles, each most significant
    // byte first, starting right after the 12-byte header.
    const unsigned char values[12] = {0x3F, 0x00, 0x00, 0x00, 0x3E, 0x80, 0x00, 0x00, 0x3E, 0x80, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(back.data() + 12, values, sizeof(values)), 0);
}

// Every refused chunk answers 13 and leaves the tracker as it was: the probabilities and the
// result of the chunk imported before.
TEST(LunvexDataChunk, RefusedChunksChangeNothing)
{
    Lunvex tracker;
    initialised(tracker);
    // This is the accepted import whose state every refused chunk must leave intact, and the beats
    // decoded from it for the final comparison.
    const std::vector<unsigned char> good = lunvextest::chunkOf(lunvextest::peakActivations(1200, 60, 4, 10));
    ASSERT_EQ(tracker.setDataChunk(good.data(), good.size()), Lunvex::kNoError);
    const std::vector<Lunvex::Beat> beats = decoded(tracker);

    // Copies the good chunk and overwrites one value, most significant byte first, at offset 12 +
    // 12 × frame + 4 × column. For frame 7, column 1 that is bytes 100 to 103.
    const auto withFloat = [&good](size_t frame, size_t column, float v) {
        std::vector<unsigned char> chunk(good);
        uint32_t bits = 0;
        std::memcpy(&bits, &v, sizeof(bits));
        for (int b = 0; b < 4; ++b)
            chunk[12 + 12 * frame + 4 * column + static_cast<size_t>(b)] = static_cast<unsigned char>(bits >> (24 - 8 * b));
        return chunk;
    };
    struct Case
    {
        const char* name;
        std::vector<unsigned char> chunk;
        bool bWholeBuffer;  // holds what its header claims: the size-less import may read it too
    };
    std::vector<Case> cases;
    const auto add = [&cases](const char* name, std::vector<unsigned char> chunk, bool bWholeBuffer = true) {
        cases.push_back({name, std::move(chunk), bWholeBuffer});
    };
    // noFrames keeps only the header and sets its count to zero. moreFrames raises the count's
    // lowest byte, so the header announces one frame more than the data holds.
    std::vector<unsigned char> badTag(good), badVersion(good), noFrames(good.begin(), good.begin() + 12), moreFrames(good);
    badTag[3] = 0x75;
    badVersion[7] = 0xA5;
    noFrames[8] = noFrames[9] = noFrames[10] = noFrames[11] = 0;
    moreFrames[11] += 1;
    add("wrong tag", badTag);
    add("wrong version", badVersion);
    add("no frames", noFrames);
    // Cases flagged false hold fewer bytes than their header announces, so the size-less import,
    // which reads what the header claims, is never given them.
    add("header claims more frames", moreFrames, false);
    add("truncated", std::vector<unsigned char>(good.begin(), good.end() - 1), false);
    add("header only", std::vector<unsigned char>(good.begin(), good.begin() + 12), false);
    add("shorter than a header", std::vector<unsigned char>(good.begin(), good.begin() + 11), false);
    add("not a number", withFloat(7, 1, std::numeric_limits<float>::quiet_NaN()));
    add("infinite", withFloat(7, 0, std::numeric_limits<float>::infinity()));
    add("negative", withFloat(7, 0, -0.01f));
    add("above one", withFloat(7, 2, 1.5f));
    // 0.5 lies within [0, 1], unlike the values of the cases above, so this case is about the
    // frame's sum alone.
    add("frame not summing to one", withFloat(7, 2, 0.5f));
    for (const Case& c : cases)
    {
        // Every case runs against the same tracker, so a chunk that slipped through would also
        // change the final export and beats.
        EXPECT_EQ(tracker.setDataChunk(c.chunk.data(), c.chunk.size()), Lunvex::kInvalidDataChunk) << c.name;
        if (c.bWholeBuffer)
        {
            EXPECT_EQ(tracker.setDataChunk(c.chunk.data()), Lunvex::kInvalidDataChunk) << c.name << " (no size)";
        }
    }
    // A null pointer, a zero size and the largest 64-bit size are refused as well.
    EXPECT_EQ(tracker.setDataChunk(nullptr, 24), Lunvex::kInvalidDataChunk);
    EXPECT_EQ(tracker.setDataChunk(good.data(), 0), Lunvex::kInvalidDataChunk);
    EXPECT_EQ(tracker.setDataChunk(good.data(), UINT64_MAX), Lunvex::kInvalidDataChunk);
    // After every refusal the tracker still exports the good chunk byte for byte and decodes to
    // the same beats.
    EXPECT_EQ(exported(tracker), good);
    expectSameBeats(decoded(tracker), beats);
}

// A chunk needs no audio: it defines the analysed length, keeps an earlier result readable
// until the next process, and stops further blocks.
TEST(LunvexDataChunk, ImportDefinesTheAnalysis)
{
    Lunvex tracker;
    initialised(tracker);
    uint64_t size = 0;
    unsigned char small[12] = {};
    // Before any audio or import there is nothing to export, so both calls answer
    // kNotPreProcessed.
    EXPECT_EQ(tracker.getDataChunkSizeInBytes(size), Lunvex::kNotPreProcessed);
    EXPECT_EQ(tracker.getDataChunk(small), Lunvex::kNotPreProcessed);

    const std::vector<unsigned char> first = lunvextest::chunkOf(lunvextest::peakActivations(1200, 60, 4, 10));
    ASSERT_EQ(tracker.setDataChunk(first.data(), first.size()), Lunvex::kNoError);
    // Once a chunk is imported, a null destination is reported as an argument error.
    EXPECT_EQ(tracker.getDataChunk(nullptr), Lunvex::kInvalidArgument);
    const std::vector<Lunvex::Beat> beats = decoded(tracker);
    // 1200 frames: 12.000001 s.
    EXPECT_EQ(tracker.setKnownDownbeats({{12.000001f, 100.f, 4, 5.f}}), Lunvex::kKnownDownbeatOutOfRange);
    // A known downbeat must lie before the analysed length: exactly 12.000001 s is out of range,
    // while 11.9 s is accepted.
    EXPECT_EQ(tracker.setKnownDownbeats({{11.9f, 100.f, 4, 5.f}}), Lunvex::kNoError);
    ASSERT_EQ(tracker.clearKnownDownbeats(), Lunvex::kNoError);

    const std::vector<unsigned char> second = lunvextest::chunkOf(lunvextest::peakActivations(600, 60, 3, 20));
    // Importing does not discard the earlier result: getResult still returns the first chunk's
    // beats until process runs again.
    ASSERT_EQ(tracker.setDataChunk(second.data(), second.size()), Lunvex::kNoError);
    std::vector<Lunvex::Beat> stillFirst;
    ASSERT_EQ(tracker.getResult(stillFirst), Lunvex::kNoError);
    expectSameBeats(stillFirst, beats);
    // finishPreProcessing after an import is accepted and keeps the imported output, as the export
    // below shows.
    EXPECT_EQ(tracker.finishPreProcessing(), Lunvex::kNoError);
    EXPECT_EQ(exported(tracker), second);
    const float block[4] = {};
    const float* channel = block;
    // The imported chunk counts as the finished analysis, so audio blocks are refused with
    // kNotPreProcessed.
    EXPECT_EQ(tracker.preProcess(&channel, 4), Lunvex::kNotPreProcessed);
    // 600 frames at 100 frames per second means every beat of the new decoding lies before 6 s.
    EXPECT_LT(decoded(tracker).back().timeInS, 6.f);
}
} // namespace
