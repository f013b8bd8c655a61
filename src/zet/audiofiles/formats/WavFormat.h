#pragma once

#include <array>
#include <cstdint>

namespace zet
{

/** A WAVE_FORMAT_EXTENSIBLE sub-format as its 16 bytes stand in the file. */
using WavSubFormat = std::array<std::uint8_t, 16>;

inline constexpr WavSubFormat IEEEFloatFormat{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                              0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline constexpr WavSubFormat pcmFormat{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                        0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline constexpr WavSubFormat aLawFormat{0x06, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                         0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline constexpr WavSubFormat muLawFormat{0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                          0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
inline constexpr WavSubFormat ambisonicFormat{0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                                              0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};

/** A sub-format as RIFX files store it (sox's layout), or back: its leading format tag in
    the file's byte order, the other bytes as in WAV. */
constexpr WavSubFormat WithTagSwapped(WavSubFormat subFormat)
{
    WavSubFormat swapped = subFormat;
    swapped[0] = subFormat[1];
    swapped[1] = subFormat[0];
    return swapped;
}

namespace WavFormatTag
{
inline constexpr unsigned short pcm = 1;
inline constexpr unsigned short ieeeFloat = 3;
inline constexpr unsigned short aLaw = 6;
inline constexpr unsigned short muLaw = 7;
inline constexpr unsigned short extensible = 0xFFFE;
} // namespace WavFormatTag

} // namespace zet
