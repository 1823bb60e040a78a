#include "Base64.h"

#include <array>

namespace tervan::nn::detail
{

namespace
{
constexpr std::uint8_t kInvalid = 0xff;

std::array<std::uint8_t, 256> makeTable()
{
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}
} // namespace

bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    static const std::array<std::uint8_t, 256> table = makeTable();
    std::size_t length = text.size();
    std::size_t padding = 0;
    while (length > 0 && text[length - 1] == '=' && padding < 2)
    {
        --length;
        ++padding;
    }
    // A group of 4 characters gives 3 bytes; a last group of 2 or 3 gives 1 or 2.
    const std::size_t tail = length % 4;
    if (tail == 1 || (padding > 0 && (tail + padding) % 4 != 0))
        return false;
    // Whole groups first, written in place: megabytes of weights pass through here at start-up.
    const std::size_t whole = length / 4;
    bytes.resize(whole * 3);
    std::uint8_t* out = bytes.data();
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t g = 0; g < whole; ++g, in += 4, out += 3)
    {
        const std::uint32_t a = table[in[0]], b = table[in[1]], c = table[in[2]], d = table[in[3]];
        if ((a | b | c | d) > 63) // an invalid character (0xff) among them
            return false;
        const std::uint32_t group = a << 18 | b << 12 | c << 6 | d;
        out[0] = static_cast<std::uint8_t>(group >> 16);
        out[1] = static_cast<std::uint8_t>(group >> 8);
        out[2] = static_cast<std::uint8_t>(group);
    }
    std::uint32_t group = 0;
    std::size_t count = 0;
    for (std::size_t i = whole * 4; i < length; ++i)
    {
        const std::uint8_t v = table[static_cast<unsigned char>(text[i])];
        if (v == kInvalid)
            return false;
        group = (group << 6) | v;
        ++count;
    }
    if (count == 2)
        bytes.push_back(static_cast<std::uint8_t>(group >> 4));
    else if (count == 3)
    {
        bytes.push_back(static_cast<std::uint8_t>(group >> 10));
        bytes.push_back(static_cast<std::uint8_t>(group >> 2));
    }
    return true;
}

} // namespace tervan::nn::detail
