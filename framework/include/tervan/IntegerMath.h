#pragma once
// gcd and lcm of two integers of the same type (char, short, int, long, long long).

#include <limits>
#include <stdexcept>
#include <type_traits>

namespace tervan
{
namespace IntegerMathDetail
{
// |v| in the unsigned type of the same width: exact for the most negative value too.
template <typename T>
typename std::make_unsigned<T>::type magnitude(T v)
{
    typedef typename std::make_unsigned<T>::type U;
    if constexpr (std::is_signed<T>::value)
        return v < 0 ? static_cast<U>(U(0) - static_cast<U>(v)) : static_cast<U>(v);
    else
        return static_cast<U>(v);
}

template <typename T>
T toResult(typename std::make_unsigned<T>::type u)
{
    if (u > static_cast<typename std::make_unsigned<T>::type>(std::numeric_limits<T>::max()))
        throw std::overflow_error("gcd/lcm result does not fit the integer type");
    return static_cast<T>(u);
}
} // namespace IntegerMathDetail

/// Greatest common divisor of |a| and |b|, never negative; gcd(0, 0) = 0. Throws
/// std::overflow_error when the result does not fit T (gcd of the most negative value and 0).
template <typename T>
T gcd(T a, T b)
{
    static_assert(std::is_integral<T>::value, "gcd needs an integer type");
    typedef typename std::make_unsigned<T>::type U;
    U x = IntegerMathDetail::magnitude(a);
    U y = IntegerMathDetail::magnitude(b);
    while (y != 0)
    {
        const U r = static_cast<U>(x % y);
        x = y;
        y = r;
    }
    return IntegerMathDetail::toResult<T>(x);
}

/// Least common multiple of |a| and |b|; 0 when either is 0. Throws std::overflow_error when
/// the result does not fit T.
template <typename T>
T lcm(T a, T b)
{
    static_assert(std::is_integral<T>::value, "lcm needs an integer type");
    typedef typename std::make_unsigned<T>::type U;
    const U x = IntegerMathDetail::magnitude(a);
    const U y = IntegerMathDetail::magnitude(b);
    if (x == 0 || y == 0)
        return 0;
    U g = x;
    U r = y;
    while (r != 0)
    {
        const U t = static_cast<U>(g % r);
        g = r;
        r = t;
    }
    // Divide before multiplying, so only a result that really does not fit is refused.
    const U q = static_cast<U>(x / g);
    if (q > std::numeric_limits<U>::max() / y)
        throw std::overflow_error("gcd/lcm result does not fit the integer type");
    return IntegerMathDetail::toResult<T>(static_cast<U>(q * y));
}

} // namespace tervan
