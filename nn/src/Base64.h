#pragma once
// Base64: decoding of the model format's weight strings (standard alphabet; the '=' padding
// may be missing, as the format's writers cut it).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tervan::nn::detail
{

/// Decodes text; false (bytes unspecified) for a character outside the alphabet, padding
/// before the end or a length no padding can complete.
bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes);

} // namespace tervan::nn::detail
