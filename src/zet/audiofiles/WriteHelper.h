#pragma once

#include "zet/audiofiles/AudioData.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zet
{

/** Interleaves one block of left-justified 32-bit values (full scale 2^31, or float bits)
    into a file's byte layout, keeping the most significant bytes of each value: lower
    bits are dropped, not rounded. 64-bit samples take float bits, widened exactly. */
template <typename Dest, typename Endianness>
struct WriteHelper
{
    static void write(void* dest, int const** samples, unsigned int numChannels, unsigned long long numSamples)
    {
        auto* bytes = static_cast<unsigned char*>(dest);
        std::size_t const stride = static_cast<std::size_t>(numChannels) * Dest::bytes;
        for (unsigned int channel = 0; channel < numChannels; ++channel)
        {
            int const* source = samples[channel];
            unsigned char* out = bytes + channel * Dest::bytes;
            for (unsigned long long frame = 0; frame < numSamples; ++frame, out += stride)
                encode(out, source[frame]);
        }
    }

private:
    static constexpr bool isBig = std::is_same_v<Endianness, AudioData::BigEndian>;

    static void encode(unsigned char* out, int sample)
    {
        if constexpr (std::is_same_v<Dest, AudioData::Float64>)
            encodeWidened(out, sample);
        else
        {
            auto value = static_cast<std::uint32_t>(sample);
            if constexpr (std::is_same_v<Dest, AudioData::UInt8>)
                value ^= 0x80000000u;
            for (unsigned int i = 0; i < Dest::bytes; ++i)
            {
                auto const byte = static_cast<unsigned char>(value >> (24 - 8 * i)); // i-th most significant
                out[isBig ? i : Dest::bytes - 1 - i] = byte;
            }
        }
    }

    static void encodeWidened(unsigned char* out, int sample)
    {
        float single = 0;
        std::memcpy(&single, &sample, sizeof(single));
        double const wide = single;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &wide, sizeof(bits));
        for (unsigned int i = 0; i < 8; ++i)
            out[isBig ? i : 7 - i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    }
};

/** A WriteHelper member's write, chosen at run time. */
using WriteHelperFunction = void (*)(void* dest, int const** samples, unsigned int numChannels,
                                     unsigned long long numSamples);

/** The packing for samples of the given depth and byte order, EightBit naming how 8-bit
    samples are signed; null for other depths. 32-bit float bits pack as 32-bit integers;
    64 bits are always float. */
template <typename EightBit, typename Endianness>
WriteHelperFunction WriteHelperFor(int bitsPerSample)
{
    using namespace AudioData;
    switch (bitsPerSample)
    {
    case 8:
        return &WriteHelper<EightBit, Endianness>::write;
    case 16:
        return &WriteHelper<Int16, Endianness>::write;
    case 24:
        return &WriteHelper<Int24, Endianness>::write;
    case 32:
        return &WriteHelper<Int32, Endianness>::write;
    case 64:
        return &WriteHelper<Float64, Endianness>::write;
    default:
        return nullptr;
    }
}

} // namespace zet
