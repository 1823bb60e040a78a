// libFuzzer target for the data chunk import. Every input is offered to one analysis: it must be
// refused with 2 or 9, or accepted. An accepted chunk must export byte for byte as it came (the
// version word aside), and must lead to sound results: a processing run, with and without beats,
// succeeds with every probability finite and not negative, and the chroma it exports imports
// into another analysis.

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VeskaImpl.h"

namespace
{
constexpr size_t kVersionOffset = 4;
constexpr size_t kCheckpointOffset = 16;

// Built once: constructing the front-end is what the fuzzer would otherwise measure. A refused
// chunk changes nothing, an accepted one replaces the last.
tervan::VeskaImpl& analysis()
{
    static tervan::VeskaImpl* pImpl = new tervan::VeskaImpl(16000.f, 1, 1);
    return *pImpl;
}

// Where the re-exported chunks go.
tervan::VeskaImpl& copy()
{
    static tervan::VeskaImpl* pImpl = new tervan::VeskaImpl(16000.f, 1, 1);
    return *pImpl;
}

void check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

std::vector<uint8_t> exportChunk(const tervan::VeskaImpl& impl, tervan::Veska::DataChunkCheckpoint checkpoint)
{
    uint64_t size = 0;
    check(impl.getDataChunkSizeInBytes(size, checkpoint) == tervan::Veska::kNoError);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    check(impl.getDataChunk(bytes.data(), checkpoint) == tervan::Veska::kNoError);
    return bytes;
}

void checkResult(const tervan::VeskaImpl& impl)
{
    std::vector<tervan::Veska::ChordSequenceElement> result;
    check(impl.getResult(result, false) == tervan::Veska::kNoError && !result.empty());
    for (const tervan::Veska::ChordSequenceElement& element : result)
    {
        check(std::isfinite(element.startTimeInS) && std::isfinite(element.probability) && element.probability >= 0.f);
        for (const tervan::Veska::ChordElement& candidate : element.candidates)
            check(std::isfinite(candidate.probability) && candidate.probability >= 0.f);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(INT_MAX))
        return 0;
    tervan::VeskaImpl& impl = analysis();
    // An empty input still comes with an address to read from.
    static const uint8_t kNothing = 0;
    const int code = impl.setDataChunk(size > 0 ? data : &kNothing, static_cast<int>(size));
    if (code != tervan::Veska::kNoError)
    {
        check(code == tervan::Veska::kInvalidArgument || code == tervan::Veska::kDataChunkMismatch);
        return 0;
    }

    const auto checkpoint = static_cast<tervan::Veska::DataChunkCheckpoint>(data[kCheckpointOffset + 3]);
    const std::vector<uint8_t> exported = exportChunk(impl, checkpoint);
    check(exported.size() == size);
    check(std::memcmp(exported.data(), data, kVersionOffset) == 0);
    check(std::memcmp(exported.data() + kVersionOffset + 4, data + kVersionOffset + 4, size - kVersionOffset - 4) == 0);

    // The smallest vocabulary keeps a run short; the import checks are what is fuzzed.
    check(impl.setChordDictionaryType(tervan::Veska::kChordDictionaryMajorMinor) == tervan::Veska::kNoError);
    check(impl.process({{0.f, 1, 4}, {0.5f, 2, 4}}, true, false) == tervan::Veska::kNoError);
    checkResult(impl);
    check(impl.process(false) == tervan::Veska::kNoError);
    checkResult(impl);

    const std::vector<uint8_t> chroma = exportChunk(impl, tervan::Veska::kDataChunkChroma);
    check(copy().setDataChunk(chroma.data(), static_cast<int>(chroma.size())) == tervan::Veska::kNoError);
    return 0;
}
