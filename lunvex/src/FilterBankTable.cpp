/*
 * Parses the filter-bank text with a hand-written cursor that accepts one strict layout and
 * rejects everything else. Reader skips JSON whitespace and reads single characters, quoted
 * decimal keys and JSON numbers. readCountedObject walks an object whose keys must run 0, 1, 2 in
 * order; readFilterBankTable nests two of these and reads each band's bin -> weight pairs itself.
 */
#include "FilterBankTable.h"

#include <charconv>
#include <cstdint>
#include <system_error>

namespace tervan
{
namespace
{
class Reader
{
public:
    explicit Reader(std::string_view text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\t' || *m_p == '\n' || *m_p == '\r'))
            ++m_p;
    }
    bool take(char c)
    {
        skipSpace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }
    bool atEnd()
    {
        skipSpace();
        return m_p == m_end;
    }
    // A quoted key of decimal digits without leading zeros (at most 9), then the colon.
    bool key(int& value)
    {
        if (!take('"'))
            return false;
        const char* first = m_p;
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9')
            ++m_p;
        const std::ptrdiff_t n = m_p - first;
        // Rejects no digits, more than nine, a leading zero such as "07", or anything but a
        // closing quote after the digits; nine digits always fit an int, so the conversion below
        // cannot fail.
        if (n < 1 || n > 9 || (n > 1 && *first == '0') || m_p == m_end || *m_p != '"')
            return false;
        ++m_p;
        std::from_chars(first, m_p - 1, value);
        return take(':');
    }
    // A JSON number as a float: through an integer without fraction or exponent, else a double.
    bool number(float& value)
    {
        skipSpace();
        const char* first = m_p;
        const char* q = m_p;
        if (q != m_end && *q == '-')
            ++q;
        if (q == m_end || *q < '0' || *q > '9')
            return false;
        const char* digits = q;
        // Only a lone 0 may lead: "012" stops after the 0, leaving "12" for the caller, whose next
        // take then fails.
        if (*q == '0')
            ++q;
        else
            while (q != m_end && *q >= '0' && *q <= '9')
                ++q;
        const std::ptrdiff_t numIntegerDigits = q - digits;
        bool bInteger = true;
        if (q != m_end && *q == '.')
        {
            bInteger = false;
            const char* fraction = ++q;
            while (q != m_end && *q >= '0' && *q <= '9')
                ++q;
            if (q == fraction)
                return false;
        }
        if (q != m_end && (*q == 'e' || *q == 'E'))
        {
            bInteger = false;
            ++q;
            if (q != m_end && (*q == '+' || *q == '-'))
                ++q;
            const char* exponent = q;
            while (q != m_end && *q >= '0' && *q <= '9')
                ++q;
            if (q == exponent)
                return false;
        }
        if (bInteger)
        {
            // Well inside the range of the JSON parser's integers.
            if (numIntegerDigits > 18)
                return false;
            // Eighteen digits always fit int64_t, so this conversion only fails on malformed text.
            int64_t i = 0;
            if (std::from_chars(first, q, i).ec != std::errc())
                return false;
            value = static_cast<float>(i);
        }
        else
        {
            double d = 0;
            const std::from_chars_result r = std::from_chars(first, q, d);
            // The ptr check confirms from_chars took exactly the span the grammar above measured.
            if (r.ec != std::errc() || r.ptr != q)
                return false;
            value = static_cast<float>(d);
        }
        // The cursor moves only on success; every caller returns false otherwise.
        m_p = q;
        return true;
    }

private:
    const char* m_p;
    const char* m_end;
};

// An object whose keys count 0, 1, 2, ..., each value read by readValue(index).
template <typename ReadValue>
bool readCountedObject(Reader& reader, ReadValue readValue)
{
    if (!reader.take('{'))
        return false;
    // An empty object is accepted and yields no entries.
    if (reader.take('}'))
        return true;
    for (int expected = 0;; ++expected)
    {
        int k = -1;
        // Keys must equal the running count: {"0":..,"2":..} fails when 2 meets expected 1, and a
        // trailing comma fails because key finds } instead of a quote.
        if (!reader.key(k) || k != expected || !readValue())
            return false;
        if (reader.take('}'))
            return true;
        if (!reader.take(','))
            return false;
    }
}
} // namespace

bool readFilterBankTable(std::string_view text, FilterBankTable& table)
{
    // Cleared first so no earlier contents remain; on failure the entries added so far stay.
    table.clear();
    Reader reader(text);
    const bool bRead = readCountedObject(reader, [&]() {
        table.emplace_back();
        return readCountedObject(reader, [&]() {
            table.back().emplace_back();
            std::vector<std::pair<int, float>>& band = table.back().back();
            if (!reader.take('{'))
                return false;
            if (reader.take('}'))
                return true;
            for (;;)
            {
                int bin = -1;
                float weight = 0.f;
                // Bins must rise strictly: "3" after "3" or after "5" is rejected, while the first
                // bin may be any key.
                if (!reader.key(bin) || (!band.empty() && bin <= band.back().first) || !reader.number(weight))
                    return false;
                band.emplace_back(bin, weight);
                if (reader.take('}'))
                    return true;
                if (!reader.take(','))
                    return false;
            }
        });
    });
    // Anything but whitespace after the outer object makes the whole read fail.
    return bRead && reader.atEnd();
}
} // namespace tervan
