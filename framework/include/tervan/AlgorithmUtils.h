#pragma once
// Tools that work on a tree of algorithms from outside: selection by selector, the bracketed
// name used in diagnostics, and two readable listings.
//
// Selectors: "Fft" (type), "#id" (id), "Fft#id" (both), "A > B" (B whose parent matches A),
// "A B" (B with some ancestor matching A); chains group from the left.

#include <ostream>
#include <string>
#include <vector>

namespace tervan
{
class AlgorithmBase;

namespace AlgorithmUtils
{
/// The algorithms of the tree under root (root included) that the selector matches, in
/// depth-first pre-order. Empty for an empty selector or one that ends in a combinator.
std::vector<const AlgorithmBase*> selectAlgorithms(const AlgorithmBase& root, const std::string& selector);

/// "[<type>] <id>" ("[<type>]" for an empty id).
std::string formatAlgorithmTypeAndId(const AlgorithmBase& algorithm);

/// One line per algorithm, indented by depth, with its own plain-key prepare parameters and
/// its process parameters.
void printTree(const AlgorithmBase& root, std::ostream& out);

/// The supported prepare parameters, process parameters and aux outputs of the algorithm and
/// its publishing children.
void printSupportedParameters(const AlgorithmBase& algorithm, std::ostream& out);
} // namespace AlgorithmUtils

} // namespace tervan
