/*
 * Decides from the sample values alone whether PCM samples sit low or high in wider containers.
 * Look joins each container into a left-justified 32-bit value and clears each flag at the first
 * container its rule rejects. GetPlacement prefers low.
 */
#include "zet/audiofiles/formats/ContainerAlignment.h"

namespace zet
{

// Example: 4-byte containers of 20-bit samples need 3 sample bytes, giving 8 spare top bits and a
// low mask of 0xFFF.
ContainerAlignment::ContainerAlignment(int containerBytes_, int bitsPerSample, bool isBigEndian_)
    : containerBytes(containerBytes_),
      isBigEndian(isBigEndian_),
      spareTopBits(static_cast<unsigned int>(8 * (containerBytes_ - (bitsPerSample + 7) / 8))),
      spareLowMask((std::uint32_t{1} << (32 - bitsPerSample)) - 1)
{
}

void ContainerAlignment::Look(unsigned char const* bytes, std::size_t count)
{
    auto const width = static_cast<std::size_t>(containerBytes);
    // Once neither placement fits, no later container can change the answer, so the loop stops.
    for (std::size_t i = 0; i < count && !FitsNeither(); ++i)
    {
        unsigned char const* const container = bytes + i * width;
        std::uint32_t value = 0;
        for (std::size_t byte = 0; byte < width; ++byte)
            value = value << 8 | container[isBigEndian ? byte : width - 1 - byte];
        value <<= 32 - 8 * width;
        // Low: shifting the spare top bytes out and back in with the sign changes nothing.
        auto const signExtended = static_cast<std::int32_t>(value << spareTopBits) >> spareTopBits;
        fitsLow = fitsLow && signExtended == static_cast<std::int32_t>(value);
        fitsHigh = fitsHigh && (value & spareLowMask) == 0;
    }
}

ContainerAlignment::Placement ContainerAlignment::GetPlacement() const noexcept
{
    if (fitsLow)
        return Placement::low;
    return fitsHigh ? Placement::high : Placement::unknown;
}

} // namespace zet
