#include "zet/audiofiles/formats/ExtendedSampleRate.h"

#include <bit>

namespace zet::ExtendedSampleRate
{
namespace
{
constexpr unsigned int exponentBias = 16383;
// Exponents of 2^0 to 2^63: every whole rate that the 64-bit mantissa holds, from 1 on.
constexpr unsigned int lowestExponent = exponentBias;
constexpr unsigned int highestExponent = exponentBias + 63;
constexpr double twoToThe64 = 18446744073709551616.0;
} // namespace

double Decode(Bytes const& bytes)
{
    unsigned int const exponent = static_cast<unsigned int>(bytes[0]) << 8 | bytes[1];
    if (exponent < lowestExponent || exponent > highestExponent)
        return 0;
    std::uint64_t mantissa = 0;
    for (int i = 2; i < 10; ++i)
        mantissa = mantissa << 8 | bytes[i];
    // The leading bit stands for 2^(exponent - bias): shifting it there leaves the integer part.
    return static_cast<double>(mantissa >> (exponentBias + 63 - exponent));
}

Bytes Encode(double rate)
{
    if (!(rate > 1.0))
        return {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0};
    std::uint64_t const whole = rate < twoToThe64 ? static_cast<std::uint64_t>(rate) : ~std::uint64_t{0};
    int const highestBit = 63 - std::countl_zero(whole);
    unsigned int const exponent = exponentBias + static_cast<unsigned int>(highestBit);
    std::uint64_t const mantissa = whole << (63 - highestBit);
    Bytes bytes{};
    bytes[0] = static_cast<std::uint8_t>(exponent >> 8);
    bytes[1] = static_cast<std::uint8_t>(exponent);
    for (int i = 0; i < 8; ++i)
        bytes[2 + i] = static_cast<std::uint8_t>(mantissa >> (56 - 8 * i));
    return bytes;
}

} // namespace zet::ExtendedSampleRate
