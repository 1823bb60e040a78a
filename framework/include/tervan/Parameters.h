#pragma once
// Parameters: a store of values under string keys, read through declared parameters. A typed
// read looks under "<algorithm id>::<name>", then "<algorithm type>::<name>", then the plain
// name, falls back to the declared default and checks the declared constraint.

#include <map>
#include <string>
#include <typeinfo>

#include "tervan/AlgorithmExceptions.h"
#include "tervan/Any.h"
#include "tervan/Parameter.h"
#include "tervan/Result.h"

namespace tervan
{
class AlgorithmBase;

class Parameters
{
public:
    /// Separates a qualifier (algorithm id, type or selector) from a parameter name.
    static constexpr const char m_KeyDelimiter[] = "::";
    static const any m_NullValue;

    Parameters() = default;
    Parameters(const Parameters&) = default;
    Parameters(Parameters&&) noexcept = default;
    Parameters& operator=(const Parameters&) = default;
    Parameters& operator=(Parameters&&) noexcept = default;

    /// The value for param as seen by algorithm (which may be null: plain name only), or the
    /// default. Entries of another type than T are passed over. Throws
    /// AlgorithmExceptions::MissingRequiredParameter when there is neither, and
    /// AlgorithmExceptions::InvalidParameterValue when the value violates the constraint.
    template <typename T>
    T get(const TypedParameterBase<T>& param, const AlgorithmBase* algorithm = nullptr) const
    {
        const any* found = find(param.getName(), algorithm, &typeid(T));
        if (found)
        {
            T value = any_cast<T>(*found);
            throwIfInvalid(algorithm, param.getName(), value, param.getValidator());
            return value;
        }
        if (const T* pDefault = param.getDefaultValue())
        {
            T value = *pDefault;
            throwIfInvalid(algorithm, param.getName(), value, param.getValidator());
            return value;
        }
        throwMissing(algorithm, param.getName());
    }

    /// Stores T(value) under the parameter's plain name, replacing any earlier value.
    template <typename T, typename V>
    void set(const TypedParameterBase<T>& param, const V& value)
    {
        m_entries[param.getName()] = any(static_cast<T>(value));
    }
    /// Stores value (or, for an any, its held value) under any key: plain, "<id>::<name>",
    /// "<type>::<name>" or "<selector>::<name>".
    template <typename V>
    void set(const std::string& key, const V& value)
    {
        if constexpr (std::is_same<V, any>::value)
            m_entries[key] = value;
        else
            m_entries[key] = any(value);
    }
    /// Removes the entry under key, if any.
    void erase(const std::string& key) { m_entries.erase(key); }

    /// Presence and validity of param's value as seen by algorithm, whatever its type: a value
    /// of the wrong type is reported as invalid type; an absent required one as missing.
    Result check(const ParameterBase& param, const AlgorithmBase* algorithm) const;

    /// One error text per key that both stores hold with different entries.
    Result canBeMergedWith(const Parameters& other) const;
    Result canBeMergedWith(const Parameters& other, const std::string& key) const;
    /// Inserts other's keys that this store lacks; throws AlgorithmExceptions::Error at the
    /// first key held with a different entry (keys inserted before it stay).
    void mergeWith(const Parameters& other);
    Parameters mergedWith(const Parameters& other) const;

    /// A copy whose "<selector>::<name>" keys are replaced by "<id>::<name>" for every algorithm
    /// of the tree under root that the selector matches; keys that match nothing stay.
    Parameters withResolvedSelectorKeys(const AlgorithmBase& root) const;

    const std::map<std::string, any>& getRawMap() const { return m_entries; }

    static std::string getAlgorithmId(const AlgorithmBase& algorithm);
    static std::string getAlgorithmType(const AlgorithmBase& algorithm);

private:
    /// The first entry under the id, type and plain key that exists and, when type is given,
    /// holds exactly that type; null when there is none.
    const any* find(const std::string& name, const AlgorithmBase* algorithm, const std::type_info* type) const;

    template <typename T>
    static void throwIfInvalid(const AlgorithmBase* algorithm, const std::string& key, const T& value,
                               const Validator<T>* validator)
    {
        if (!validator)
            return;
        const Result result = (*validator)(value);
        if (!result)
            throwInvalid(algorithm, key, result);
    }
    [[noreturn]] static void throwInvalid(const AlgorithmBase* algorithm, const std::string& key, const Result& result);
    [[noreturn]] static void throwMissing(const AlgorithmBase* algorithm, const std::string& name);

    std::map<std::string, any> m_entries;
};

} // namespace tervan
