#pragma once

namespace zet
{

/** G.711 companding: 8-bit codes that stand for 16-bit linear values. */
enum class Companding : unsigned char
{
    none,
    aLaw,
    muLaw
};

/** How one sample lies in a file's bytes: two files of the same encoding hold the same
    value in the same bytes, so samples can move between them unchanged. */
struct SampleEncoding
{
    int bitsPerSample = 0;
    bool isBigEndian = false;
    bool isFloatingPoint = false;
    bool isUnsigned = false; // 8-bit WAV samples
    Companding companding = Companding::none;

    int GetBytesPerSample() const noexcept { return bitsPerSample / 8; }
    bool operator==(SampleEncoding const&) const = default;
};

} // namespace zet
