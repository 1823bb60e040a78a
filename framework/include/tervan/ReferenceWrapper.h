#pragma once
// ReferenceWrapper: a non-owning reference that can travel in an any, so that a parameter can
// refer to a caller's buffer without copying it. The referred object must outlive every copy.

#include <ostream>

namespace tervan
{
template <typename T>
class ReferenceWrapper
{
public:
    explicit ReferenceWrapper(T& object) : m_pObject(&object) {}

    T& get() const { return *m_pObject; }
    operator T&() const { return *m_pObject; }

    /// Equal exactly when both refer to the same object.
    bool operator==(const ReferenceWrapper& other) const { return m_pObject == other.m_pObject; }
    bool operator!=(const ReferenceWrapper& other) const { return m_pObject != other.m_pObject; }

private:
    T* m_pObject;
};

/// Writes the address referred to.
template <typename T>
std::ostream& operator<<(std::ostream& out, const ReferenceWrapper<T>& ref)
{
    return out << static_cast<const void*>(&ref.get());
}

} // namespace tervan
