#pragma once

#include "zet/audiofiles/SampleEncoding.h"

#include <cstddef>
#include <optional>

namespace zet::split
{

/** Digital silence, samples that are exactly zero, as a channel's samples hold it. */
namespace SilentSamples
{
/** The byte that fills every byte of a silent sample packed in encoding: 0x80 for 8-bit
    WAV, µ-law's code of +0, and 0 elsewhere (a float's +0). None for A-law, which has no
    code for zero. */
std::optional<char> PackedByte(SampleEncoding const& encoding);

/** Whether every one of numBytes packed bytes is silentByte. */
bool ArePacked(char const* bytes, std::size_t numBytes, char silentByte);

/** Whether every float sample is +0. */
bool AreZero(float const* samples, std::size_t numSamples);
} // namespace SilentSamples

} // namespace zet::split
