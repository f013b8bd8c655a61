#pragma once

#include <array>
#include <cstdint>

namespace zet
{

/** A sample rate as AIFF headers store it: an 80-bit IEEE 754 extended number, big-endian,
    with a sign bit and a 15-bit exponent (bias 16383) followed by a 64-bit mantissa whose
    leading bit is explicit. Only whole rates are meant. */
namespace ExtendedSampleRate
{
using Bytes = std::array<std::uint8_t, 10>;

/** The integer part of the rate; 0 when the rate is negative or below 1, or not a number
    that the mantissa holds whole (2^64 and above, infinities). */
double Decode(Bytes const& bytes);

/** The rate truncated to an integer; 1.0 for rates not above 1. */
Bytes Encode(double rate);
} // namespace ExtendedSampleRate

} // namespace zet
