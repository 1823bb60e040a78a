#include "Base64.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tervan::nn::detail
{

namespace
{
constexpr std::uint32_t kBad = 0x80000000u;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Per character, its 6-bit value already shifted to its place in a group of 4 (kBad outside the
// alphabet): a group is the OR of four lookups.
struct Tables
{
    std::uint32_t shifted[4][256];
    bool base64OrPadding[256];
};

constexpr Tables makeTables()
{
    Tables t{};
    for (int c = 0; c < 256; ++c)
    {
        for (int k = 0; k < 4; ++k)
            t.shifted[k][c] = kBad;
        t.base64OrPadding[c] = c == '=';
    }
    for (std::uint32_t i = 0; i < 64; ++i)
    {
        const auto c = static_cast<unsigned char>(kAlphabet[i]);
        for (int k = 0; k < 4; ++k)
            t.shifted[k][c] = i << (18 - 6 * k);
        t.base64OrPadding[c] = true;
    }
    return t;
}

constexpr Tables kTables = makeTables();

/// Length of text without its padding (at most 2 '='), and that padding.
std::size_t unpaddedLength(std::string_view text, std::size_t& padding)
{
    std::size_t length = text.size();
    padding = 0;
    while (length > 0 && text[length - 1] == '=' && padding < 2)
    {
        --length;
        ++padding;
    }
    return length;
}

#if defined(__SSE2__)
// Signed byte compares: characters from 0x80 up are negative and fall outside every range.
inline __m128i inRange(__m128i x, char first, char last)
{
    return _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(first - 1))),
                         _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(last + 1)), x));
}

/// 0xff for each of the 16 characters that is a letter (setting 0x20 folds the upper case onto
/// the lower and nothing else onto it).
inline __m128i letters(__m128i x) { return inRange(_mm_or_si128(x, _mm_set1_epi8(0x20)), 'a', 'z'); }

/// The 6-bit values of 16 characters; valid gets 0xff for each character of the alphabet.
inline __m128i sixBitValues(__m128i x, __m128i& valid)
{
    const __m128i letter = letters(x);
    const __m128i lower = _mm_and_si128(letter, _mm_cmpgt_epi8(x, _mm_set1_epi8('Z')));
    const __m128i upper = _mm_andnot_si128(lower, letter);
    const __m128i digit = inRange(x, '0', '9');
    const __m128i plus = _mm_cmpeq_epi8(x, _mm_set1_epi8('+'));
    const __m128i slash = _mm_cmpeq_epi8(x, _mm_set1_epi8('/'));
    valid = _mm_or_si128(_mm_or_si128(letter, digit), _mm_or_si128(plus, slash));
    // 'A' -> 0, 'a' -> 26, '0' -> 52, '+' -> 62, '/' -> 63.
    __m128i offset = _mm_and_si128(upper, _mm_set1_epi8(-65));
    offset = _mm_or_si128(offset, _mm_and_si128(lower, _mm_set1_epi8(-71)));
    offset = _mm_or_si128(offset, _mm_and_si128(digit, _mm_set1_epi8(4)));
    offset = _mm_or_si128(offset, _mm_and_si128(plus, _mm_set1_epi8(19)));
    offset = _mm_or_si128(offset, _mm_and_si128(slash, _mm_set1_epi8(16)));
    return _mm_add_epi8(x, offset);
}

/// Packs the 6-bit values of 4 groups to their 12 bytes at out; writes 14 bytes.
inline void packGroups(__m128i values, unsigned char* out)
{
    // a << 6 | b in each 16-bit lane, then (a << 6 | b) << 12 | (c << 6 | d) in each 32-bit lane.
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(values, _mm_set1_epi16(0x00ff)), 6),
                                       _mm_srli_epi16(values, 8));
    const __m128i groups = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    // The first byte of a group is its highest: swap bytes 0 and 2 of each lane (byte 3 is 0).
    const __m128i ordered = _mm_or_si128(
        _mm_or_si128(_mm_srli_epi32(groups, 16), _mm_and_si128(groups, _mm_set1_epi32(0x0000ff00))),
        _mm_and_si128(_mm_slli_epi32(groups, 16), _mm_set1_epi32(0x00ff0000)));
    // Each 64-bit half: its upper lane moved down against the lower one, 6 bytes.
    const __m128i packed = _mm_or_si128(_mm_and_si128(ordered, _mm_set1_epi64x(0x0000000000ffffff)),
                                        _mm_and_si128(_mm_srli_epi64(ordered, 8), _mm_set1_epi64x(0x0000ffffff000000)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), _mm_unpackhi_epi64(packed, packed));
}

/// 0xff for each of the 16 characters that is of the alphabet or '='.
inline __m128i base64OrPadding(__m128i x)
{
    return _mm_or_si128(_mm_or_si128(letters(x), inRange(x, '/', '9')),
                        _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('+')), _mm_cmpeq_epi8(x, _mm_set1_epi8('='))));
}
#endif

/// Decodes whole groups (no padding) to 3 bytes each; false for a character outside the alphabet.
bool decodeWholeGroups(const unsigned char* in, std::size_t groups, unsigned char* out)
{
    std::size_t g = 0;
#if defined(__SSE2__)
    // Four groups at a time while a group follows them, which the 2 bytes written beyond them
    // belong to.
    __m128i allValid = _mm_set1_epi8(-1);
    for (; g + 4 < groups; g += 4, in += 16, out += 12)
    {
        __m128i valid;
        const __m128i values = sixBitValues(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), valid);
        allValid = _mm_and_si128(allValid, valid);
        packGroups(values, out);
    }
    if (_mm_movemask_epi8(allValid) != 0xffff)
        return false;
#endif
    std::uint32_t bad = 0;
    for (; g < groups; ++g, in += 4, out += 3)
    {
        const std::uint32_t group = kTables.shifted[0][in[0]] | kTables.shifted[1][in[1]] | kTables.shifted[2][in[2]]
                                    | kTables.shifted[3][in[3]];
        bad |= group;
        out[0] = static_cast<unsigned char>(group >> 16);
        out[1] = static_cast<unsigned char>(group >> 8);
        out[2] = static_cast<unsigned char>(group);
    }
    return (bad & kBad) == 0;
}
} // namespace

bool decodedBase64Size(std::string_view text, std::size_t& size)
{
    std::size_t padding = 0;
    const std::size_t length = unpaddedLength(text, padding);
    // A group of 4 characters gives 3 bytes; a last group of 2 or 3 gives 1 or 2.
    const std::size_t tail = length % 4;
    if (tail == 1 || (padding > 0 && (tail + padding) % 4 != 0))
        return false;
    size = length / 4 * 3 + (tail == 0 ? 0 : tail - 1);
    return true;
}

bool decodeBase64To(std::string_view text, unsigned char* out)
{
    std::size_t padding = 0;
    const std::size_t length = unpaddedLength(text, padding);
    const std::size_t whole = length / 4;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    if (!decodeWholeGroups(in, whole, out))
        return false;
    std::uint32_t group = 0;
    std::uint32_t bad = 0;
    for (std::size_t i = whole * 4; i < length; ++i)
    {
        const std::uint32_t v = kTables.shifted[3][in[i]];
        bad |= v;
        group = (group << 6) | (v & 63);
    }
    if ((bad & kBad) != 0)
        return false;
    out += whole * 3;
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
    return text.size() % 4 == 0
           && decodeWholeGroups(reinterpret_cast<const unsigned char*>(text.data()), text.size() / 4, out);
}

bool decodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    std::size_t size = 0;
    if (!decodedBase64Size(text, size))
        return false;
    bytes.resize(size);
    return decodeBase64To(text, bytes.data());
}

bool isBase64Text(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
#if defined(__SSE2__)
    if (n >= 16)
    {
        __m128i all = _mm_set1_epi8(-1);
        for (std::size_t i = 0; i + 16 <= n; i += 16)
            all = _mm_and_si128(all, base64OrPadding(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
        // The last 16 characters, overlapping those already seen.
        all = _mm_and_si128(all, base64OrPadding(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16))));
        return _mm_movemask_epi8(all) == 0xffff;
    }
#endif
    bool all = true;
    for (std::size_t i = 0; i < n; ++i)
        all &= kTables.base64OrPadding[p[i]];
    return all;
}

std::string liftLongBase64Strings(const std::string& text, std::vector<std::string_view>& lifted)
{
    std::string out;
    out.reserve(text.size() / 4);
    std::size_t copied = 0;
    for (std::size_t quote = text.find('"'); quote != std::string::npos; quote = text.find('"', quote + 1))
    {
        // A string literal ends at the first quote no backslash escapes.
        const std::size_t begin = quote + 1;
        std::size_t end = text.find('"', begin);
        bool escaped = false;
        std::size_t from = begin;
        while (end != std::string::npos)
        {
            const void* backslash = std::memchr(text.data() + from, '\\', end - from);
            if (backslash == nullptr)
                break;
            escaped = true;
            from = static_cast<std::size_t>(static_cast<const char*>(backslash) - text.data()) + 2;
            if (from > end) // the quote was escaped
                end = text.find('"', from);
        }
        if (end == std::string::npos)
            break; // unterminated: the parser reports it
        const std::string_view literal(text.data() + begin, end - begin);
        if (!escaped && literal.size() >= kMinLiftedLength && isBase64Text(literal))
        {
            out.append(text, copied, begin - copied);
            out += kLiftMarker;
            out += std::to_string(lifted.size());
            lifted.push_back(literal);
            copied = end;
        }
        quote = end;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

} // namespace tervan::nn::detail
