#pragma once
// Validators: constraints on the value of a declared parameter, with a readable condition that
// the failure texts quote ("value: 0; violated condition: > 0").

#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "tervan/Result.h"

namespace tervan
{
namespace ValidatorDetail
{
template <typename T, typename = void>
struct HasStreamOutput : std::false_type
{
};
template <typename T>
struct HasStreamOutput<T, decltype(void(std::declval<std::ostream&>() << std::declval<const T&>()))> : std::true_type
{
};
} // namespace ValidatorDetail

template <typename T>
class Validator
{
public:
    /// Writes a value as a default-formatted stream does (a function pointer as 1 or 0, an
    /// enumeration as its number); "<unknown>" for a type without stream output.
    struct SerializingHelper
    {
        static std::string serialize(const T& value)
        {
            if constexpr (ValidatorDetail::HasStreamOutput<T>::value)
            {
                std::ostringstream out;
                out << value;
                return out.str();
            }
            else
            {
                (void)value;
                return "<unknown>";
            }
        }
    };

    virtual ~Validator() = default;
    virtual bool validate(const T& value) const = 0;

    /// Result(true) when the value is valid; otherwise a failure with the text
    /// "value: <value>; violated condition: <condition>".
    Result operator()(const T& value) const
    {
        if (validate(value))
            return Result(true);
        return Result(false, "value: " + SerializingHelper::serialize(value) + "; violated condition: " + m_condition);
    }

    const std::string& getCondition() const { return m_condition; }

protected:
    explicit Validator(std::string condition) : m_condition(std::move(condition)) {}
    Validator(const Validator&) = default;
    Validator& operator=(const Validator&) = default;

private:
    std::string m_condition;
};

/// v > threshold; condition "> threshold". NaN fails.
template <typename T>
class IsGreaterThan : public Validator<T>
{
public:
    explicit IsGreaterThan(const T& threshold)
        : Validator<T>("> " + Validator<T>::SerializingHelper::serialize(threshold)), m_threshold(threshold)
    {
    }
    bool validate(const T& value) const override { return value > m_threshold; }

private:
    T m_threshold;
};

/// lower <= v <= upper (v < upper without the inclusive flag); condition "in [lower, upper]"
/// or "in [lower, upper)". NaN fails.
template <typename T>
class IsInRange : public Validator<T>
{
public:
    IsInRange(const T& lower, const T& upper, bool upperInclusive)
        : Validator<T>("in [" + Validator<T>::SerializingHelper::serialize(lower) + ", " +
                       Validator<T>::SerializingHelper::serialize(upper) + (upperInclusive ? "]" : ")")),
          m_lower(lower), m_upper(upper), m_bUpperInclusive(upperInclusive)
    {
    }
    bool validate(const T& value) const override
    {
        return value >= m_lower && (m_bUpperInclusive ? value <= m_upper : value < m_upper);
    }

private:
    T m_lower;
    T m_upper;
    bool m_bUpperInclusive;
};

/// v != forbidden; condition "!= forbidden".
template <typename T>
class IsNotEqualTo : public Validator<T>
{
public:
    explicit IsNotEqualTo(const T& forbidden)
        : Validator<T>("!= " + Validator<T>::SerializingHelper::serialize(forbidden)), m_forbidden(forbidden)
    {
    }
    bool validate(const T& value) const override { return value != m_forbidden; }

private:
    T m_forbidden;
};

} // namespace tervan
