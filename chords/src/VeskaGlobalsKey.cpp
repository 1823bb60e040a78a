/*
 * Implements VeskaGlobals::Key in the same way as Chord: a raw-pointer wrapper over Key::Impl with
 * deep copy, copy-first assignment and equality decided by the model keys. Key types have two
 * codes, 0 for major and 1 for minor. Pitch-class conversion is delegated to Chord::Impl, so keys
 * and chords share the same codes and the same errors. Invalid codes throw std::invalid_argument.
 */
#include <stdexcept>

#include "VeskaGlobalsChordImpl.h"
#include "VeskaGlobalsKeyImpl.h"

namespace MT = tervan::MusicTheory;

namespace VeskaGlobals
{
namespace
{
constexpr KeyType kKeyTypeMajor = 0;
constexpr KeyType kKeyTypeMinor = 1;

// The pitch class is converted (and refused) before the key type.
MT::Key makeKey(PitchClass root, KeyType keyType)
{
    // A separate statement fixes the order of the two conversions, since the order of evaluating
    // constructor arguments is unspecified.
    const MT::PitchClass modelRoot = Key::Impl::getMusicTheoryPitchClass(root);
    return MT::Key(modelRoot, Key::Impl::getMusicTheoryKeyType(keyType));
}
} // namespace

// ---- Key::Impl

Key::Impl::Impl(PitchClass root, KeyType keyType) : m_key(makeKey(root, keyType))
{
}

Key::Impl::Impl(const MT::Key& key) : m_key(key)
{
}

PitchClass Key::Impl::GetRootPitch() const
{
    // Throws for a root outside the sharp-only code table.
    return getVeskaGlobalsPitchClass(m_key.getRoot());
}

std::string Key::Impl::GetName() const
{
    return m_key.getName();
}

KeyType Key::Impl::GetKeyType() const
{
    // Throws for any model key type other than major or minor.
    return getVeskaGlobalsKeyType(m_key.getKeyType());
}

// Keys and chords share the pitch-class codes.
MT::PitchClass Key::Impl::getMusicTheoryPitchClass(PitchClass pitchClass)
{
    return Chord::Impl::getMusicTheoryPitchClass(pitchClass);
}

PitchClass Key::Impl::getVeskaGlobalsPitchClass(const MT::PitchClass& pitchClass)
{
    return Chord::Impl::getVeskaGlobalsPitchClass(pitchClass);
}

MT::KeyType Key::Impl::getMusicTheoryKeyType(KeyType keyType)
{
    if (keyType == kKeyTypeMajor)
        return MT::KeyType::major;
    if (keyType == kKeyTypeMinor)
        return MT::KeyType::minor;
    throw std::invalid_argument("keyType");
}

KeyType Key::Impl::getVeskaGlobalsKeyType(const MT::KeyType& keyType)
{
    if (keyType == MT::KeyType::major)
        return kKeyTypeMajor;
    if (keyType == MT::KeyType::minor)
        return kKeyTypeMinor;
    throw std::invalid_argument("keyType");
}

// ---- Key

Key::Key() : m_pImpl(new Impl(-1, kKeyTypeMajor))
{
}

// Throws for invalid codes before any Impl is owned; the default constructor above uses no root
// (-1) with major.
Key::Key(PitchClass root, KeyType keyType) : m_pImpl(new Impl(root, keyType))
{
}

// Takes ownership of pImpl and refuses null; on that throw only a null pointer is held, so nothing
// leaks.
Key::Key(Impl* pImpl) : m_pImpl(pImpl)
{
    if (!pImpl)
        throw std::invalid_argument("impl");
}

// Deep copy, so each Key owns a separate Impl.
Key::Key(const Key& other) : m_pImpl(new Impl(*other.m_pImpl))
{
}

Key& Key::operator=(const Key& other)
{
    if (this != &other)
    {
        // Copy first: if the copy fails, this key keeps its old implementation.
        Impl* pCopy = new Impl(*other.m_pImpl);
        delete m_pImpl;
        m_pImpl = pCopy;
    }
    return *this;
}

Key::~Key()
{
    delete m_pImpl;
}

bool Key::operator==(const Key& other) const
{
    // Compares the model keys, not the Impl addresses.
    return *m_pImpl == *other.m_pImpl;
}

bool Key::operator!=(const Key& other) const
{
    return *m_pImpl != *other.m_pImpl;
}

PitchClass Key::GetRootPitch() const
{
    return m_pImpl->GetRootPitch();
}

std::string Key::GetName() const
{
    return m_pImpl->GetName();
}

KeyType Key::GetKeyType() const
{
    return m_pImpl->GetKeyType();
}
} // namespace VeskaGlobals
