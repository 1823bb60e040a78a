#include "ChordDecoding.h"

namespace
{
// Chord changes are not made more frequent than the library's default.
constexpr bool kFrequentChordChanges = false;
} // namespace

tervan::Veska::ErrorCode decodeChords(tervan::Veska& veska, const std::vector<VeskaGlobals::Beat>& beats)
{
    // A grid the library refuses (times out of order, say) still leaves the chords to find.
    if (!beats.empty() && veska.process(beats, true, kFrequentChordChanges) == tervan::Veska::kNoError)
        return tervan::Veska::kNoError;
    return veska.process(kFrequentChordChanges);
}
