#pragma once
// Base64: decoding of the model format's weight strings (standard alphabet; the '=' padding
// may be missing, as the format's writers cut it), and the lifting of those strings out of the
// model text before the JSON parser sees it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tervan::nn::detail
{

/// Decodes text; false (bytes unspecified) for a character outside the alphabet, padding
/// before the end or a length no padding can complete.
bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes);

/// The number of bytes text decodes to; false for a length no padding can complete (only the
/// padding is looked at, not whether the other characters are of the alphabet).
bool decodedBase64Size(std::string_view text, std::size_t& size);

/// Decodes text to the decodedBase64Size bytes at out; false (bytes unspecified) for a character
/// outside the alphabet or padding before the end.
bool decodeBase64To(std::string_view text, unsigned char* out);

/// Decodes text of whole 4-character groups without padding to size / 4 * 3 bytes at out;
/// false (bytes unspecified) for any character outside the alphabet, '=' included.
bool decodeBase64Groups(std::string_view text, unsigned char* out);

/// How many characters of text, from the first on, are of the alphabet or the padding '='.
std::size_t base64Run(std::string_view text);

/// Shortest string liftLongBase64Strings takes out of a text.
constexpr std::size_t kMinLiftedLength = 64;
/// The escape that starts each marker string.
constexpr char kLiftMarker[] = "\\u0000";

/// The text with every string literal of at least kMinLiftedLength characters, all base64 ones
/// (no escapes), replaced by a marker string: "\u0000" and the index of the string in lifted,
/// which gets views of the strings (into text) in order of appearance. An unterminated string
/// and what follows it are left as they are.
std::string liftLongBase64Strings(std::string_view text, std::vector<std::string_view>& lifted);

} // namespace tervan::nn::detail
