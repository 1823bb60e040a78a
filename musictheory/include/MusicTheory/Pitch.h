#pragma once
// Pitches and frequencies: a pitch class in an octave (C4 = middle C = MIDI 60;
// octave numbers change between B and C), frequencies in hertz and frequency ratios, with the
// literal suffixes _Hz, _ct (cents) and _st (semitones).

#include <string>

#include "MusicTheory/Exceptions.h"
#include "MusicTheory/Interval.h"
#include "MusicTheory/PitchClass.h"

namespace tervan
{
namespace MusicTheory
{
/** A ratio of two frequencies (1.0 for equal frequencies). Arguments are not checked. */
class FrequencyRatio
{
public:
    constexpr FrequencyRatio() noexcept : m_dRatio(1.0) {}
    constexpr explicit FrequencyRatio(double dRatio) noexcept : m_dRatio(dRatio) {}
    constexpr explicit operator double() const noexcept { return m_dRatio; }

    bool operator==(const FrequencyRatio& other) const { return m_dRatio == other.m_dRatio; }
    bool operator!=(const FrequencyRatio& other) const { return m_dRatio != other.m_dRatio; }
    bool operator<(const FrequencyRatio& other) const { return m_dRatio < other.m_dRatio; }
    bool operator>(const FrequencyRatio& other) const { return m_dRatio > other.m_dRatio; }
    bool operator<=(const FrequencyRatio& other) const { return m_dRatio <= other.m_dRatio; }
    bool operator>=(const FrequencyRatio& other) const { return m_dRatio >= other.m_dRatio; }

    /** ln(ratio) / ln 2. */
    double inOctaves() const;
    /** 12 x inOctaves(). */
    double inSemitones() const;
    /** 1200 x inOctaves(). */
    double inCents() const;

    /** 2^octaves. */
    static FrequencyRatio fromOctaves(double dOctaves);
    /** 2^(semitones / 12). */
    static FrequencyRatio fromSemitones(double dSemitones);
    /** 2^(cents / 1200). */
    static FrequencyRatio fromCents(double dCents);

private:
    double m_dRatio;
};

/** A frequency in hertz. Arguments are not checked (a zero frequency has an infinite period). */
class Frequency
{
public:
    constexpr Frequency() noexcept : m_dHz(0.0) {}
    constexpr explicit Frequency(double dHz) noexcept : m_dHz(dHz) {}
    constexpr explicit operator double() const noexcept { return m_dHz; }
    constexpr double inHz() const noexcept { return m_dHz; }

    Frequency operator*(double dFactor) const { return Frequency(m_dHz * dFactor); }
    Frequency operator/(double dDivisor) const { return Frequency(m_dHz / dDivisor); }
    /** The frequency multiplied by the ratio. */
    Frequency operator+(const FrequencyRatio& ratio) const { return Frequency(m_dHz * static_cast<double>(ratio)); }
    /** The frequency divided by the ratio. */
    Frequency operator-(const FrequencyRatio& ratio) const { return Frequency(m_dHz / static_cast<double>(ratio)); }
    /** FrequencyRatio::fromOctaves(ln(this / other) / ln 2). */
    FrequencyRatio operator/(const Frequency& other) const;

    /** Frequency x 2 pi. */
    double inRadiansPerSecond() const { return m_dHz * 6.283185307179586; }
    /** 1 / frequency. */
    double getPeriodInSeconds() const { return 1.0 / m_dHz; }

    static Frequency fromHz(double dHz) { return Frequency(dHz); }
    static Frequency fromRadiansPerSecond(double dRadiansPerSecond) { return Frequency(dRadiansPerSecond * 0.15915494309189535); }
    static Frequency fromPeriodInSeconds(double dSeconds) { return Frequency(1.0 / dSeconds); }

private:
    double m_dHz;
};

inline namespace Literals
{
constexpr Frequency operator""_Hz(long double dHz) { return Frequency(static_cast<double>(dHz)); }
constexpr Frequency operator""_Hz(unsigned long long iHz) { return Frequency(static_cast<double>(iHz)); }
inline FrequencyRatio operator""_ct(long double dCents) { return FrequencyRatio::fromCents(static_cast<double>(dCents)); }
inline FrequencyRatio operator""_ct(unsigned long long iCents) { return FrequencyRatio::fromCents(static_cast<double>(iCents)); }
inline FrequencyRatio operator""_st(long double dSemitones) { return FrequencyRatio::fromSemitones(static_cast<double>(dSemitones)); }
inline FrequencyRatio operator""_st(unsigned long long iSemitones) { return FrequencyRatio::fromSemitones(static_cast<double>(iSemitones)); }
} // namespace Literals

/** A pitch class in an octave (octave >= -1). */
class Pitch
{
public:
    /** The none pitch class in octave 0. */
    constexpr Pitch() : m_pitchClass(), m_iOctave(0) {}
    /** Octave below -1: InvalidArgumentException("iOctave", "'iOctave' is smaller than -1"). */
    Pitch(const PitchClass& pitchClass, int iOctave);
    virtual ~Pitch() = default;
    Pitch(const Pitch&) = default;
    Pitch& operator=(const Pitch&) = default;

    PitchClass getPitchClass() const { return m_pitchClass; }
    int getOctave() const { return m_iOctave; }
    /** Pitch-class name followed by the octave: "C4", "F#3", "Bb-1"; the none pitch gives "none0". */
    std::string getName() const;
    /** letter chroma + 12 x octave + modifier + 12 (not wrapped): C4 60, B#3 60, Cb4 59, C-1 0. */
    int getMIDINumber() const;
    /** referenceA4 x 2^((MIDI - 69) / 12) in single precision (floating-point exponent). */
    float getFrequencyInHz(float fReferenceA4 = 440.0f) const;
    /** The same in double precision. */
    Frequency getFrequency(Frequency referenceA4 = Frequency(440.0)) const;
    /** Same sounding pitch (B#3 and C4). */
    bool isEnharmonicEquivalentOf(const Pitch& other) const;
    /** 7 x octave + letter staff position above C (C4 = 28, B3 = 27). */
    int getAbsoluteStaffPosition() const;

    /** Moved up by an interval; the octave follows the letter (floor division). */
    Pitch operator+(const Interval& interval) const;
    /** Moved down by an interval. */
    Pitch operator-(const Interval& interval) const;
    /**
     * The interval from other up to this pitch: (e(staff difference), MIDI difference), not mapped.
     * InvalidOperationException when either side has the none pitch class.
     */
    Interval operator-(const Pitch& other) const;

    bool operator==(const Pitch& other) const { return m_pitchClass == other.m_pitchClass && m_iOctave == other.m_iOctave; }
    bool operator!=(const Pitch& other) const { return !(*this == other); }

private:
    struct ConstantTag
    {
    };
    /** Used for the constant-initialised clef types (Statics.cpp); octave must be >= -1. */
    constexpr Pitch(int iNumStaffPositionsAboveC, int iModifier, int iOctave, ConstantTag)
        : m_pitchClass(iNumStaffPositionsAboveC, iModifier, PitchClass::ConstantTag()), m_iOctave(iOctave)
    {
    }
    friend class ClefType;

    /** letter chroma + 12 x octave + modifier. */
    int getSemitonesAboveC0() const;

    PitchClass m_pitchClass;
    int m_iOctave;
};
} // namespace MusicTheory
} // namespace tervan
