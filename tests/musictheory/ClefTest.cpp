// Clef types and clefs.
#include "MusicTheory/Clef.h"
#include "TestSupport.h"

using namespace tervan::MusicTheory;

TEST(MtClefType, Predefined)
{
    // The G, C and F clef types carry the reference pitches G4, C4 and F3.
    EXPECT_EQ(ClefType::G.getReference(), Pitch(PitchClass::G, 4));
    EXPECT_EQ(ClefType::C.getReference(), Pitch(PitchClass::C, 4));
    EXPECT_EQ(ClefType::F.getReference(), Pitch(PitchClass::F, 3));
    // ClefType equality looks only at the reference pitch, so a type built from G4 equals
    // ClefType::G.
    EXPECT_EQ(ClefType(Pitch(PitchClass::G, 4)), ClefType::G);
    EXPECT_NE(ClefType::G, ClefType::C);
}

TEST(MtClef, PredefinedFields)
{
    // A predefined clef, its expected type and the staff line, counted from 0 at the bottom line,
    // on which the reference pitch sits.
    struct Row
    {
        const Clef* clef;
        const ClefType* type;
        int line;
    };
    const Row rows[] = {{&Clef::FrenchViolin, &ClefType::G, 0}, {&Clef::Treble, &ClefType::G, 1},  {&Clef::Soprano, &ClefType::C, 0},
                        {&Clef::MezzoSoprano, &ClefType::C, 1}, {&Clef::Alto, &ClefType::C, 2},    {&Clef::Tenor, &ClefType::C, 3},
                        {&Clef::BaritoneC, &ClefType::C, 4},    {&Clef::BaritoneF, &ClefType::F, 2}, {&Clef::Bass, &ClefType::F, 3},
                        {&Clef::Subbass, &ClefType::F, 4}};
    for (const Row& r : rows)
    {
        EXPECT_EQ(r.clef->getType(), *r.type);
        EXPECT_EQ(r.clef->getReferenceStaffLine(), r.line);
        // Without an explicit count a clef has five staff lines, which is why Clef(type, line)
        // equals each predefined clef.
        EXPECT_EQ(r.clef->getNumStaffLines(), 5);
        EXPECT_EQ(*r.clef, Clef(*r.type, r.line));
    }
    EXPECT_EQ(Clef(ClefType::G, 1, 4).getNumStaffLines(), 4);
    EXPECT_NE(Clef(ClefType::G, 1, 4), Clef::Treble);
    // Although SpecExamples shows them giving the same pitch on every line, BaritoneC and
    // BaritoneF differ in type and reference line and are not equal.
    EXPECT_NE(Clef::BaritoneC, Clef::BaritoneF);
}

// All 10 clefs, lines -3 to 6 (ledger lines below and above the five-line staff).
TEST(MtClef, GoldenTableLinesMinus3To6)
{
    const std::pair<const Clef*, const char*> table[] = {
        {&Clef::FrenchViolin, "A3 C4 E4 G4 B4 D5 F5 A5 C6 E6"},
        {&Clef::Treble, "F3 A3 C4 E4 G4 B4 D5 F5 A5 C6"},
        {&Clef::Soprano, "D3 F3 A3 C4 E4 G4 B4 D5 F5 A5"},
        {&Clef::MezzoSoprano, "B2 D3 F3 A3 C4 E4 G4 B4 D5 F5"},
        {&Clef::Alto, "G2 B2 D3 F3 A3 C4 E4 G4 B4 D5"},
        {&Clef::Tenor, "E2 G2 B2 D3 F3 A3 C4 E4 G4 B4"},
        {&Clef::BaritoneC, "C2 E2 G2 B2 D3 F3 A3 C4 E4 G4"},
        {&Clef::BaritoneF, "C2 E2 G2 B2 D3 F3 A3 C4 E4 G4"},
        {&Clef::Bass, "A1 C2 E2 G2 B2 D3 F3 A3 C4 E4"},
        {&Clef::Subbass, "F1 A1 C2 E2 G2 B2 D3 F3 A3 C4"},
    };
    for (const auto& row : table)
    {
        std::string s;
        // Lines −3 to 6 give ten names per row, joined with single spaces.
        for (int line = -3; line <= 6; ++line)
            s += (s.empty() ? "" : " ") + row.first->getPitchForStaffLine(line).getName();
        EXPECT_EQ(s, row.second) << "reference line " << row.first->getReferenceStaffLine() << ", "
                                 << row.first->getType().getReference().getName();
    }
}

TEST(MtClef, SpecExamples)
{
    EXPECT_EQ(Clef::Treble.getPitchForStaffLine(-1), Pitch(PitchClass::C, 4));
    EXPECT_EQ(Clef::Treble.getPitchForStaffLine(0), Pitch(PitchClass::E, 4));
    EXPECT_EQ(Clef::Treble.getPitchForStaffLine(1), Pitch(PitchClass::G, 4));
    EXPECT_EQ(Clef::Treble.getPitchForStaffLine(2), Pitch(PitchClass::B, 4));
    EXPECT_EQ(Clef::Treble.getPitchForStaffLine(4), Pitch(PitchClass::F, 5));
    EXPECT_EQ(Clef::Treble.getPitchForStaffLine(5), Pitch(PitchClass::A, 5));
    EXPECT_EQ(Clef::Bass.getPitchForStaffLine(0), Pitch(PitchClass::G, 2));
    EXPECT_EQ(Clef::Bass.getPitchForStaffLine(4), Pitch(PitchClass::A, 3));
    EXPECT_EQ(Clef::Bass.getPitchForStaffLine(5), Pitch(PitchClass::C, 4));
    EXPECT_EQ(Clef::Alto.getPitchForStaffLine(2), Pitch(PitchClass::C, 4));
    for (int line = -10; line <= 40; ++line)
        EXPECT_EQ(Clef::BaritoneC.getPitchForStaffLine(line), Clef::BaritoneF.getPitchForStaffLine(line)) << line;
}

TEST(MtClef, FarLedgerLines)
{
    // Far above: octaves follow the floor division.
    EXPECT_EQ(Clef::Treble.getPitchForStaffLine(1 + 7), Pitch(PitchClass::G, 6));
    // Seven lines above Treble's reference is fourteen letters, two octaves, giving G6; 35 lines
    // is 70 letters, ten octaves, giving G14.
    EXPECT_EQ(Clef::Treble.getPitchForStaffLine(1 + 35), Pitch(PitchClass::G, 14));
    // Far below: the lowest representable lines, then the pitch constructor's exception. Only the
    // result counts: Treble line -17 is F-1 although G4 moved down 6 octaves would be below -1.
    EXPECT_EQ(Clef::Treble.getPitchForStaffLine(1 - 17), Pitch(PitchClass::A, -1));
    // Bass line −7 is ten lines below F3: 20 letters, two octaves to F1, then six letters down to
    // G0.
    EXPECT_EQ(Clef::Bass.getPitchForStaffLine(3 - 10), Pitch(PitchClass::G, 0));
    EXPECT_EQ(Clef::Bass.getPitchForStaffLine(-10), Pitch(PitchClass::A, -1));
    EXPECT_EQ(Clef::Treble.getPitchForStaffLine(-17), Pitch(PitchClass::F, -1));
    // Line −18 is 38 letters below G4, on D-1; one line lower would cross C into octave −2, which
    // the next call shows is rejected.
    EXPECT_EQ(Clef::Treble.getPitchForStaffLine(-18), Pitch(PitchClass::D, -1));
    EXPECT_THROW_WHAT(Clef::Treble.getPitchForStaffLine(-19), InvalidArgumentException,
                      "Argument 'iOctave' was invalid. 'iOctave' is smaller than -1");
    EXPECT_THROW_WHAT(Clef::Subbass.getPitchForStaffLine(-100), InvalidArgumentException,
                      "Argument 'iOctave' was invalid. 'iOctave' is smaller than -1");
}
