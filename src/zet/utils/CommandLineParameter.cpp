#include "zet/utils/CommandLineParameter.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace zet
{
namespace
{
double valueOf(char const* text)
{
    return std::strtod(text, nullptr);
}

/** An integral value the integer target can hold; checked on the double before any cast,
    since casting an out-of-range double is undefined. */
template <typename Integer>
bool fitsIn(double value)
{
    // Both bounds are powers of two, so they are exact as doubles.
    int const bits = std::numeric_limits<Integer>::digits;
    double const lowest = std::numeric_limits<Integer>::is_signed ? -std::ldexp(1.0, bits) : 0.0;
    double const pastHighest = std::ldexp(1.0, bits);
    return value == std::trunc(value) && value >= lowest && value < pastHighest;
}

/** The leading decimal integer of the text, as atoi reads it; the narrowing wraps, and
    never matters for a text that passed Valid without an exponent. */
template <typename Integer>
Integer leadingInteger(char const* text)
{
    return static_cast<Integer>(std::strtol(text, nullptr, 10));
}
} // namespace

bool CommandLineParameter::Valid(char const* text) const
{
    if (text == nullptr)
        return false;

    String const string(text);
    switch (kind)
    {
    case Kind::Bool:
        return string.IsBoolean();
    case Kind::Float:
    case Kind::Double:
        return string.IsNumber();
    case Kind::Int:
        return string.IsNumber() && fitsIn<std::int32_t>(valueOf(text));
    case Kind::UnsignedInt:
        return string.IsNumber() && fitsIn<std::uint32_t>(valueOf(text));
    case Kind::UInt64:
        return string.IsNumber() && fitsIn<std::uint64_t>(valueOf(text));
    case Kind::String:
        return true;
    default:
        return false;
    }
}

bool CommandLineParameter::Assign(char const* text)
{
    if (!Valid(text))
        return false;

    switch (kind)
    {
    case Kind::Bool:
        *static_cast<bool*>(target) = String(text).GetBooleanValue();
        break;
    case Kind::Float:
        *static_cast<float*>(target) = static_cast<float>(valueOf(text));
        break;
    case Kind::Double:
        *static_cast<double*>(target) = valueOf(text);
        break;
    case Kind::Int:
        *static_cast<int*>(target) = leadingInteger<int>(text);
        break;
    case Kind::UnsignedInt:
        *static_cast<unsigned int*>(target) = leadingInteger<unsigned int>(text);
        break;
    case Kind::UInt64:
        // Unsigned parse: a signed one would saturate values above 2^63 - 1.
        *static_cast<unsigned long long*>(target) = std::strtoull(text, nullptr, 10);
        break;
    case Kind::String:
        *static_cast<String*>(target) = String(text);
        break;
    default:
        return false;
    }
    return true;
}

} // namespace zet
