// The base64 decoder and the lifting of long base64 strings out of a model text, each against a
// naive character-by-character version; and weights split into pieces every way the format
// allows, which must load to the same network.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Base64.h"
#include "NnTestSupport.h"
#include "tervan/nn/Error.h"
#include "tervan/nn/Model.h"

using namespace tervan::nn::detail;

namespace
{

// The standard base64 alphabet; a character's position in it is its 6-bit value.
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Returns that value, or −1 for '=' and for any byte outside the alphabet.
int valueOf(unsigned char c)
{
    const auto at = kAlphabet.find(static_cast<char>(c));
    return c == 0 || at == std::string::npos ? -1 : static_cast<int>(at);
}

/// Bit by bit; false where the decoder must refuse.
bool naiveDecode(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    // At most two trailing '=' count as padding; a third stays in the body and fails as a
    // character outside the alphabet.
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    const std::size_t length = text.size() - padding;
    // A single leftover character carries only 6 bits, too few for a byte, so a length of 1 mod 4
    // is refused. With padding, the whole text must fill groups of four, so three characters plus
    // one '=' pass while two plus one fail.
    if (length % 4 == 1 || (padding > 0 && (length + padding) % 4 != 0))
        return false;
    bytes.clear();
    std::uint32_t bits = 0;
    int count = 0;
    // Collects 6 bits per character and emits a byte whenever 8 are held. The low bits left over
    // at the end are dropped without checking that they are zero: two characters give 12 bits, one
    // byte and 4 dropped bits.
    for (std::size_t i = 0; i < length; ++i)
    {
        const int v = valueOf(static_cast<unsigned char>(text[i]));
        if (v < 0)
            return false;
        // Bits that shift out of the top of the unsigned word do not affect the output, because
        // each byte is taken from the 8 bits just above count.
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8)
        {
            count -= 8;
            bytes.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return true;
}

// Reference encoder for the round trips. It turns each 8 bits in into 6-bit characters and
// left-aligns the remaining bits in a last character, so one input byte gives two characters,
// padded with "==" when pad is true.
std::string encode(const std::vector<std::uint8_t>& bytes, bool pad)
{
    std::string text;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::uint8_t b : bytes)
    {
        bits = bits << 8 | b;
        count += 8;
        while (count >= 6)
        {
            count -= 6;
            text += kAlphabet[(bits >> count) & 63];
        }
    }
    if (count > 0)
        text += kAlphabet[(bits << (6 - count)) & 63];
    while (pad && text.size() % 4 != 0)
        text += '=';
    return text;
}

/// The byte-by-byte lifting the fast one replaced.
std::string naiveLift(const std::string& text, std::vector<std::string_view>& lifted)
{
    // '=' counts as a base64 character anywhere in a string, not only at its end.
    auto base64 = [](char c) { return valueOf(static_cast<unsigned char>(c)) >= 0 || c == '='; };
    std::string out;
    std::size_t copied = 0;
    std::size_t i = 0;
    while (i < text.size())
    {
        // Only quoted strings are considered; the text between them is copied unchanged, either
        // before the next lift or at the end.
        if (text[i] != '"')
        {
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool allBase64 = true;
        // Looks for the closing quote. A backslash marks the string as not liftable and skips the
        // escaped character, so an escaped quote does not end the string.
        while (j < text.size() && text[j] != '"')
        {
            if (text[j] == '\\')
            {
                allBase64 = false;
                ++j;
            }
            allBase64 = allBase64 && base64(text[j]);
            ++j;
        }
        // An unterminated string ends the scan, and the rest of the text is copied as it is.
        if (j >= text.size())
            break;
        // A lifted string keeps its quotes, and its contents are replaced by the marker and its
        // 0-based index in lifted.
        if (allBase64 && j - i - 1 >= kMinLiftedLength)
        {
            out.append(text, copied, i + 1 - copied);
            out += kLiftMarker;
            out += std::to_string(lifted.size());
            // The views point into text, so text must outlive lifted.
            lifted.emplace_back(text.data() + i + 1, j - i - 1);
            copied = j;
        }
        // Scanning resumes after the closing quote, so that quote cannot open a new string.
        i = j + 1;
    }
    out.append(text, copied, std::string::npos);
    return out;
}

// Every byte value at every place of a text long enough for the 16-character blocks and the
// groups after them: accepted exactly when it is of the alphabet, decoded as bit by bit.
TEST(Base64, EveryCharacterAtEveryPlace)
{
    // All lengths are multiples of four, so only the replaced byte can make the text invalid.
    for (const std::size_t length : {8u, 24u, 40u, 68u})
        for (std::size_t at = 0; at < length; ++at)
            for (int c = 0; c < 256; ++c)
            {
                std::string text(length, 'A');
                for (std::size_t i = 0; i < length; ++i)
                    text[i] = kAlphabet[(i * 7 + 3) % 64];
                text[at] = static_cast<char>(c);
                std::vector<std::uint8_t> bytes, expected;
                const bool valid = naiveDecode(text, expected);
                ASSERT_EQ(decodeBase64(text, bytes), valid) << "length " << length << ", byte " << c << " at " << at;
                if (valid)
                {
                    ASSERT_EQ(bytes, expected) << "length " << length << ", byte " << c << " at " << at;
                }
                // The group decoder writes three bytes for every four characters into a caller
                // buffer of exactly that size.
                std::vector<std::uint8_t> groups(length / 4 * 3);
                // The group decoder refuses padding, so any '=', even a valid final one, must make
                // it fail.
                ASSERT_EQ(decodeBase64Groups(text, groups.data()), valid && c != '=');
                if (valid && c != '=')
                {
                    ASSERT_EQ(groups, expected);
                }
                const bool base64OrPadding = valueOf(static_cast<unsigned char>(c)) >= 0 || c == '=';
                // base64Run is the length of the leading run of alphabet or '=' characters: the
                // whole text, or the text up to the replaced byte. For length 8 with '!' at 5, the
                // run is 5.
                ASSERT_EQ(base64Run(text), base64OrPadding ? length : at)
                    << "length " << length << ", byte " << c << " at " << at;
            }
}

TEST(Base64, RoundTripsAndPadding)
{
    // The fixed seed gives the same random bytes on every run.
    std::mt19937 random(5);
    for (std::size_t n = 0; n < 80; ++n)
    {
        std::vector<std::uint8_t> bytes(n);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        // Both the unpadded and the padded encoding must decode to the original bytes and report
        // the same decoded size.
        for (const bool pad : {false, true})
        {
            const std::string text = encode(bytes, pad);
            std::vector<std::uint8_t> decoded;
            ASSERT_TRUE(decodeBase64(text, decoded)) << text;
            EXPECT_EQ(decoded, bytes) << text;
            std::size_t size = 0;
            ASSERT_TRUE(decodedBase64Size(text, size));
            EXPECT_EQ(size, n);
        }
    }
    struct Case
    {
        const char* text;
        bool valid;
    };
    // These cases allow '=' only as the last one or two characters, completing a group of four;
    // padding on its own, a '=' followed by a character, or an embedded newline is refused.
    const Case cases[] = {{"", true},        {"QQ", true},    {"QQ=", false},  {"QQ==", true},    {"QUI", true},
                          {"QUI=", true},    {"Q", false},    {"Q=", false},   {"Q==", false},    {"QQ===", false},
                          {"QUI==", false},  {"QUJD=", false}, {"=", false},   {"==", false},     {"QQ=A", false},
                          {"QUJDQQ==", true}, {"QUJD\nQQ==", false}};
    for (const Case& c : cases)
    {
        std::vector<std::uint8_t> bytes, expected;
        EXPECT_EQ(decodeBase64(c.text, bytes), c.valid) << c.text;
        // The naive decoder must agree on every case, so the table also checks the reference
        // itself.
        EXPECT_EQ(naiveDecode(c.text, expected), c.valid) << c.text;
        if (c.valid)
        {
            EXPECT_EQ(bytes, expected) << c.text;
        }
    }
}

void expectLiftedAsNaive(const std::string& text)
{
    // Runs both lifters on the same text and requires the same output and the same lifted
    // contents, in the same order.
    std::vector<std::string_view> lifted, expected;
    const std::string expectedOut = naiveLift(text, expected);
    ASSERT_EQ(liftLongBase64Strings(text, lifted), expectedOut) << text;
    ASSERT_EQ(lifted, expected) << text;
}

TEST(LiftBase64Strings, AsCharacterByCharacter)
{
    // b100 ends in '=' so that padding at the end of a string is also covered.
    const std::string b63(63, 'A'), b64(64, 'B'), b100 = std::string(99, 'C') + "=";
    const std::string cases[] = {
        "",
        "\"",
        "\"" + b64,                                  // unterminated
        "{\"a\": \"" + b64 + "\"}",                  // lifted
        "{\"a\": \"" + b63 + "\"}",                  // too short
        "[\"" + b64 + "\", \"" + b63 + "\", \"" + b100 + "\"]",
        "\"" + b64 + "\"",                           // at the very end
        "\"" + b64 + "\"\"" + b64 + "\"",            // two in a row
        "\"" + b64 + "\\\"" + b64 + "\"",            // an escaped quote inside
        "\"" + b64 + "\\\\\"" + b64 + "\"",          // an escaped backslash before the end
        "\"" + b64 + "\\",                           // a backslash last
        "\"" + b64 + "\\\"",                         // the only end quote escaped
        "\"x\\\"" + b64 + "\", \"" + b64 + "\"",         // an escaped quote, then a string to lift
        "\"x\\\\\", \"" + b64 + "\"",                    // an escaped backslash ends a string
        "\"\\u0041" + b64 + "\"",                    // an escape at the start
        "\"" + b64.substr(0, 20) + "!" + b64.substr(21) + "\"",
        "\"" + b64.substr(0, 63) + "-\"",            // the last character bad
        "\"" + b64.substr(0, 16) + "\x80" + b64 + "\"",
        "\"" + b64 + "=" + b64 + "\"",               // padding inside counts as base64
        "{\"k\": \"x\", \"v\": [\"" + b64 + "\", 1, \"" + b100 + "\"], \"t\": \"" + b64 + "\\n\"}",
    };
    for (const std::string& text : cases)
        expectLiftedAsNaive(text);

    // Texts of quotes, backslashes, base64 and other characters in long runs.
    std::mt19937 random(11);
    // 'A' appears three times to weight the draw toward base64 runs, and each 'A' run draws fresh
    // alphabet characters.
    const char pieces[] = {'"', '\\', 'A', 'A', 'A', '=', '/', '!', ' ', '\x80'};
    for (int t = 0; t < 2000; ++t)
    {
        std::string text;
        const int runs = 1 + static_cast<int>(random() % 12);
        for (int r = 0; r < runs; ++r)
        {
            const char c = pieces[random() % sizeof(pieces)];
            // Quotes and backslashes come in runs of one or two, so escapes and empty strings
            // occur; other runs take 0..89 characters, longer than the 64 characters the cases
            // above lift.
            const std::size_t n = c == '"' || c == '\\' ? 1 + random() % 2 : random() % 90;
            for (std::size_t i = 0; i < n; ++i)
                text += c == 'A' ? kAlphabet[random() % 64] : c;
        }
        expectLiftedAsNaive(text);
    }
}

// A weight list cut into pieces in any way loads to the same network, aligned pieces decoded
// one by one and the others joined first.
TEST(Base64Pieces, AnySplitLoadsTheSameWeights)
{
    using nlohmann::json;
    // The fixture's first conv1d_2 weight string must end in '=', so that some cuts leave padding
    // inside a piece or at a seam between pieces.
    const json root = json::parse(nntest::fixture("conv_pool"));
    const std::string padded = root["trainable_params"]["conv1d_2"]["weights"][0].get<std::string>();
    ASSERT_EQ(padded.back(), '=');
    const tervan::nn::Model reference = tervan::nn::readModelFromString(root.dump(), false);
    std::mt19937 random(3);
    std::vector<float> values(40 * 4);
    for (float& v : values)
        v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
    // A fixed random 40×4 input. The prediction of the untouched model is what every split must
    // reproduce.
    const tervan::nn::Tensor input(tervan::nn::Shape{40, 4}, values);
    const std::vector<float> expected = reference.predict({input})[0].values();

    const std::size_t n = padded.size();
    // Each cut is a position in the string. 0 and n give an empty first or last piece, a repeated
    // 0 gives two empty pieces, and cuts close to n split off the trailing characters.
    const std::vector<std::vector<std::size_t>> cuts = {
        {4},      {n - 4},      {n - 2},     {n - 1},     {0},         {n},          {16, 32, 48, 64},
        {5},      {4, 8, n - 3}, {1, 2, 3},  {0, 0, 4},   {64, 128},   {n - 4, n},   {3, n - 1},
    };
    for (const auto& cut : cuts)
    {
        json changed = root;
        json pieces = json::array();
        std::size_t from = 0;
        for (const std::size_t to : cut)
        {
            // Each piece runs from the previous cut to this one, so the cuts must be ascending.
            pieces.push_back(padded.substr(from, to - from));
            from = to;
        }
        pieces.push_back(padded.substr(from));
        changed["trainable_params"]["conv1d_2"]["weights"] = pieces;
        const tervan::nn::Model model = tervan::nn::readModelFromString(changed.dump(), false);
        // The outputs are compared as exact float vectors, so the split weights must decode to
        // identical values.
        EXPECT_EQ(model.predict({input})[0].values(), expected) << pieces.dump();
    }

    // Padding inside the join is refused however the pieces fall.
    for (const std::size_t at : {std::size_t(4), n - 4})
    {
        json changed = root;
        // Putting the full string in the middle places its '=' before more base64 follows,
        // whichever way the outer pieces split.
        changed["trainable_params"]["conv1d_2"]["weights"] = {padded.substr(0, at), padded, padded.substr(at)};
        try
        {
            tervan::nn::readModelFromString(changed.dump(), false);
            // Reached only if the load succeeded; an exception of any other type escapes and fails
            // the test as well.
            ADD_FAILURE() << "loaded";
        }
        catch (const tervan::nn::Error& e)
        {
            // The message must report invalid base64, not some other load error.
            EXPECT_NE(std::string(e.what()).find("not valid base64"), std::string::npos) << e.what();
        }
    }
}

} // namespace
