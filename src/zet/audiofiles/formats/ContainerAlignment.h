#pragma once

#include <cstddef>
#include <cstdint>

namespace zet
{

/** Where the samples of plain PCM stand in containers wider than the bytes they need, which
    the header does not say, told by the samples themselves: low, the spare top bytes
    repeating the sign, or high, the spare low bits zero. Silence fits both, and reads the
    same either way. */
class ContainerAlignment
{
public:
    enum class Placement
    {
        low,
        high,
        unknown
    };

    /** Containers of containerBytes (2 to 4) holding samples of bitsPerSample (more than 8
        and fewer than the container's bits), big-endian when isBigEndian. */
    ContainerAlignment(int containerBytes, int bitsPerSample, bool isBigEndian);

    /** Takes count more containers, side by side from bytes, into account. */
    void Look(unsigned char const* bytes, std::size_t count);
    /** Whether the containers looked at fit neither placement, whatever follows. */
    bool FitsNeither() const noexcept { return !fitsLow && !fitsHigh; }
    /** low where every container looked at fits low (so where there were none), high where
        every one fits high but not every one low, unknown otherwise. */
    Placement GetPlacement() const noexcept;

private:
    int containerBytes;
    bool isBigEndian;
    // With a container left-justified in 32 bits: the bits above the sample's bytes, and the
    // bits below the sample's own bits.
    unsigned int spareTopBits;
    std::uint32_t spareLowMask;
    bool fitsLow = true;
    bool fitsHigh = true;
};

} // namespace zet
