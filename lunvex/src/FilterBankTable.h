#pragma once
// FilterBankTable: a fast reader for the filter-bank table's own layout, an object of
// resolutions, each an object of bands, each an object of bin -> weight:
//   {"0":{"0":{"1":1},"1":{"2":1},...},"1":{...},...}
// Keys are consecutive from 0 at the two outer levels and ascending bins inside a band. Anything
// else (other keys, duplicates, escapes, numbers out of range) is left to the JSON parser, which
// decides; the weights read here are the ones it gives, bit for bit (a double correctly rounded,
// then a float; integers through an integer type, so that -0 gives +0).

#include <string_view>
#include <utility>
#include <vector>

namespace tervan
{
/// table[resolution][band]: (bin, weight) pairs, bins ascending.
using FilterBankTable = std::vector<std::vector<std::vector<std::pair<int, float>>>>;

/// True with the whole text read into table; false (table unspecified) when the text does not
/// keep to the layout above.
bool readFilterBankTable(std::string_view text, FilterBankTable& table);
} // namespace tervan
