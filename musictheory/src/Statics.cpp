// Every predefined object of the music theory model, in dependency order.
//
// C++ orders dynamic initialisation only within one translation unit, so all predefined objects
// live in this one file and are defined in the Part's order: each object that copies earlier
// predefined objects is defined after them, and objects are destroyed at exit in reverse order.
//
// Two kinds of objects:
//  - Value types that hold no strings or vectors (interval numbers, intervals, letters, pitch
//    classes, scale degrees, numerals, clef types, clefs) are built through constexpr
//    constructors from literal values, so they are constant-initialised: they exist before any
//    dynamic initialiser of any translation unit runs and may be read from anywhere.
//  - Chord types, scales, modes and key types hold strings and vectors (std::string and
//    std::vector have no constexpr constructors in C++17); they are dynamically initialised here,
//    in order, and must not be read from another translation unit's static initialiser.
//  - The three registries are constant arrays of addresses (addresses of static objects are
//    constant expressions), so they are complete before any code runs.

#include "MusicTheory/Chord.h"
#include "MusicTheory/Clef.h"
#include "MusicTheory/Interval.h"
#include "MusicTheory/Key.h"
#include "MusicTheory/Pitch.h"
#include "MusicTheory/PitchClass.h"
#include "MusicTheory/Scale.h"
#include "MusicTheory/ScaleDegree.h"
#include "MusicTheory/Utilities.h"

namespace tervan
{
namespace MusicTheory
{
// ---- Registries (steps 1 to 3): addresses only, constant-initialised ------------------------

const std::array<const ChordType*, AllChordTypes::kNumInstances> AllChordTypes::allInstances = {{
    &ChordType::none,
    &ChordType::fifth,
    &ChordType::major,
    &ChordType::minor,
    &ChordType::diminished,
    &ChordType::augmented,
    &ChordType::sus2,
    &ChordType::sus4,
    &ChordType::majorSeventh,
    &ChordType::minorSeventh,
    &ChordType::seventh,
    &ChordType::diminishedSeventh,
    &ChordType::halfDiminishedSeventh,
    &ChordType::majorSixth,
    &ChordType::minorSixth,
    &ChordType::ninth,
    &ChordType::majorNinth,
    &ChordType::minorNinth,
}};

const std::array<const AlphabeticPitchClass*, AllAlphabeticPitchClasses::kNumInstances> AllAlphabeticPitchClasses::allInstances = {{
    &AlphabeticPitchClass::none,
    &AlphabeticPitchClass::C,
    &AlphabeticPitchClass::D,
    &AlphabeticPitchClass::E,
    &AlphabeticPitchClass::F,
    &AlphabeticPitchClass::G,
    &AlphabeticPitchClass::A,
    &AlphabeticPitchClass::B,
}};

const std::array<const DiatonicScale*, AllDiatonicScales::kNumInstances> AllDiatonicScales::allInstances = {{
    &DiatonicScale::major,
    &DiatonicScale::aeolicMinor,
    &DiatonicScale::harmonicMinor,
    &DiatonicScale::melodicMinor,
}};

// ---- Step 4.1: interval numbers -------------------------------------------------------------

const Interval::Number Interval::Number::none{0};
const Interval::Number Interval::Number::unison{1};
const Interval::Number Interval::Number::second{2};
const Interval::Number Interval::Number::third{3};
const Interval::Number Interval::Number::fourth{4};
const Interval::Number Interval::Number::fifth{5};
const Interval::Number Interval::Number::sixth{6};
const Interval::Number Interval::Number::seventh{7};
const Interval::Number Interval::Number::octave{8};
const Interval::Number Interval::Number::ninth{9};
const Interval::Number Interval::Number::tenth{10};
const Interval::Number Interval::Number::eleventh{11};
const Interval::Number Interval::Number::twelfth{12};
const Interval::Number Interval::Number::thirteenth{13};

// ---- Step 4.2: intervals (number, semitones) ------------------------------------------------

const Interval Interval::unison{1, 0, ConstantTag()};
const Interval Interval::minorSecond{2, 1, ConstantTag()};
const Interval Interval::majorSecond{2, 2, ConstantTag()};
const Interval Interval::minorThird{3, 3, ConstantTag()};
const Interval Interval::majorThird{3, 4, ConstantTag()};
const Interval Interval::diminishedFourth{4, 4, ConstantTag()};
const Interval Interval::perfectFourth{4, 5, ConstantTag()};
const Interval Interval::augmentedFourth{4, 6, ConstantTag()};
const Interval Interval::diminishedFifth{5, 6, ConstantTag()};
const Interval Interval::perfectFifth{5, 7, ConstantTag()};
const Interval Interval::augmentedFifth{5, 8, ConstantTag()};
const Interval Interval::minorSixth{6, 8, ConstantTag()};
const Interval Interval::majorSixth{6, 9, ConstantTag()};
const Interval Interval::diminishedSeventh{7, 9, ConstantTag()};
const Interval Interval::minorSeventh{7, 10, ConstantTag()};
const Interval Interval::majorSeventh{7, 11, ConstantTag()};
const Interval Interval::octave{8, 12, ConstantTag()};
const Interval Interval::minorNinth{9, 13, ConstantTag()};
const Interval Interval::majorNinth{9, 14, ConstantTag()};
const Interval Interval::perfectEleventh{11, 17, ConstantTag()};
const Interval Interval::augmentedEleventh{11, 18, ConstantTag()};
const Interval Interval::minorThirteenth{13, 20, ConstantTag()};
const Interval Interval::majorThirteenth{13, 21, ConstantTag()};

// ---- Step 4.3: letters (staff positions above C) --------------------------------------------

const AlphabeticPitchClass AlphabeticPitchClass::none{-1};
const AlphabeticPitchClass AlphabeticPitchClass::C{0};
const AlphabeticPitchClass AlphabeticPitchClass::D{1};
const AlphabeticPitchClass AlphabeticPitchClass::E{2};
const AlphabeticPitchClass AlphabeticPitchClass::F{3};
const AlphabeticPitchClass AlphabeticPitchClass::G{4};
const AlphabeticPitchClass AlphabeticPitchClass::A{5};
const AlphabeticPitchClass AlphabeticPitchClass::B{6};

// ---- Step 4.4: pitch classes (letter, modifier) ---------------------------------------------

const PitchClass PitchClass::none{};
const PitchClass PitchClass::CDoubleFlat{0, -2, ConstantTag()};
const PitchClass PitchClass::CFlat{0, -1, ConstantTag()};
const PitchClass PitchClass::C{0, 0, ConstantTag()};
const PitchClass PitchClass::CSharp{0, 1, ConstantTag()};
const PitchClass PitchClass::CDoubleSharp{0, 2, ConstantTag()};
const PitchClass PitchClass::DDoubleFlat{1, -2, ConstantTag()};
const PitchClass PitchClass::DFlat{1, -1, ConstantTag()};
const PitchClass PitchClass::D{1, 0, ConstantTag()};
const PitchClass PitchClass::DSharp{1, 1, ConstantTag()};
const PitchClass PitchClass::DDoubleSharp{1, 2, ConstantTag()};
const PitchClass PitchClass::EDoubleFlat{2, -2, ConstantTag()};
const PitchClass PitchClass::EFlat{2, -1, ConstantTag()};
const PitchClass PitchClass::E{2, 0, ConstantTag()};
const PitchClass PitchClass::ESharp{2, 1, ConstantTag()};
const PitchClass PitchClass::EDoubleSharp{2, 2, ConstantTag()};
const PitchClass PitchClass::FDoubleFlat{3, -2, ConstantTag()};
const PitchClass PitchClass::FFlat{3, -1, ConstantTag()};
const PitchClass PitchClass::F{3, 0, ConstantTag()};
const PitchClass PitchClass::FSharp{3, 1, ConstantTag()};
const PitchClass PitchClass::FDoubleSharp{3, 2, ConstantTag()};
const PitchClass PitchClass::GDoubleFlat{4, -2, ConstantTag()};
const PitchClass PitchClass::GFlat{4, -1, ConstantTag()};
const PitchClass PitchClass::G{4, 0, ConstantTag()};
const PitchClass PitchClass::GSharp{4, 1, ConstantTag()};
const PitchClass PitchClass::GDoubleSharp{4, 2, ConstantTag()};
const PitchClass PitchClass::ADoubleFlat{5, -2, ConstantTag()};
const PitchClass PitchClass::AFlat{5, -1, ConstantTag()};
const PitchClass PitchClass::A{5, 0, ConstantTag()};
const PitchClass PitchClass::ASharp{5, 1, ConstantTag()};
const PitchClass PitchClass::ADoubleSharp{5, 2, ConstantTag()};
const PitchClass PitchClass::BDoubleFlat{6, -2, ConstantTag()};
const PitchClass PitchClass::BFlat{6, -1, ConstantTag()};
const PitchClass PitchClass::B{6, 0, ConstantTag()};
const PitchClass PitchClass::BSharp{6, 1, ConstantTag()};
const PitchClass PitchClass::BDoubleSharp{6, 2, ConstantTag()};

// ---- Step 4.5: chord types, in registry order (dynamically initialised, copies of intervals) -

const ChordType ChordType::none("N");
const ChordType ChordType::fifth("5", createStdVector(Interval::unison, Interval::perfectFifth));
const ChordType ChordType::major("maj", createStdVector(Interval::unison, Interval::majorThird, Interval::perfectFifth));
const ChordType ChordType::minor("min", createStdVector(Interval::unison, Interval::minorThird, Interval::perfectFifth));
const ChordType ChordType::diminished("dim", createStdVector(Interval::unison, Interval::minorThird, Interval::diminishedFifth));
const ChordType ChordType::augmented("aug", createStdVector(Interval::unison, Interval::majorThird, Interval::augmentedFifth));
const ChordType ChordType::sus2("sus2", createStdVector(Interval::unison, Interval::majorSecond, Interval::perfectFifth));
const ChordType ChordType::sus4("sus4", createStdVector(Interval::unison, Interval::perfectFourth, Interval::perfectFifth));
const ChordType ChordType::majorSeventh("maj7", createStdVector(Interval::unison, Interval::majorThird, Interval::perfectFifth,
                                                                Interval::majorSeventh));
const ChordType ChordType::minorSeventh("min7", createStdVector(Interval::unison, Interval::minorThird, Interval::perfectFifth,
                                                                Interval::minorSeventh));
const ChordType ChordType::seventh("7", createStdVector(Interval::unison, Interval::majorThird, Interval::perfectFifth,
                                                        Interval::minorSeventh));
const ChordType ChordType::diminishedSeventh("dim7", createStdVector(Interval::unison, Interval::minorThird,
                                                                     Interval::diminishedFifth, Interval::diminishedSeventh));
const ChordType ChordType::halfDiminishedSeventh("hdim7", createStdVector(Interval::unison, Interval::minorThird,
                                                                          Interval::diminishedFifth, Interval::minorSeventh));
const ChordType ChordType::majorSixth("maj6", createStdVector(Interval::unison, Interval::majorThird, Interval::perfectFifth,
                                                              Interval::majorSixth));
const ChordType ChordType::minorSixth("min6", createStdVector(Interval::unison, Interval::minorThird, Interval::perfectFifth,
                                                              Interval::majorSixth));
const ChordType ChordType::ninth("9", createStdVector(Interval::unison, Interval::majorThird, Interval::perfectFifth,
                                                      Interval::minorSeventh, Interval::majorNinth));
const ChordType ChordType::majorNinth("maj9", createStdVector(Interval::unison, Interval::majorThird, Interval::perfectFifth,
                                                              Interval::majorSeventh, Interval::majorNinth));
const ChordType ChordType::minorNinth("min9", createStdVector(Interval::unison, Interval::minorThird, Interval::perfectFifth,
                                                              Interval::minorSeventh, Interval::majorNinth));

// ---- Step 4.6: scale degrees -----------------------------------------------------------------

const ScaleDegree ScaleDegree::I{1};
const ScaleDegree ScaleDegree::II{2};
const ScaleDegree ScaleDegree::III{3};
const ScaleDegree ScaleDegree::IV{4};
const ScaleDegree ScaleDegree::V{5};
const ScaleDegree ScaleDegree::VI{6};
const ScaleDegree ScaleDegree::VII{7};

// ---- Step 4.7: numerals (degree, semitones above the tonic) ---------------------------------
// The degree is given as ScaleDegree(n), equal to ScaleDegree::I..VII above: a temporary of a
// literal type keeps the initialiser a constant expression (copying the non-constexpr objects above
// would make these dynamic initialisations).

const Numeral Numeral::I{ScaleDegree(1), 0};
const Numeral Numeral::IIFlat{ScaleDegree(2), 1};
const Numeral Numeral::II{ScaleDegree(2), 2};
const Numeral Numeral::IIIFlat{ScaleDegree(3), 3};
const Numeral Numeral::III{ScaleDegree(3), 4};
const Numeral Numeral::IV{ScaleDegree(4), 5};
const Numeral Numeral::IVSharp{ScaleDegree(4), 6};
const Numeral Numeral::VFlat{ScaleDegree(5), 6};
const Numeral Numeral::V{ScaleDegree(5), 7};
const Numeral Numeral::VIFlat{ScaleDegree(6), 8};
const Numeral Numeral::VI{ScaleDegree(6), 9};
const Numeral Numeral::VIIFlat{ScaleDegree(7), 10};
const Numeral Numeral::VII{ScaleDegree(7), 11};

// ---- Step 4.8: modes, diatonic, pentatonic and chromatic scales (dynamically initialised) ---

const Mode Mode::ionian("ionian", createStdVector(Numeral::I, Numeral::II, Numeral::III, Numeral::IV, Numeral::V, Numeral::VI, Numeral::VII));
const Mode Mode::dorian("dorian", createStdVector(Numeral::I, Numeral::II, Numeral::IIIFlat, Numeral::IV, Numeral::V, Numeral::VI,
                                                  Numeral::VIIFlat));
const Mode Mode::phrygian("phrygian", createStdVector(Numeral::I, Numeral::IIFlat, Numeral::IIIFlat, Numeral::IV, Numeral::V,
                                                      Numeral::VIFlat, Numeral::VIIFlat));
const Mode Mode::lydian("lydian", createStdVector(Numeral::I, Numeral::II, Numeral::III, Numeral::IVSharp, Numeral::V, Numeral::VI,
                                                  Numeral::VII));
const Mode Mode::mixolydian("mixolydian", createStdVector(Numeral::I, Numeral::II, Numeral::III, Numeral::IV, Numeral::V, Numeral::VI,
                                                          Numeral::VIIFlat));
const Mode Mode::aeolian("aeolian", createStdVector(Numeral::I, Numeral::II, Numeral::IIIFlat, Numeral::IV, Numeral::V, Numeral::VIFlat,
                                                    Numeral::VIIFlat));
const Mode Mode::locrian("locrian", createStdVector(Numeral::I, Numeral::IIFlat, Numeral::IIIFlat, Numeral::IV, Numeral::VFlat,
                                                    Numeral::VIFlat, Numeral::VIIFlat));

const DiatonicScale DiatonicScale::major("maj", createStdVector(Numeral::I, Numeral::II, Numeral::III, Numeral::IV, Numeral::V,
                                                                Numeral::VI, Numeral::VII));
const DiatonicScale DiatonicScale::aeolicMinor("min", createStdVector(Numeral::I, Numeral::II, Numeral::IIIFlat, Numeral::IV, Numeral::V,
                                                                      Numeral::VIFlat, Numeral::VIIFlat));
const DiatonicScale DiatonicScale::harmonicMinor("harmmin", createStdVector(Numeral::I, Numeral::II, Numeral::IIIFlat, Numeral::IV,
                                                                            Numeral::V, Numeral::VIFlat, Numeral::VII));
const DiatonicScale DiatonicScale::melodicMinor("melomin", createStdVector(Numeral::I, Numeral::II, Numeral::IIIFlat, Numeral::IV,
                                                                           Numeral::V, Numeral::VI, Numeral::VII));

const PentatonicScale PentatonicScale::major("pentMaj", createStdVector(Numeral::I, Numeral::II, Numeral::III, Numeral::V, Numeral::VI));
const PentatonicScale PentatonicScale::minor("pentMin", createStdVector(Numeral::I, Numeral::II, Numeral::IIIFlat, Numeral::V,
                                                                        Numeral::VIFlat));

const ChromaticScale ChromaticScale::chromatic;

// ---- Step 4.9: key types (copies of the diatonic scales above) ------------------------------

const KeyType KeyType::major("maj", DiatonicScale::major);
const KeyType KeyType::minor("min", DiatonicScale::aeolicMinor);

// ---- Step 4.10: clef types (reference pitches G4, C4, F3 as letter, modifier, octave) --------

const ClefType ClefType::G{4, 0, 4, ConstantTag()};
const ClefType ClefType::C{0, 0, 4, ConstantTag()};
const ClefType ClefType::F{3, 0, 3, ConstantTag()};

// ---- Step 4.11: clefs (reference pitch of their type, reference line; five lines) -----------

const Clef Clef::FrenchViolin{4, 0, 4, 0, ConstantTag()}; // G clef on line 0
const Clef Clef::Treble{4, 0, 4, 1, ConstantTag()};       // G clef on line 1
const Clef Clef::Soprano{0, 0, 4, 0, ConstantTag()};      // C clef on line 0
const Clef Clef::MezzoSoprano{0, 0, 4, 1, ConstantTag()}; // C clef on line 1
const Clef Clef::Alto{0, 0, 4, 2, ConstantTag()};         // C clef on line 2
const Clef Clef::Tenor{0, 0, 4, 3, ConstantTag()};        // C clef on line 3
const Clef Clef::BaritoneC{0, 0, 4, 4, ConstantTag()};    // C clef on line 4
const Clef Clef::BaritoneF{3, 0, 3, 2, ConstantTag()};    // F clef on line 2
const Clef Clef::Bass{3, 0, 3, 3, ConstantTag()};         // F clef on line 3
const Clef Clef::Subbass{3, 0, 3, 4, ConstantTag()};      // F clef on line 4

} // namespace MusicTheory
} // namespace tervan
