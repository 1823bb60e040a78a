#pragma once
// The music theory model's exception family and the integer helpers on which its
// modular arithmetic rests. The model reports misuse only by throwing these; it catches nothing.

#include <exception>
#include <string>

namespace tervan
{
namespace MusicTheory
{
/** Root of the model's exceptions; owns one message, fixed at construction. */
class Exception : public std::exception
{
public:
    explicit Exception(std::string message);
    ~Exception() override;

    /** The stored message (an empty message gives an empty string). */
    const char* what() const noexcept override;

private:
    std::string m_message;
};

/** An object holds a value outside its own range. Message stored unchanged. */
class InternalErrorException : public Exception
{
public:
    explicit InternalErrorException(const std::string& message);
    ~InternalErrorException() override;
};

/** An operation is not defined for a value (the "none" values). Message stored unchanged. */
class InvalidOperationException : public Exception
{
public:
    explicit InvalidOperationException(const std::string& message);
    ~InvalidOperationException() override;
};

/** "Argument '<argumentName>' was out of range. <message>" */
class OutOfRangeException : public Exception
{
public:
    OutOfRangeException(const std::string& argumentName, const std::string& message);
    ~OutOfRangeException() override;
};

/** "Argument '<argumentName>' was invalid. <message>", or "One or more argument was invalid." */
class InvalidArgumentException : public Exception
{
public:
    InvalidArgumentException();
    InvalidArgumentException(const std::string& argumentName, const std::string& message);
    ~InvalidArgumentException() override;
};

/**
 * The value brought into the closed range lowest..highest by whole multiples of the range's width
 * (wrap(-1, 0, 11) = 11, wrap(9, 1, 7) = 2). Needs highest >= lowest; for an empty or reversed
 * range it returns lowest. Computed in 64 bits, so no int value overflows.
 */
int wrap(int value, int lowest, int highest);

/** The value modulo 12, in 0..11 (-1 gives 11, -12 gives 0). */
int wrapToChromaIndex(int value);

/**
 * The integer part of the value, rounded toward zero, with a tolerance of one machine epsilon.
 *
 * Reading chosen here: the epsilon is added to the magnitude BEFORE the floor, i.e.
 *     floorTowardsZero(x) = sign(x) * (int) floor(|x| + epsilon),   negated unless x >= 0.
 * (The other reading, floor(|x|) + epsilon truncated, would make the epsilon a no-op.) So a value
 * that lies less than one epsilon below a whole number in magnitude counts as that number:
 * floorTowardsZero(nextafter(1.0, 0.0)) = 1, floorTowardsZero(1.0 - 2^-51) = 0, 2.7 -> 2,
 * -2.7 -> -2, -0.0 -> 0. A NaN gives 0; magnitudes beyond int's range saturate at INT_MAX/INT_MIN.
 * Instantiated for float and double.
 */
template <typename T>
int floorTowardsZero(T value);

extern template int floorTowardsZero<float>(float value);
extern template int floorTowardsZero<double>(double value);
} // namespace MusicTheory
} // namespace tervan
