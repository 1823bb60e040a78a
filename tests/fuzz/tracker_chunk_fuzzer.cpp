// libFuzzer target for the beat tracker's data chunk import. Every input is offered with its size
// to one tracker: it must be refused with 13, changing nothing, or accepted. An accepted chunk
// must export byte for byte as it came and decode to sound beats: ascending times within the
// chunk's length, numbers within their bars. (Rows of exact zeros can leave the decoder no state
// with a score; that run is refused with 14, not a crash.)

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Lunvex.h"

namespace
{
using tervan::Lunvex;

// Built once, with a small state space (one meter, fast tempi) so that decoding stays cheap:
// the import's checks are what is fuzzed.
Lunvex& tracker()
{
    static Lunvex* pTracker = [] {
        Lunvex* p = new Lunvex();
        if (p->initialize(44100.f, 1, 1024, 200.f, 250.f, {2}) != Lunvex::kNoError)
            std::abort();
        return p;
    }();
    return *pTracker;
}

void check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

std::vector<uint8_t> exportChunk(Lunvex& t)
{
    uint64_t size = 0;
    check(t.getDataChunkSizeInBytes(size) == Lunvex::kNoError);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    check(t.getDataChunk(bytes.data()) == Lunvex::kNoError);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Lunvex& t = tracker();
    // What the tracker holds before: a refused chunk must leave it.
    uint64_t sizeBefore = 0;
    const bool bHadChunk = t.getDataChunkSizeInBytes(sizeBefore) == Lunvex::kNoError;
    const std::vector<uint8_t> before = bHadChunk ? exportChunk(t) : std::vector<uint8_t>();

    static const uint8_t kNothing = 0;
    const int code = t.setDataChunk(size > 0 ? data : &kNothing, size);
    if (code != Lunvex::kNoError)
    {
        check(code == Lunvex::kInvalidDataChunk);
        check(bHadChunk ? exportChunk(t) == before : t.getDataChunkSizeInBytes(sizeBefore) == Lunvex::kNotPreProcessed);
        return 0;
    }

    const std::vector<uint8_t> exported = exportChunk(t);
    check(exported.size() == size && std::memcmp(exported.data(), data, size) == 0);

    const int processed = t.process();
    check(processed == Lunvex::kNoError || processed == Lunvex::kUnknownError);
    if (processed != Lunvex::kNoError)
        return 0;
    std::vector<Lunvex::Beat> beats;
    const int result = t.getResult(beats);
    check(result == Lunvex::kNoError || result == Lunvex::kNoBeats);
    const float length = static_cast<float>((size - 12) / 12) * 0.010000001f;
    float previous = -1.f;
    for (const Lunvex::Beat& b : beats)
    {
        check(b.timeInS > previous && b.timeInS >= 0.f && b.timeInS < length);
        check(b.beatsInBar >= 0 && b.numberInBar >= 0 && b.numberInBar <= b.beatsInBar);
        check((b.beatsInBar == 0) == (b.numberInBar == 0));
        previous = b.timeInS;
    }
    float tempo = 0.f;
    const int tempoCode = t.getOverallTempo(tempo);
    check(tempoCode == (beats.size() >= 2 ? Lunvex::kNoError : Lunvex::kNoBeats));
    return 0;
}
