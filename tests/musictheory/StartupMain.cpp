// Start-up program: prints the registry counts read before main() and checks the other values
// read there. Exits 0 when everything matches. Run under ASan with
// ASAN_OPTIONS=check_initialization_order=1:strict_init_order=1 by scripts/test.sh.
#include <cstdio>
#include <string>

#include "MusicTheory/Chord.h"
#include "MusicTheory/Clef.h"
#include "MusicTheory/Key.h"
#include "MusicTheory/PitchClass.h"
#include "StartupReader.h"

using namespace tervan::MusicTheory;

namespace
{
// Count of failed checks; main returns 1 when it is nonzero, so the calling script sees the
// failure.
int g_iFailures = 0;

// Prints and counts a failure but keeps going, so a single run reports every mismatch.
void check(bool bOk, const char* what)
{
    if (!bOk)
    {
        std::printf("FAILED: %s\n", what);
        ++g_iFailures;
    }
}
} // namespace

int main()
{
    // The snapshot was filled before main() ran. The three counts are printed even when later
    // checks fail, so they appear in the log either way.
    const StartupSnapshot& s = g_startupSnapshot;
    std::printf("chord types: %d\n", s.iNumChordTypes);
    std::printf("letters: %d\n", s.iNumLetters);
    std::printf("diatonic scales: %d\n", s.iNumDiatonicScales);
    check(s.iNumChordTypes == 18, "18 chord types");
    check(s.iNumLetters == 8, "8 letters");
    check(s.iNumDiatonicScales == 4, "4 diatonic scales");
    // The registry checks hold only the comparisons of addresses made at start-up, not the
    // contents of the objects.
    check(s.bScaleRegistryFirstIsMajor, "scale registry starts with DiatonicScale::major");
    check(s.bChordRegistryFirstIsNone, "chord registry starts with ChordType::none");
    check(s.iMajorThirdSemitones == 4 && s.iMajorThirdNumber == 3, "Interval::majorThird");
    check(s.iThirteenth == 13, "Interval::Number::thirteenth");
    check(s.fSharpName == "F#", "PitchClass::FSharp");
    check(s.iCFlatChroma == 11, "PitchClass::CFlat chroma");
    check(s.iLetterBPosition == 6, "letter registry look-up");
    check(s.iDegreeV == 5, "ScaleDegree::V");
    check(s.c4Name == "C4", "Pitch C4");
    check(s.transposed == "C###", "G## + augmented fourth");
    check(s.vFlatName == "Vb" && s.iVFlatSemitones == 6 && s.iVFlatDegree == 5, "Numeral::VFlat");
    check(s.trebleReference == "G4" && s.iTrebleLine == 1, "Clef::Treble");
    check(s.bassReference == "F3", "ClefType::F");
    // After main() starts, the dynamically initialised objects are complete as well.
    check(AllChordTypes::getChordType(2)->getShorthand() == "maj", "ChordType::major after start-up");
    check(Chord(PitchClass::FSharp, ChordType::minorSeventh).getName() == "F#:min7", "chord name after start-up");
    check(Key(PitchClass::A, KeyType::minor).getTetradAt(ScaleDegree::II).getName() == "B:hdim7", "key tetrad after start-up");
    check(Clef::Bass.getPitchForStaffLine(5).getName() == "C4", "Clef::Bass line 5 after start-up");
    check(AllDiatonicScales::getInstance(3)->getShorthand() == "melomin", "scale registry after start-up");
    // Any failed check exits with 1 without printing the success line.
    if (g_iFailures != 0)
        return 1;
    std::printf("start-up OK\n");
    return 0;
}
