#pragma once

#include "zet/audiofiles/AudioData.h"
#include "zet/audiofiles/G711.h"
#include "zet/audiofiles/SampleEncoding.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace zet
{

/** Turns interleaved file samples into one left-justified 32-bit value per sample and
    channel (full scale 2^31), or into the bits of 32-bit floats: unchanged from 32-bit
    floats, rounded from 64-bit ones. */
template <typename Dest, typename Src, typename Endianness>
struct ReadHelper
{
    static void read(int** destSamples, long long destOffset, unsigned int numDestChannels, void const* source,
                     unsigned int numSourceChannels, long long numSamples)
    {
        auto const* bytes = static_cast<unsigned char const*>(source);
        long long const stride = static_cast<long long>(numSourceChannels) * Src::bytes;
        for (unsigned int channel = 0; channel < numDestChannels; ++channel)
        {
            int* dest = destSamples[channel];
            if (dest == nullptr)
                continue;
            dest += destOffset;
            if (channel >= numSourceChannels)
            {
                std::memset(dest, 0, static_cast<std::size_t>(numSamples) * sizeof(int));
                continue;
            }
            unsigned char const* first = bytes + channel * Src::bytes;
            // A block read into the destination is widened in place from the end.
            bool const widenInPlace =
                Src::bytes < 4 && static_cast<void const*>(first) == static_cast<void const*>(dest);
            if (widenInPlace)
            {
                for (long long frame = numSamples; frame-- > 0;)
                    dest[frame] = decode(first + frame * stride);
            }
            else
            {
                for (long long frame = 0; frame < numSamples; ++frame)
                    dest[frame] = decode(first + frame * stride);
            }
        }
    }

private:
    static constexpr bool isBig = std::is_same_v<Endianness, AudioData::BigEndian>;

    static std::uint32_t byteAt(unsigned char const* p, unsigned int index, unsigned int width)
    {
        return p[isBig ? index : width - 1 - index];
    }

    /** The bytes, most significant first, left-justified into 32 bits. */
    static std::uint32_t leftJustified(unsigned char const* p)
    {
        std::uint32_t value = 0;
        for (unsigned int i = 0; i < Src::bytes; ++i)
            value = (value << 8) | byteAt(p, i, Src::bytes);
        return value << (32 - 8 * Src::bytes);
    }

    static int decode(unsigned char const* p)
    {
        if constexpr (std::is_same_v<Src, AudioData::Float64>)
            return narrowed(p);
        else if constexpr (std::is_same_v<Src, AudioData::ALaw>)
            return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(G711::DecodeALaw(*p))) << 16);
        else if constexpr (std::is_same_v<Src, AudioData::MuLaw>)
            return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint16_t>(G711::DecodeMuLaw(*p))) << 16);
        else
        {
            std::uint32_t value = leftJustified(p);
            if constexpr (std::is_same_v<Src, AudioData::UInt8>)
                value ^= 0x80000000u;
            return static_cast<int>(value);
        }
    }

    static int narrowed(unsigned char const* p)
    {
        std::uint64_t bits = 0;
        for (unsigned int i = 0; i < 8; ++i)
            bits = (bits << 8) | byteAt(p, i, 8);
        double wide = 0;
        std::memcpy(&wide, &bits, sizeof(wide));
        auto const single = static_cast<float>(wide);
        int value = 0;
        std::memcpy(&value, &single, sizeof(value));
        return value;
    }
};

/** A ReadHelper member's read, chosen at run time. */
using ReadHelperFunction = void (*)(int** destSamples, long long destOffset, unsigned int numDestChannels,
                                    void const* source, unsigned int numSourceChannels, long long numSamples);

/** The conversion for samples of the given depth and byte order, EightBit naming how 8-bit
    samples are signed; null for what cannot be read, float samples of other than 32 or
    64 bits and companded samples of other than 8 included. */
template <typename EightBit, typename Endianness>
ReadHelperFunction ReadHelperFor(int bitsPerSample, bool isFloatingPoint, Companding companding = Companding::none)
{
    using namespace AudioData;
    if (companding != Companding::none)
    {
        if (bitsPerSample != 8)
            return nullptr;
        return companding == Companding::aLaw ? &ReadHelper<Int32, ALaw, Endianness>::read
                                              : &ReadHelper<Int32, MuLaw, Endianness>::read;
    }
    if (isFloatingPoint)
        return bitsPerSample == 32   ? &ReadHelper<Float32, Float32, Endianness>::read
               : bitsPerSample == 64 ? &ReadHelper<Float32, Float64, Endianness>::read
                                     : nullptr;
    switch (bitsPerSample)
    {
    case 8:
        return &ReadHelper<Int32, EightBit, Endianness>::read;
    case 16:
        return &ReadHelper<Int32, Int16, Endianness>::read;
    case 24:
        return &ReadHelper<Int32, Int24, Endianness>::read;
    case 32:
        return &ReadHelper<Int32, Int32, Endianness>::read;
    default:
        return nullptr;
    }
}

} // namespace zet
