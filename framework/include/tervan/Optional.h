#pragma once
// optional: a value and a flag saying whether it is set. T must be default-constructible; the
// stored default of an empty optional is never handed out.

#include <exception>
#include <utility>

namespace tervan
{
/// Thrown when the value of an empty optional is read.
class bad_optional_access : public std::exception
{
};

template <typename T>
class optional
{
public:
    optional() : m_value(), m_bHasValue(false) {}
    optional(const T& value) : m_value(value), m_bHasValue(true) {}
    optional& operator=(const T& value)
    {
        m_value = value;
        m_bHasValue = true;
        return *this;
    }

    bool has_value() const { return m_bHasValue; }
    explicit operator bool() const { return m_bHasValue; }

    /// Throws bad_optional_access when empty.
    T& value()
    {
        if (!m_bHasValue)
            throw bad_optional_access();
        return m_value;
    }
    const T& value() const
    {
        if (!m_bHasValue)
            throw bad_optional_access();
        return m_value;
    }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    T value_or(const T& fallback) const { return m_bHasValue ? m_value : fallback; }

    /// Empties the optional; the stored value goes back to its default.
    void reset()
    {
        m_value = T();
        m_bHasValue = false;
    }

    /// Equal when both are empty, or both hold equal values.
    bool operator==(const optional& other) const
    {
        return m_bHasValue == other.m_bHasValue && (!m_bHasValue || m_value == other.m_value);
    }
    bool operator!=(const optional& other) const { return !(*this == other); }

private:
    T m_value;
    bool m_bHasValue;
};

} // namespace tervan
