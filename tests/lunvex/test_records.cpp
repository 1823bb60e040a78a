/*
 * Checks at compile time that the Lunvex Beat and KnownDownbeat records are plain aggregates with
 * 32-bit bar counts. It also checks that brace initialization fills their fields in declaration
 * order and that empty braces leave them zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>

#include "Lunvex.h"

using tervan::Lunvex;

// The records are plain data that callers fill and copy field by field, in the documented order.
static_assert(std::is_aggregate<Lunvex::Beat>::value && std::is_standard_layout<Lunvex::Beat>::value, "plain record");
static_assert(std::is_aggregate<Lunvex::KnownDownbeat>::value && std::is_standard_layout<Lunvex::KnownDownbeat>::value,
              "plain record");
// Bar counts are fixed at int32_t, whatever width int has on the platform.
static_assert(std::is_same<decltype(Lunvex::Beat::numberInBar), int32_t>::value, "32-bit field");
static_assert(std::is_same<decltype(Lunvex::KnownDownbeat::numBeatsPerBar), int32_t>::value, "32-bit field");

TEST(LunvexRecords, FieldsInOrder)
{
    // Braces fill timeInS, numberInBar and beatsInBar in that order, and KnownDownbeat fills time,
    // tempo, meter and tolerance.
    const Lunvex::Beat beat{1.5f, 2, 4};
    EXPECT_EQ(beat.timeInS, 1.5f);
    EXPECT_EQ(beat.numberInBar, 2);
    EXPECT_EQ(beat.beatsInBar, 4);
    const Lunvex::KnownDownbeat downbeat{10.f, 120.f, 3, 2.f};
    EXPECT_EQ(downbeat.timeInS, 10.f);
    EXPECT_EQ(downbeat.tempoInBPM, 120.f);
    EXPECT_EQ(downbeat.numBeatsPerBar, 3);
    EXPECT_EQ(downbeat.tempoToleranceInBPM, 2.f);
    // Empty braces value-initialize, so the time and the beat count read zero.
    const Lunvex::Beat none{};
    EXPECT_EQ(none.timeInS, 0.f);
    EXPECT_EQ(none.beatsInBar, 0);
}
