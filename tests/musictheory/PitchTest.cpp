// Pitches, frequencies, frequency ratios and the literals.
#include <cmath>

#include "MusicTheory/Pitch.h"
#include "TestSupport.h"

using namespace tervan::MusicTheory;
using TestSupport::kNoneOp;
using TestSupport::spelledPitchClasses;

namespace
{
// Message expected for an octave below -1, whether it is given directly or reached by
// transposition.
const char* const kOctave = "Argument 'iOctave' was invalid. 'iOctave' is smaller than -1";
} // namespace

// The name is the pitch class name followed by the octave, including any minus sign.
TEST(MtPitch, ConstructionAndNames)
{
    EXPECT_EQ(Pitch().getPitchClass(), PitchClass::none);
    EXPECT_EQ(Pitch().getOctave(), 0);
    EXPECT_EQ(Pitch().getName(), "none0");
    EXPECT_EQ(Pitch(PitchClass::C, 4).getName(), "C4");
    EXPECT_EQ(Pitch(PitchClass::FSharp, 3).getName(), "F#3");
    EXPECT_EQ(Pitch(PitchClass::BFlat, -1).getName(), "Bb-1");
    EXPECT_EQ(Pitch(PitchClass::FSharp, -1).getName(), "F#-1");
    EXPECT_EQ(Pitch(PitchClass::BFlat, 0).getName(), "Bb0");
    // Octave -1 is the lowest that is accepted.
    EXPECT_THROW_WHAT(Pitch(PitchClass::C, -2), InvalidArgumentException, kOctave);
}

// The expected numbers follow 12 * (octave + 1) + letter chroma + modifier, with the modifier not
// wrapped. B#3 gives 48 + 11 + 1 = 60, and Cb4 gives 60 + 0 - 1 = 59.
TEST(MtPitch, MIDINumbers)
{
    EXPECT_EQ(Pitch(PitchClass::C, 4).getMIDINumber(), 60);
    EXPECT_EQ(Pitch(PitchClass::A, 4).getMIDINumber(), 69);
    EXPECT_EQ(Pitch(PitchClass::BSharp, 3).getMIDINumber(), 60);
    EXPECT_EQ(Pitch(PitchClass::CFlat, 4).getMIDINumber(), 59);
    EXPECT_EQ(Pitch(PitchClass::C, -1).getMIDINumber(), 0);
    EXPECT_EQ(Pitch(PitchClass::G, 9).getMIDINumber(), 127);
}

// Enharmonic checks compare sounding height across octaves, while equality requires the same
// spelling and octave.
TEST(MtPitch, EnharmonicsAndEquality)
{
    const Pitch bSharp3(PitchClass::BSharp, 3), c4(PitchClass::C, 4);
    EXPECT_TRUE(bSharp3.isEnharmonicEquivalentOf(c4));
    EXPECT_NE(bSharp3, c4);
    EXPECT_EQ(c4, Pitch(PitchClass::C, 4));
    EXPECT_NE(c4, Pitch(PitchClass::C, 5));
    EXPECT_FALSE(Pitch(PitchClass::CFlat, 4).isEnharmonicEquivalentOf(c4));
    EXPECT_TRUE(Pitch(PitchClass::CFlat, 4).isEnharmonicEquivalentOf(Pitch(PitchClass::B, 3)));
}

// The expected values follow 7 * octave + letter position, ignoring accidentals. C4 gives 28, B#3
// gives 21 + 6 = 27, and C-1 gives -7.
TEST(MtPitch, AbsoluteStaffPosition)
{
    EXPECT_EQ(Pitch(PitchClass::C, 4).getAbsoluteStaffPosition(), 28);
    EXPECT_EQ(Pitch(PitchClass::B, 3).getAbsoluteStaffPosition(), 27);
    EXPECT_EQ(Pitch(PitchClass::BSharp, 3).getAbsoluteStaffPosition(), 27);
    EXPECT_EQ(Pitch(PitchClass::C, -1).getAbsoluteStaffPosition(), -7);
}

TEST(MtPitch, FrequenciesUseFloatingPointExponent)
{
    // An integer exponent (-9 / 12 = 0) would give 440 Hz for C4.
    EXPECT_FLOAT_EQ(Pitch(PitchClass::A, 4).getFrequencyInHz(440.0f), 440.0f);
    // The expected values follow reference * 2^((MIDI - 69) / 12). C4 is 9 below A4, so 440 *
    // 2^(-0.75) ≈ 261.63.
    EXPECT_NEAR(Pitch(PitchClass::C, 4).getFrequencyInHz(440.0f), 261.6256f, 1e-4f);
    EXPECT_FLOAT_EQ(Pitch(PitchClass::A, 3).getFrequencyInHz(440.0f), 220.0f);
    EXPECT_NEAR(Pitch(PitchClass::C, 4).getFrequency(Frequency(440.0)).inHz(), 261.6255653005986, 1e-9);
    EXPECT_DOUBLE_EQ(Pitch(PitchClass::A, 3).getFrequency(Frequency(440.0)).inHz(), 220.0);
    EXPECT_DOUBLE_EQ(Pitch(PitchClass::A, 4).getFrequency(Frequency(442.0)).inHz(), 442.0);
    // A#4 is one semitone above A4: 440 * 2^(1/12) ≈ 466.16.
    EXPECT_NEAR(Pitch(PitchClass::ASharp, 4).getFrequency(440_Hz).inHz(), 466.1637615180899, 1e-9);
    // C-1 is MIDI 0, so 440 * 2^(-69/12) ≈ 8.176 Hz.
    EXPECT_NEAR(Pitch(PitchClass::C, -1).getFrequency(440_Hz).inHz(), 8.175798915643707, 1e-12);
}

TEST(MtPitch, MovesAtOctaveBoundaries)
{
    // The octave advances when the letter wraps past B.
    EXPECT_EQ(Pitch(PitchClass::B, 3) + Interval::minorSecond, Pitch(PitchClass::C, 4));
    EXPECT_EQ(Pitch(PitchClass::C, 4) + Interval::majorThird, Pitch(PitchClass::E, 4));
    EXPECT_EQ(Pitch(PitchClass::G, -1) + Interval::majorSecond, Pitch(PitchClass::A, -1));
    EXPECT_EQ(Pitch(PitchClass::BSharp, 3) + Interval::unison, Pitch(PitchClass::BSharp, 3));
    EXPECT_EQ(Pitch(PitchClass::C, 4) - Interval::minorSecond, Pitch(PitchClass::B, 3));
    EXPECT_EQ(Pitch(PitchClass::C, 4) + Interval::octave, Pitch(PitchClass::C, 5));
    // Scaling an interval by -2 moves the pitch down two octaves.
    EXPECT_EQ(Pitch(PitchClass::C, 4) + Interval::octave * -2, Pitch(PitchClass::C, 2));
    EXPECT_EQ(Pitch(PitchClass::C, 4) + Interval::majorThirteenth, Pitch(PitchClass::A, 5));
    EXPECT_EQ(Pitch(PitchClass::CFlat, 4) - Interval::unison, Pitch(PitchClass::CFlat, 4));
    // Stepping below C-1 throws the same octave message as construction does.
    EXPECT_THROW_WHAT(Pitch(PitchClass::C, -1) - Interval::minorSecond, InvalidArgumentException, kOctave);
}

// The octave is rounded toward minus infinity: C0 one second down is B-1 (truncation would give B0).
TEST(MtPitch, OctaveDivisionRoundsDown)
{
    EXPECT_EQ(Pitch(PitchClass::C, 0) - Interval::minorSecond, Pitch(PitchClass::B, -1));
    EXPECT_EQ(Pitch(PitchClass::D, 0) - Interval::majorNinth, Pitch(PitchClass::C, -1));
    EXPECT_EQ(Pitch(PitchClass::C, 0) - Interval::octave, Pitch(PitchClass::C, -1));
    EXPECT_EQ(Pitch(PitchClass::E, 0) - Interval::majorThird, Pitch(PitchClass::C, 0));
    // F0 is staff position 3, and a fifth spans four letters, so the target position is -1.
    // Rounding down gives octave -1 and letter B, which is flattened to keep the fifth's size.
    EXPECT_EQ(Pitch(PitchClass::F, 0) - Interval::perfectFifth, Pitch(PitchClass::BFlat, -1));
}

TEST(MtPitch, Difference)
{
    EXPECT_EQ(Pitch(PitchClass::E, 4) - Pitch(PitchClass::C, 4), Interval::majorThird);
    EXPECT_EQ(Pitch(PitchClass::C, 5) - Pitch(PitchClass::C, 4), Interval::octave);
    EXPECT_EQ(Pitch(PitchClass::C, 4) - Pitch(PitchClass::C, 4), Interval::unison);
    // Unlike pitch classes, pitch differences keep direction. This one is a falling third, with
    // number -3 and size -4.
    EXPECT_EQ(Pitch(PitchClass::C, 4) - Pitch(PitchClass::E, 4), Interval(Interval::Number(-3), -4));
    // Spans over an octave give compound intervals.
    EXPECT_EQ(Pitch(PitchClass::D, 5) - Pitch(PitchClass::C, 4), Interval::majorNinth);
}

TEST(MtPitch, NoneThrows)
{
    EXPECT_THROW_WHAT(Pitch() + Interval::majorThird, InvalidOperationException, kNoneOp);
    EXPECT_THROW_WHAT(Pitch() - Interval::majorThird, InvalidOperationException, kNoneOp);
    // Team decision: no interval for a "none" side.
    EXPECT_THROW_WHAT(Pitch() - Pitch(PitchClass::C, 4), InvalidOperationException, kNoneOp);
    // A default Pitch is none, so it throws even though its octave 0 is valid.
    EXPECT_THROW_WHAT(Pitch(PitchClass::C, 4) - Pitch(), InvalidOperationException, kNoneOp);
}

TEST(MtFrequencyRatio, Conversions)
{
    EXPECT_DOUBLE_EQ(static_cast<double>(FrequencyRatio()), 1.0);
    EXPECT_DOUBLE_EQ(FrequencyRatio().inCents(), 0.0);
    // 1200 cents is one octave and 100 cents is one semitone. Octaves convert as powers of two, so
    // 2 octaves gives a ratio of 4.
    EXPECT_NEAR(FrequencyRatio::fromCents(1200).inOctaves(), 1.0, 1e-12);
    EXPECT_NEAR(FrequencyRatio::fromCents(1200).inSemitones(), 12.0, 1e-12);
    EXPECT_DOUBLE_EQ(static_cast<double>(FrequencyRatio::fromOctaves(2.0)), 4.0);
    EXPECT_NEAR(static_cast<double>(FrequencyRatio::fromSemitones(7.0)), 1.4983070768766815, 1e-15);
    // 1200 * log2(1.5) ≈ 701.955 cents.
    EXPECT_NEAR(FrequencyRatio(1.5).inCents(), 701.9550008653874, 1e-9);
    // The _ct and _st literals accept both integer and floating values.
    EXPECT_NEAR(static_cast<double>(100_ct), static_cast<double>(1_st), 1e-15);
    EXPECT_NEAR(static_cast<double>(1200.0_ct), 2.0, 1e-15);
    EXPECT_NEAR(static_cast<double>(12.0_st), 2.0, 1e-15);
}

TEST(MtFrequencyRatio, Comparisons)
{
    EXPECT_EQ(FrequencyRatio(2.0), FrequencyRatio(2.0));
    EXPECT_NE(FrequencyRatio(2.0), FrequencyRatio(3.0));
    // Ratios are ordered by their numeric value.
    EXPECT_LT(FrequencyRatio(1.5), FrequencyRatio(2.0));
    EXPECT_GT(FrequencyRatio(2.5), FrequencyRatio(2.0));
    EXPECT_LE(FrequencyRatio(2.0), FrequencyRatio(2.0));
    EXPECT_GE(FrequencyRatio(2.0), FrequencyRatio(2.0));
}

TEST(MtFrequency, Arithmetic)
{
    const Frequency a4 = 440_Hz;
    EXPECT_DOUBLE_EQ(a4.inHz(), 440.0);
    EXPECT_DOUBLE_EQ(static_cast<double>(a4), 440.0);
    EXPECT_DOUBLE_EQ(Frequency().inHz(), 0.0);
    EXPECT_DOUBLE_EQ((440.5_Hz).inHz(), 440.5);
    // Adding a ratio multiplies the frequency, so adding 12 semitones doubles it. Dividing two
    // frequencies yields a ratio.
    EXPECT_NEAR((a4 + 12_st).inHz(), 880.0, 1e-9);
    EXPECT_NEAR((a4 - 12_st).inHz(), 220.0, 1e-9);
    EXPECT_NEAR(static_cast<double>(880_Hz / a4), 2.0, 1e-12);
    EXPECT_NEAR((880_Hz / a4).inSemitones(), 12.0, 1e-9);
    EXPECT_DOUBLE_EQ((a4 * 2.0).inHz(), 880.0);
    EXPECT_DOUBLE_EQ((a4 / 4.0).inHz(), 110.0);
    // This is 2π * 440 ≈ 2764.6.
    EXPECT_NEAR(a4.inRadiansPerSecond(), 2764.601535159018, 1e-9);
    EXPECT_NEAR(Frequency::fromRadiansPerSecond(a4.inRadiansPerSecond()).inHz(), 440.0, 1e-9);
    EXPECT_DOUBLE_EQ(Frequency(4.0).getPeriodInSeconds(), 0.25);
    EXPECT_DOUBLE_EQ(Frequency::fromPeriodInSeconds(0.25).inHz(), 4.0);
    EXPECT_DOUBLE_EQ(Frequency::fromHz(50.0).inHz(), 50.0);
    // Zero Hz yields an infinite period instead of throwing.
    EXPECT_TRUE(std::isinf(Frequency(0.0).getPeriodInSeconds()));
}
