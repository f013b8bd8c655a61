/*
 * Tells digital silence by content: a packed sample by comparing each of its bytes with the one
 * byte that encodes zero in its encoding, a decoded sample by the bits of its float.
 */
#include "zet/audiofiles/split/SilentSamples.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace zet::split::SilentSamples
{

std::optional<char> PackedByte(SampleEncoding const& encoding)
{
    switch (encoding.companding)
    {
    case Companding::aLaw:
        // None leaves the caller to judge silence on decoded floats instead of packed bytes.
        return std::nullopt;
    case Companding::muLaw:
        return static_cast<char>(0xFF);
    case Companding::none:
        break;
    }
    // With no companding, the silent byte depends only on whether samples are unsigned.
    return static_cast<char>(encoding.isUnsigned ? 0x80 : 0);
}

bool ArePacked(char const* bytes, std::size_t numBytes, char silentByte)
{
    // An empty range counts as silent, as all_of holds on nothing.
    return std::all_of(bytes, bytes + numBytes, [silentByte](char byte) { return byte == silentByte; });
}

bool AreZero(float const* samples, std::size_t numSamples)
{
    // By their bits: -0 is another sample than +0, and a silent output holds +0.
    return std::all_of(samples, samples + numSamples,
                       [](float sample) { return std::bit_cast<std::uint32_t>(sample) == 0; });
}

} // namespace zet::split::SilentSamples
