/*
 * Models a pitch as a spelled pitch class plus an octave no lower than -1, measured from C0 both
 * in semitones and in staff positions. Interval arithmetic delegates the spelling to PitchClass
 * and recomputes the octave from the absolute staff position. Frequency ratios and frequencies
 * convert through base-2 logarithms and powers of two.
 */
#include "MusicTheory/Pitch.h"

#include <cmath>

namespace tervan
{
namespace MusicTheory
{
namespace
{
constexpr double kLn2 = 0.6931471805599453;

/** Integer division rounded toward minus infinity . */
int floorDivide(int numerator, int denominator)
{
    // C++ division truncates, so one is subtracted when a remainder is left and its sign differs
    // from the denominator's; floorDivide(-1, 7) is -1, not 0.
    const int q = numerator / denominator;
    const int r = numerator % denominator;
    return (r != 0 && ((r < 0) != (denominator < 0))) ? q - 1 : q;
}
} // namespace

// ---- FrequencyRatio -------------------------------------------------------------------------

double FrequencyRatio::inOctaves() const { return std::log(m_dRatio) / kLn2; }
// The semitone and cent forms scale inOctaves by 12 and 1200, and the from functions invert them
// with powers of two.
double FrequencyRatio::inSemitones() const { return 12.0 * inOctaves(); }
double FrequencyRatio::inCents() const { return 1200.0 * inOctaves(); }
FrequencyRatio FrequencyRatio::fromOctaves(double dOctaves) { return FrequencyRatio(std::pow(2.0, dOctaves)); }
FrequencyRatio FrequencyRatio::fromSemitones(double dSemitones) { return FrequencyRatio(std::pow(2.0, dSemitones / 12.0)); }
FrequencyRatio FrequencyRatio::fromCents(double dCents) { return FrequencyRatio(std::pow(2.0, dCents / 1200.0)); }

// ---- Frequency ------------------------------------------------------------------------------

FrequencyRatio Frequency::operator/(const Frequency& other) const
{
    // Builds the ratio through octaves, so it takes the same pow(2, x) path as fromOctaves.
    return FrequencyRatio::fromOctaves(std::log(m_dHz / other.m_dHz) / kLn2);
}

// ---- Pitch ----------------------------------------------------------------------------------

Pitch::Pitch(const PitchClass& pitchClass, int iOctave) : m_pitchClass(pitchClass), m_iOctave(iOctave)
{
    // Octave -1 is the lowest allowed, so interval arithmetic that lands below it throws here.
    if (iOctave < -1)
        throw InvalidArgumentException("iOctave", "'iOctave' is smaller than -1");
}

std::string Pitch::getName() const { return m_pitchClass.getName() + std::to_string(m_iOctave); }

int Pitch::getSemitonesAboveC0() const
{
    // Letter chroma plus twelve per octave plus modifier, so A4 is 9 + 48 = 57, and Cb4 is 47, the
    // same as B3.
    return m_pitchClass.getAlphabeticPitchClass().getChromaIndex() + 12 * m_iOctave + m_pitchClass.getModifier();
}

// Puts C4 at 48 + 12 = 60.
int Pitch::getMIDINumber() const { return getSemitonesAboveC0() + 12; }

float Pitch::getFrequencyInHz(float fReferenceA4) const
{
    // Floating-point division in the exponent: C4 is 2^(-9/12) x A4, not 2^0 x A4.
    const float fExponent = static_cast<float>(getSemitonesAboveC0() - 57) / 12.0f;
    return fReferenceA4 * std::pow(2.0f, fExponent);
}

Frequency Pitch::getFrequency(Frequency referenceA4) const
{
    // 57 is A4 in getSemitonesAboveC0 terms, so A4 returns referenceA4 exactly and each semitone
    // scales by 2^(1/12).
    const double dExponent = static_cast<double>(getSemitonesAboveC0() - 57) / 12.0;
    return Frequency(referenceA4.inHz() * std::pow(2.0, dExponent));
}

// Compares sounding height only, so B#3 and C4 are equivalent because both give 48.
bool Pitch::isEnharmonicEquivalentOf(const Pitch& other) const { return getSemitonesAboveC0() == other.getSemitonesAboveC0(); }

int Pitch::getAbsoluteStaffPosition() const
{
    // Seven positions per octave plus the letter's position, ignoring accidentals, so B#3 is 27
    // while C4 is 28.
    return ScaleDegree::iNumDegreesPerOctave * m_iOctave + m_pitchClass.getAlphabeticPitchClass().getNumStaffPositionsAboveC();
}

Pitch Pitch::operator+(const Interval& interval) const
{
    const PitchClass pitchClass = m_pitchClass + interval; // throws for the none pitch class
    // The octave follows the letter, not the sound: from B3 (27), a staff difference of 1 reaches
    // 28, octave 4, which gives C4.
    const int iStaffPosition = getAbsoluteStaffPosition() + interval.getNumber().getDifferenceInStaffPositions();
    return Pitch(pitchClass, floorDivide(iStaffPosition, ScaleDegree::iNumDegreesPerOctave));
}

// Negates both parts and reuses operator+, so both directions share the octave handling.
Pitch Pitch::operator-(const Interval& interval) const { return *this + Interval(-interval.getNumber(), -interval.getNumSemitones()); }

Interval Pitch::operator-(const Pitch& other) const
{
    if (m_pitchClass.getAlphabeticPitchClass() == AlphabeticPitchClass::none ||
        other.m_pitchClass.getAlphabeticPitchClass() == AlphabeticPitchClass::none)
        throw InvalidOperationException("Operation is not defined on AlphabeticPitchClass::none.");
    // Unlike PitchClass subtraction, the result is not mapped to the base octave, so compound and
    // descending intervals keep their size; the semitones come from MIDI numbers.
    return Interval(Interval::Number::numberOfDifference(getAbsoluteStaffPosition() - other.getAbsoluteStaffPosition()),
                    getMIDINumber() - other.getMIDINumber());
}
} // namespace MusicTheory
} // namespace tervan
