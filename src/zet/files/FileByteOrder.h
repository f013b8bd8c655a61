#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <type_traits>

namespace zet
{

/** The value's bytes as a file holds them, little- or big-endian, whatever the host's
    byte order. */
template <typename Value, bool isBigEndian>
std::array<unsigned char, sizeof(Value)> BytesInFileOrder(Value value)
{
    constexpr unsigned int width = sizeof(Value);
    std::uint64_t bits = 0;
    if constexpr (std::is_floating_point_v<Value>)
        bits = std::bit_cast<std::uint64_t>(value);
    else
        bits = static_cast<std::make_unsigned_t<Value>>(value);
    std::array<unsigned char, width> bytes{};
    for (unsigned int i = 0; i < width; ++i)
        bytes[isBigEndian ? width - 1 - i : i] = static_cast<unsigned char>(bits >> (8 * i));
    return bytes;
}

} // namespace zet
