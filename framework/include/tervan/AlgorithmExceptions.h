#pragma once
// The framework's exception family. Each class stands for one kind of failure and has a fixed
// text; the thrower names the object that failed and adds a message. what() reads
// "[<type of the object>] <fixed text>: <message>"; without an object the bracketed part is
// left out, with an empty message the ": " is.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace tervan
{
namespace AlgorithmExceptions
{
class Error : public std::runtime_error
{
public:
    /// object may be null; its type names the failing object in the message.
    template <typename T>
    Error(const T* object, const std::string& fixedText, const std::string& message)
        : std::runtime_error(getErrorMessage(object, fixedText, message))
    {
    }
    Error(std::nullptr_t, const std::string& fixedText, const std::string& message)
        : std::runtime_error(getErrorMessage(std::string(), std::string(), fixedText, message))
    {
    }
    ~Error() override;

    /// The message line for an object of type T (its dynamic type when T is polymorphic).
    template <typename T>
    static std::string getErrorMessage(const T* object, const std::string& fixedText, const std::string& message)
    {
        std::string typeName;
        if (object)
        {
            if constexpr (std::is_polymorphic<T>::value)
                typeName = typeid(*object).name();
            else
                typeName = typeid(T).name();
        }
        return getErrorMessage(typeName, getObjectId(object), fixedText, message);
    }
    /// Demangles and cleans the type name, then composes the line.
    static std::string getErrorMessage(std::string typeName, const std::string& objectId, const std::string& fixedText,
                                       const std::string& message);
    /// No object carries an id of its own in messages: always empty.
    static std::string getObjectId(const void* object);

protected:
    struct Composed
    {
    };
    Error(Composed, const std::string& line) : std::runtime_error(line) {}
};

#define TERVAN_ALGORITHM_EXCEPTION(Name, fixedText)                                                   \
    class Name : public Error                                                                        \
    {                                                                                                \
    public:                                                                                          \
        template <typename T>                                                                        \
        Name(const T* object, const std::string& message)                                            \
            : Error(Composed(), getErrorMessage(object, fixedText, message))                         \
        {                                                                                            \
        }                                                                                            \
        Name(std::nullptr_t, const std::string& message) : Error(nullptr, fixedText, message) {}     \
        ~Name() override;                                                                            \
    }

TERVAN_ALGORITHM_EXCEPTION(CannotPrepare, "Cannot prepare instance");
TERVAN_ALGORITHM_EXCEPTION(CannotProcess, "Instance cannot process");
TERVAN_ALGORITHM_EXCEPTION(CannotComputeAuxOutput, "Instance cannot compute aux output");
TERVAN_ALGORITHM_EXCEPTION(InvalidArgument, "Invalid argument(s) given");
TERVAN_ALGORITHM_EXCEPTION(InvalidState, "Instance is in an invalid state");
TERVAN_ALGORITHM_EXCEPTION(MissingRequiredParameter, "Missing required parameter");

#undef TERVAN_ALGORITHM_EXCEPTION

/// The message reads "key: <key>; <message>".
class InvalidParameterValue : public Error
{
public:
    template <typename T>
    InvalidParameterValue(const T* object, const std::string& key, const std::string& message)
        : Error(Composed(), getErrorMessage(object, "Invalid parameter value", "key: " + key + "; " + message))
    {
    }
    InvalidParameterValue(std::nullptr_t, const std::string& key, const std::string& message)
        : Error(nullptr, "Invalid parameter value", "key: " + key + "; " + message)
    {
    }
    ~InvalidParameterValue() override;
};

} // namespace AlgorithmExceptions
} // namespace tervan
