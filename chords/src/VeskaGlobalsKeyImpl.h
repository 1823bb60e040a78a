#pragma once
// The implementation object behind VeskaGlobals::Key: one music-theory key, and the conversions
// between the public integer codes and the music theory model.

#include <string>

#include "MusicTheory/Key.h"
#include "MusicTheory/PitchClass.h"
#include "VeskaGlobals.h"

namespace VeskaGlobals
{
class Key::Impl
{
public:
    /// Converts both codes (the pitch class first); std::invalid_argument for an invalid code.
    Impl(PitchClass root, KeyType keyType);
    explicit Impl(const tervan::MusicTheory::Key& key);
    Impl(const Impl& other) = default;
    Impl& operator=(const Impl&) = delete;
    virtual ~Impl() = default;

    PitchClass GetRootPitch() const;
    std::string GetName() const;
    KeyType GetKeyType() const;
    tervan::MusicTheory::PitchClass GetMusicTheoryRootPitch() const { return m_key.getRoot(); }
    tervan::MusicTheory::KeyType GetMusicTheoryKeyType() const { return m_key.getKeyType(); }
    const tervan::MusicTheory::Key& getMusicTheoryKey() const { return m_key; }

    bool operator==(const Impl& other) const { return m_key == other.m_key; }
    bool operator!=(const Impl& other) const { return m_key != other.m_key; }
    bool operator==(const tervan::MusicTheory::Key& key) const { return m_key == key; }
    bool operator!=(const tervan::MusicTheory::Key& key) const { return m_key != key; }

    /// Code -1..11 to the model's none, C ... B; else "pitchClass".
    static tervan::MusicTheory::PitchClass getMusicTheoryPitchClass(PitchClass pitchClass);
    /// 0 major, 1 minor; else "keyType".
    static tervan::MusicTheory::KeyType getMusicTheoryKeyType(KeyType keyType);
    /// The code of none or C ... B (sharps only); else "pitchClass".
    static PitchClass getVeskaGlobalsPitchClass(const tervan::MusicTheory::PitchClass& pitchClass);
    /// 0 for the model's major, 1 for its minor; else "keyType".
    static KeyType getVeskaGlobalsKeyType(const tervan::MusicTheory::KeyType& keyType);

private:
    tervan::MusicTheory::Key m_key;
};
} // namespace VeskaGlobals
