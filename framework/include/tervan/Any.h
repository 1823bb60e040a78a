#pragma once
// any: one owned, type-erased value that can be copied and compared. Parameter stores, process
// parameters and aux outputs carry their values in it without knowing their types.

#include <exception>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace tervan
{
/// Thrown by any_cast for an empty any or a held value of another type.
class bad_any_cast : public std::exception
{
};

namespace AnyDetail
{
template <typename T, typename = void>
struct HasEquality : std::false_type
{
};
template <typename T>
struct HasEquality<T, decltype(void(std::declval<const T&>() == std::declval<const T&>()))> : std::true_type
{
};
} // namespace AnyDetail

class any
{
public:
    /// A held value; knows its type, copies itself and compares itself with another held value.
    class Value
    {
    public:
        explicit Value(const std::type_info& type) : m_type(&type) {}
        virtual ~Value() = default;
        /// A new heap copy of the same dynamic type; the caller owns it.
        virtual Value* clone() const = 0;
        /// True only for another held value of exactly the same type whose value compares equal.
        virtual bool isEqual(const Value* other) const = 0;
        const std::type_info& type() const { return *m_type; }

    protected:
        Value(const Value&) = default;
        Value& operator=(const Value&) = delete;

    private:
        const std::type_info* m_type;
    };

    template <typename T>
    class TypedValue final : public Value
    {
    public:
        explicit TypedValue(const T& value) : Value(typeid(T)), m_value(value) {}
        Value* clone() const override { return new TypedValue(*this); }
        bool isEqual(const Value* other) const override
        {
            const TypedValue* typed = dynamic_cast<const TypedValue*>(other);
            if (!typed)
                return false;
            if constexpr (AnyDetail::HasEquality<T>::value)
                return static_cast<bool>(m_value == typed->m_value);
            else
                return false; // a type without == has no notion of equal values
        }
        const T& get() const { return m_value; }

    private:
        TypedValue(const TypedValue&) = default;
        T m_value;
    };

    constexpr any() noexcept = default;
    /// Holds a copy of value (arrays and functions decay to pointers).
    template <typename T, typename = std::enable_if_t<!std::is_same<std::decay_t<T>, any>::value>>
    explicit any(const T& value) : m_pValue(new TypedValue<std::decay_t<T>>(value))
    {
    }
    any(const any& other) : m_pValue(other.m_pValue ? other.m_pValue->clone() : nullptr) {}
    any(any&& other) noexcept : m_pValue(other.m_pValue) { other.m_pValue = nullptr; }
    any& operator=(const any& other)
    {
        // Clone before deleting, so that assigning an any to itself keeps its value.
        Value* pCopy = other.m_pValue ? other.m_pValue->clone() : nullptr;
        delete m_pValue;
        m_pValue = pCopy;
        return *this;
    }
    any& operator=(any&& other) noexcept
    {
        if (this != &other)
        {
            delete m_pValue;
            m_pValue = other.m_pValue;
            other.m_pValue = nullptr;
        }
        return *this;
    }
    ~any() { delete m_pValue; }

    /// Deletes the held value; the any becomes empty.
    void reset() noexcept
    {
        delete m_pValue;
        m_pValue = nullptr;
    }
    /// Deletes the held value and takes ownership of pValue (null makes the any empty).
    void assign(Value* pValue) noexcept
    {
        if (pValue == m_pValue)
            return;
        delete m_pValue;
        m_pValue = pValue;
    }
    void swap(any& other) noexcept { std::swap(m_pValue, other.m_pValue); }

    bool has_value() const noexcept { return m_pValue != nullptr; }
    /// The held value's type; typeid(void) when empty.
    const std::type_info& type() const noexcept { return m_pValue ? m_pValue->type() : typeid(void); }

    /// Two empty values are equal; otherwise both must hold equal values of the same type.
    bool operator==(const any& other) const
    {
        if (!m_pValue || !other.m_pValue)
            return !m_pValue && !other.m_pValue;
        return m_pValue->isEqual(other.m_pValue);
    }
    bool operator!=(const any& other) const { return !(*this == other); }

    /// The held T, or null when the any is empty or holds another type. Valid while the any
    /// holds that value.
    template <typename T>
    const T* getIf() const noexcept
    {
        const TypedValue<T>* typed = dynamic_cast<const TypedValue<T>*>(m_pValue);
        return typed ? &typed->get() : nullptr;
    }

private:
    Value* m_pValue = nullptr;
};

/// A copy of the held T; throws bad_any_cast when the any is empty or holds another type.
template <typename T>
T any_cast(const any& value)
{
    const T* p = value.template getIf<T>();
    if (!p)
        throw bad_any_cast();
    return *p;
}

} // namespace tervan
