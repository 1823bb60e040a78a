/*
 * Builds the one-line error texts of the algorithm exceptions, turning a compiler type name into a
 * short readable label.
 */
#include "tervan/AlgorithmExceptions.h"

#if defined(__GNUG__)
#include <cxxabi.h>
#include <cstdlib>
#endif

namespace tervan
{
namespace AlgorithmExceptions
{
namespace
{
// Removes every occurrence of pattern, searching again from the start after each removal.
void stringRemove(std::string& text, const std::string& pattern)
{
    // An empty pattern would be found at position 0 forever, so it is refused. Searching from the
    // start again also removes occurrences created by an earlier removal: removing "ab" from
    // "aabb" gives "ab" and then "".
    if (pattern.empty())
        return;
    for (std::string::size_type pos = text.find(pattern); pos != std::string::npos; pos = text.find(pattern))
        text.erase(pos, pattern.size());
}

std::string demangle(const std::string& name)
{
#if defined(__GNUG__)
    int status = 0;
    // On GCC-compatible compilers the name is demangled. Any failure falls back to the name as
    // given, and free accepts the null returned on failure.
    char* pDemangled = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    if (status == 0 && pDemangled)
    {
        std::string readable(pDemangled);
        std::free(pDemangled);
        return readable;
    }
    std::free(pDemangled);
#endif
    return name;
}
} // namespace

Error::~Error() = default;
CannotPrepare::~CannotPrepare() = default;
CannotProcess::~CannotProcess() = default;
CannotComputeAuxOutput::~CannotComputeAuxOutput() = default;
InvalidArgument::~InvalidArgument() = default;
InvalidState::~InvalidState() = default;
MissingRequiredParameter::~MissingRequiredParameter() = default;
InvalidParameterValue::~InvalidParameterValue() = default;

std::string Error::getErrorMessage(std::string typeName, const std::string& objectId, const std::string& fixedText,
                                   const std::string& message)
{
    if (!typeName.empty())
        typeName = demangle(typeName);
    // Order matters: "class " and "struct " go before the spaces. Otherwise "class tervan::Foo"
    // would end up as "classFoo" instead of "Foo".
    for (const char* pattern : {"struct ", "class ", "tervan::", " "})
        stringRemove(typeName, pattern);

    // Example: type "Foo", fixed text "cannot prepare", message "x" and id "a1" give "[Foo] cannot
    // prepare: x (a1)". An empty part drops its brackets or separator.
    std::string line;
    if (!typeName.empty())
        line += "[" + typeName + "] ";
    line += fixedText;
    if (!fixedText.empty() && !message.empty())
        line += ": ";
    line += message;
    if (!objectId.empty())
        line += " (" + objectId + ")";
    return line;
}

std::string Error::getObjectId(const void*)
{
    return std::string();
}

} // namespace AlgorithmExceptions
} // namespace tervan
