// libFuzzer target for the data chunk import. Every input is offered to one analysis: it must be
// refused with 2 or 9, or accepted; an accepted chunk must export byte for byte as it came (the
// version word aside), and an accepted chroma must decode.

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "VeskaImpl.h"

namespace
{
constexpr size_t kVersionOffset = 4;
constexpr size_t kCheckpointOffset = 16;

// Built once: constructing the front-end loads the chroma network, which would otherwise be all
// that the fuzzer measures. A refused chunk changes nothing, an accepted one replaces the last.
tervan::VeskaImpl& analysis()
{
    static tervan::VeskaImpl* pImpl = new tervan::VeskaImpl(16000.f, 1, 1);
    return *pImpl;
}

void check(bool bCondition)
{
    if (!bCondition)
        std::abort();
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
    uint64_t exportSize = 0;
    check(impl.getDataChunkSizeInBytes(exportSize, checkpoint) == tervan::Veska::kNoError && exportSize == size);
    std::vector<uint8_t> exported(size);
    check(impl.getDataChunk(exported.data(), checkpoint) == tervan::Veska::kNoError);
    check(std::memcmp(exported.data(), data, kVersionOffset) == 0);
    check(std::memcmp(exported.data() + kVersionOffset + 4, data + kVersionOffset + 4, size - kVersionOffset - 4) == 0);

    if (checkpoint == tervan::Veska::kDataChunkChroma)
    {
        // The smallest vocabulary keeps a run short; the import checks are what is fuzzed.
        check(impl.setChordDictionaryType(tervan::Veska::kChordDictionaryMajorMinor) == tervan::Veska::kNoError);
        check(impl.process(false) == tervan::Veska::kNoError);
        std::vector<tervan::Veska::ChordSequenceElement> result;
        check(impl.getResult(result, false) == tervan::Veska::kNoError && !result.empty());
    }
    return 0;
}
