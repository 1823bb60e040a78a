/*
 * Text helpers over an algorithm tree: a "[Type] id" label, an indented dump of the tree with its
 * current parameter values, a listing of supported parameters grouped by kind, and selector-based
 * lookup of blocks.
 */
#include "tervan/AlgorithmUtils.h"

#include <sstream>

#include "tervan/AlgorithmBase.h"
#include "tervan/SelectorUtils.h"

namespace tervan
{
namespace AlgorithmUtils
{
namespace
{
std::string anyToString(const any& value)
{
    std::ostringstream out;
    // Only int, float, double and bool are printed, with default stream formatting; any other
    // stored type shows as "<?>".
    if (const int* i = value.getIf<int>())
        out << *i;
    else if (const float* f = value.getIf<float>())
        out << *f;
    else if (const double* d = value.getIf<double>())
        out << *d;
    else if (const bool* b = value.getIf<bool>())
        out << (*b ? "true" : "false");
    else
        out << "<?>";
    return out.str();
}

void printTreeIndented(const AlgorithmBase& algorithm, std::ostream& out, const std::string& indent)
{
    // Each nesting level adds four spaces, and parameter lines sit five spaces deeper than their
    // block's line.
    out << indent << "-" << formatAlgorithmTypeAndId(algorithm) << "\n";
    // Only its own declared parameters under their plain names: qualified keys and the
    // children's parameters show up at the children.
    const std::vector<ParameterInfo> supported = algorithm.getSupportedPrepareParameters();
    for (const auto& entry : algorithm.getCurrentPrepareParameters().getRawMap())
    {
        for (const ParameterInfo& info : supported)
        {
            if (info.getAlgorithm() == &algorithm && info.getName() == entry.first && info.getType() == entry.second.type())
            {
                out << indent << "     " << entry.first << "=" << anyToString(entry.second) << "\n";
                break;
            }
        }
    }
    // Process parameters are printed unfiltered, whatever their key or type.
    for (const auto& entry : algorithm.getCurrentProcessParameters().getRawMap())
        out << indent << "     " << entry.first << "=" << anyToString(entry.second) << "\n";
    for (const AlgorithmBase* child : algorithm.getChildren())
        printTreeIndented(*child, out, indent + "    ");
}

void printGroup(const char* header, const std::vector<ParameterInfo>& list, bool markRequired, std::ostream& out)
{
    if (list.empty())
        return;
    out << header << "\n";
    for (const ParameterInfo& info : list)
    {
        // type_info::name is implementation-defined, so the type column may show a mangled name.
        out << " " << (info.getAlgorithm() ? formatAlgorithmTypeAndId(*info.getAlgorithm()) : std::string()) << ": "
            << info.getType().name() << " " << info.getName() << " " << info.getConstraints();
        // Only the prepare group is printed with markRequired, so "(required)" never appears for
        // process parameters or aux outputs.
        if (markRequired && info.isRequired())
            out << " (required)";
        out << "\n";
    }
    out << "\n";
}
} // namespace

std::vector<const AlgorithmBase*> selectAlgorithms(const AlgorithmBase& root, const std::string& selector)
{
    std::vector<const AlgorithmBase*> matches;
    const std::unique_ptr<SelectorUtils::Selector> parsed = SelectorUtils::parseSelector(selector);
    // A selector that fails to parse yields an empty list rather than an error.
    if (parsed)
        SelectorUtils::findMatchingNodes(*parsed, root, matches);
    return matches;
}

std::string formatAlgorithmTypeAndId(const AlgorithmBase& algorithm)
{
    const std::string id = algorithm.getId();
    // Example: type "Gain" with id "g1" gives "[Gain] g1", and an empty id gives just "[Gain]".
    return "[" + algorithm.getType() + "]" + (id.empty() ? std::string() : " " + id);
}

void printTree(const AlgorithmBase& root, std::ostream& out)
{
    printTreeIndented(root, out, "");
}

void printSupportedParameters(const AlgorithmBase& algorithm, std::ostream& out)
{
    printGroup("supported prepare parameters: ", algorithm.getSupportedPrepareParameters(), true, out);
    printGroup("supported process parameters: ", algorithm.getSupportedProcessParameters(), false, out);
    printGroup("supported aux outputs: ", algorithm.getSupportedAuxOutputs(), false, out);
}

} // namespace AlgorithmUtils
} // namespace tervan
