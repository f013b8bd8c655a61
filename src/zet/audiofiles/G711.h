#pragma once

#include <cstdint>

namespace zet::G711
{
/** The 16-bit linear value that an A-law code stands for (its 13 bits shifted up by 3). */
std::int16_t DecodeALaw(std::uint8_t code);
/** The 16-bit linear value that a µ-law code stands for (its 14 bits shifted up by 2). */
std::int16_t DecodeMuLaw(std::uint8_t code);
} // namespace zet::G711
