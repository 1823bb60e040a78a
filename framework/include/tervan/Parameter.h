#pragma once
// Declared parameters: a name, a value type, an optional default and an optional constraint.
// Algorithm classes declare them as static objects (in PrepareParameters, ProcessParameters and
// AuxOutputs) and read values through Parameters::get.

#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "tervan/Any.h"
#include "tervan/Result.h"
#include "tervan/Validators.h"

namespace tervan
{
class ParameterBase
{
public:
    virtual ~ParameterBase() = default;
    /// True when the parameter has no default value.
    virtual bool isRequired() const = 0;
    /// The validator's condition, or an empty text without one.
    virtual std::string getConstraints() const = 0;
    /// Checks the type (exactly the declared one), then the constraint.
    virtual Result validate(const any& value) const = 0;

    const std::string& getName() const { return m_name; }
    const std::type_info& getType() const { return *m_pType; }
    operator std::string() const { return m_name; }

protected:
    ParameterBase(const std::string& name, const std::type_info& type) : m_name(name), m_pType(&type) {}
    ParameterBase(const ParameterBase&) = default;
    ParameterBase& operator=(const ParameterBase&) = default;

private:
    std::string m_name;
    const std::type_info* m_pType;
};

template <typename T>
class TypedParameterBase : public ParameterBase
{
public:
    typedef T ValueType;

    // Owns its default and its validator: a copy would share them.
    TypedParameterBase(const TypedParameterBase&) = delete;
    TypedParameterBase& operator=(const TypedParameterBase&) = delete;

    bool isRequired() const override { return !m_pDefault; }
    std::string getConstraints() const override { return m_pValidator ? m_pValidator->getCondition() : std::string(); }
    /// Fails with "invalid type: <held type>; expected: <T>" (platform type names) for a value
    /// of another type, with the validator's text for a violated constraint.
    Result validate(const any& value) const override
    {
        if (value.type() != typeid(T))
            return Result(false, std::string("invalid type: ") + value.type().name() + "; expected: " + typeid(T).name());
        if (m_pValidator)
            return (*m_pValidator)(*value.template getIf<T>());
        return Result(true);
    }

    /// The default value, or null for a required parameter.
    const T* getDefaultValue() const { return m_pDefault.get(); }
    /// The validator, or null without a constraint.
    const Validator<T>* getValidator() const { return m_pValidator.get(); }

protected:
    TypedParameterBase(const std::string& name, std::unique_ptr<T> defaultValue, std::unique_ptr<Validator<T> > validator)
        : ParameterBase(name, typeid(T)), m_pDefault(std::move(defaultValue)), m_pValidator(std::move(validator))
    {
    }

private:
    std::unique_ptr<T> m_pDefault;
    std::unique_ptr<Validator<T> > m_pValidator;
};

/// A required parameter: no default.
template <typename T>
class Parameter : public TypedParameterBase<T>
{
public:
    explicit Parameter(const std::string& name) : TypedParameterBase<T>(name, nullptr, nullptr) {}
    template <typename V, typename = std::enable_if_t<std::is_base_of<Validator<T>, V>::value> >
    Parameter(const std::string& name, const V& validator)
        : TypedParameterBase<T>(name, nullptr, std::unique_ptr<Validator<T> >(new V(validator)))
    {
    }
};

/// A parameter with a default value.
template <typename T>
class OptionalParameter : public TypedParameterBase<T>
{
public:
    OptionalParameter(const std::string& name, const T& defaultValue)
        : TypedParameterBase<T>(name, std::unique_ptr<T>(new T(defaultValue)), nullptr)
    {
    }
    template <typename V, typename = std::enable_if_t<std::is_base_of<Validator<T>, V>::value> >
    OptionalParameter(const std::string& name, const T& defaultValue, const V& validator)
        : TypedParameterBase<T>(name, std::unique_ptr<T>(new T(defaultValue)),
                                std::unique_ptr<Validator<T> >(new V(validator)))
    {
    }
};

} // namespace tervan
