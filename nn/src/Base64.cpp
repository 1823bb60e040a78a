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

bool decodeBase64(const std::string& text, std::vector<std::uint8_t>& bytes)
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
    bytes.clear();
    bytes.reserve(length / 4 * 3 + 2);
    std::uint32_t group = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const std::uint8_t v = table[static_cast<unsigned char>(text[i])];
        if (v == kInvalid)
            return false;
        group = (group << 6) | v;
        if (++count == 4)
        {
            bytes.push_back(static_cast<std::uint8_t>(group >> 16));
            bytes.push_back(static_cast<std::uint8_t>(group >> 8));
            bytes.push_back(static_cast<std::uint8_t>(group));
            group = 0;
            count = 0;
        }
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
