// Reads predefined objects of the model from this translation unit's own static initialiser, that
// is before main() and possibly before the model's Statics.cpp has run its dynamic initialisers.
// Only the constant-initialised objects (value types without strings or vectors, and the
// registries' address arrays) may be read this way; under ASan with strict_init_order=1 a read of
// a dynamically initialised model object from here is reported as an initialisation-order bug.
#include "StartupReader.h"

#include "MusicTheory/Chord.h"
#include "MusicTheory/Clef.h"
#include "MusicTheory/Interval.h"
#include "MusicTheory/Pitch.h"
#include "MusicTheory/PitchClass.h"
#include "MusicTheory/Scale.h"
#include "MusicTheory/ScaleDegree.h"

using namespace tervan::MusicTheory;

namespace
{
StartupSnapshot takeSnapshot()
{
    StartupSnapshot s;
    s.iNumChordTypes = AllChordTypes::getNumChordTypes();
    s.iNumLetters = AllAlphabeticPitchClasses::getNumAlphabeticPitchClasses();
    s.bChordRegistryFirstIsNone = AllChordTypes::allInstances[0] == &ChordType::none; // address only
    s.iMajorThirdSemitones = Interval::majorThird.getNumSemitones();
    s.iMajorThirdNumber = Interval::majorThird.getNumber().getNumStaffPositions();
    s.iThirteenth = Interval::Number::thirteenth.getNumStaffPositions();
    s.fSharpName = PitchClass::FSharp.getName();
    s.iCFlatChroma = PitchClass::CFlat.getChromaIndex();
    s.iLetterBPosition = AllAlphabeticPitchClasses::findByName("B")->getNumStaffPositionsAboveC();
    s.iDegreeV = static_cast<int>(ScaleDegree::V);
    s.c4Name = Pitch(PitchClass::C, 4).getName();
    s.transposed = (PitchClass::GDoubleSharp + Interval::augmentedFourth).getName();
    s.iNumDiatonicScales = AllDiatonicScales::getNumInstances();
    s.bScaleRegistryFirstIsMajor = AllDiatonicScales::allInstances[0] == &DiatonicScale::major; // address only
    s.vFlatName = Numeral::VFlat.getName();
    s.iVFlatSemitones = Numeral::VFlat.getNumSemitones();
    s.iVFlatDegree = static_cast<int>(Numeral::VFlat.getDegree());
    s.trebleReference = Clef::Treble.getType().getReference().getName();
    s.iTrebleLine = Clef::Treble.getReferenceStaffLine();
    s.bassReference = ClefType::F.getReference().getName();
    return s;
}
} // namespace

const StartupSnapshot g_startupSnapshot = takeSnapshot();
