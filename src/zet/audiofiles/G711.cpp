#include "zet/audiofiles/G711.h"

namespace zet::G711
{

std::int16_t DecodeALaw(std::uint8_t code)
{
    // Every other bit is inverted; then a sign, a 3-bit segment and a 4-bit step.
    unsigned int const value = code ^ 0x55u;
    unsigned int const segment = (value >> 4) & 0x7u;
    unsigned int magnitude = ((value & 0x0Fu) << 4) + 8;
    if (segment != 0)
        magnitude = (magnitude + 0x100) << (segment - 1);
    int const linear = static_cast<int>(magnitude);
    return static_cast<std::int16_t>((value & 0x80u) != 0 ? linear : -linear);
}

std::int16_t DecodeMuLaw(std::uint8_t code)
{
    // Every bit is inverted; then a sign, a 3-bit segment and a 4-bit step above a bias of 132.
    constexpr int bias = 0x84;
    unsigned int const value = ~static_cast<unsigned int>(code) & 0xFFu;
    unsigned int const segment = (value >> 4) & 0x7u;
    int const magnitude = static_cast<int>((((value & 0x0Fu) << 3) + bias) << segment) - bias;
    return static_cast<std::int16_t>((value & 0x80u) != 0 ? -magnitude : magnitude);
}

} // namespace zet::G711
