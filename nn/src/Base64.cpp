/*
 * Decodes the model format's base64 weight strings, with or without their '=' padding, and lifts
 * long base64 string literals out of JSON text. Whole 4-character groups go to the active kernel
 * set's decodeBase64Groups. The 2 or 3 trailing characters are decoded here through the shared
 * shifted table. decodedBase64Size must size the buffer before decodeBase64To writes into it, the
 * order decodeBase64 follows.
 */
#include "Base64.h"

#include <cstring>

#include "Base64Tables.h"
#include "kernels/KernelSet.h"

namespace tervan::nn::detail
{

namespace
{
using base64::kBad;
using base64::kTables;

/// Length of text without its padding (at most 2 '='), and that padding.
std::size_t unpaddedLength(std::string_view text, std::size_t& padding)
{
    std::size_t length = text.size();
    padding = 0;
    // At most two '=' are stripped; a third stays in the text as a data character and fails the
    // alphabet lookup.
    while (length > 0 && text[length - 1] == '=' && padding < 2)
    {
        --length;
        ++padding;
    }
    return length;
}
} // namespace

bool decodedBase64Size(std::string_view text, std::size_t& size)
{
    std::size_t padding = 0;
    const std::size_t length = unpaddedLength(text, padding);
    // A group of 4 characters gives 3 bytes; a last group of 2 or 3 gives 1 or 2.
    const std::size_t tail = length % 4;
    // A tail of 1 character carries only 6 bits, too few for a byte. With padding present, tail
    // plus padding must fill a group: "QQ=" has tail 2 and padding 1, 3 is not a multiple of 4, so
    // it is rejected, while "QQ==" passes.
    if (tail == 1 || (padding > 0 && (tail + padding) % 4 != 0))
        return false;
    // Example: 10 unpadded characters give 2 groups (6 bytes) plus a tail of 2 that gives 1 byte,
    // 7 in all.
    size = length / 4 * 3 + (tail == 0 ? 0 : tail - 1);
    return true;
}

bool decodeBase64To(std::string_view text, unsigned char* out)
{
    std::size_t padding = 0;
    const std::size_t length = unpaddedLength(text, padding);
    const std::size_t whole = length / 4;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    if (!kernels().decodeBase64Groups(in, whole, out))
        return false;
    std::uint32_t group = 0;
    std::uint32_t bad = 0;
    for (std::size_t i = whole * 4; i < length; ++i)
    {
        // shifted[3] puts each tail character's value in the low 6 bits, so group gathers them
        // first character highest. Any character outside the alphabet sets kBad in bad.
        const std::uint32_t v = kTables.shifted[3][in[i]];
        bad |= v;
        group = (group << 6) | (v & 63);
    }
    if ((bad & kBad) != 0)
        return false;
    out += whole * 3;
    // Two tail characters hold 12 bits, of which the top 8 are the byte. Three hold 18 bits,
    // giving two bytes with the low 2 bits dropped.
    if (length % 4 == 2)
        out[0] = static_cast<unsigned char>(group >> 4);
    else if (length % 4 == 3)
    {
        out[0] = static_cast<unsigned char>(group >> 10);
        out[1] = static_cast<unsigned char>(group >> 2);
    }
    return true;
}

bool decodeBase64Groups(std::string_view text, unsigned char* out)
{
    // A length that is not a multiple of 4 is rejected before the kernel runs, so the kernel never
    // sees a partial group.
    return text.size() % 4 == 0
           && kernels().decodeBase64Groups(reinterpret_cast<const unsigned char*>(text.data()), text.size() / 4, out);
}

bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    std::size_t size = 0;
    if (!decodedBase64Size(text, size))
        return false;
    bytes.resize(size);
    return decodeBase64To(text, bytes.data());
}

std::size_t base64Run(std::string_view text)
{
    return kernels().base64Run(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string liftLongBase64Strings(std::string_view text, std::vector<std::string_view>& lifted)
{
    std::string out;
    out.reserve(text.size() / 4);
    std::size_t copied = 0;
    for (std::size_t quote = text.find('"'); quote != std::string::npos; quote = text.find('"', quote + 1))
    {
        const std::size_t begin = quote + 1;
        // The scan starts just after the opening quote. If the base64 run ends exactly at a
        // closing quote, the whole literal is base64 and holds no escapes.
        std::size_t end = begin + base64Run(text.substr(begin));
        if (end < text.size() && text[end] == '"')
        {
            // Base64 only, so no escapes: lifted if long enough.
            if (end - begin >= kMinLiftedLength)
            {
                // Copies everything since the last lifted literal up to and including the opening
                // quote. The closing quote stays in text past copied, so the marker ends up quoted
                // too.
                out.append(text, copied, begin - copied);
                out += kLiftMarker;
                out += std::to_string(lifted.size());
                lifted.emplace_back(text.data() + begin, end - begin);
                copied = end;
            }
            // The loop resumes past the closing quote, so every quote it finds next opens a
            // string.
            quote = end;
            continue;
        }
        // Any other string ends at the first quote no backslash escapes; there is neither
        // before end.
        std::size_t from = end;
        end = text.find('"', from);
        while (end != std::string::npos)
        {
            const void* backslash = std::memchr(text.data() + from, '\\', end - from);
            if (backslash == nullptr)
                break;
            // Skips the backslash and the character it escapes. When that passes the candidate
            // quote, the quote was escaped and the search for a closing quote goes on from there.
            from = static_cast<std::size_t>(static_cast<const char*>(backslash) - text.data()) + 2;
            if (from > end) // the quote was escaped
                end = text.find('"', from);
        }
        if (end == std::string::npos)
            break; // unterminated: the parser reports it
        quote = end;
    }
    // Appends the rest after the last lifted literal, or the whole text when nothing was lifted.
    out.append(text, copied, std::string::npos);
    return out;
}

} // namespace tervan::nn::detail
