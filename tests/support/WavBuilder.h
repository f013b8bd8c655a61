#pragma once

#include "support/ByteBuilder.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace zet::test
{

/** A plain PCM WAV file (44-byte header) whose raw sample of channel c in frame f is
    sample(f, c), stored in bits / 8 little-endian bytes. */
inline std::vector<unsigned char> PcmWav(unsigned int channels, unsigned int rate, unsigned int bits,
                                         unsigned int frames,
                                         std::function<std::int64_t(unsigned int, unsigned int)> const& sample)
{
    unsigned int const bytesPerSample = bits / 8;
    unsigned int const blockAlign = channels * bytesPerSample;
    std::uint64_t const dataBytes = static_cast<std::uint64_t>(frames) * blockAlign;
    ByteBuilder file;
    file.Text("RIFF").Le32(static_cast<std::uint32_t>(36 + dataBytes + (dataBytes & 1))).Text("WAVE");
    file.Text("fmt ").Le32(16).Le16(1).Le16(static_cast<std::uint16_t>(channels)).Le32(rate).Le32(rate * blockAlign);
    file.Le16(static_cast<std::uint16_t>(blockAlign)).Le16(static_cast<std::uint16_t>(bits));
    file.Text("data").Le32(static_cast<std::uint32_t>(dataBytes));
    std::vector<unsigned char> samples(dataBytes + (dataBytes & 1));
    std::size_t at = 0;
    for (unsigned int frame = 0; frame < frames; ++frame)
        for (unsigned int channel = 0; channel < channels; ++channel)
        {
            auto const value = static_cast<std::uint64_t>(sample(frame, channel));
            for (unsigned int byte = 0; byte < bytesPerSample; ++byte)
                samples[at++] = static_cast<unsigned char>(value >> (8 * byte));
        }
    return file.Raw(samples).Bytes();
}

/** 16-bit samples that tell frame and channel apart: frame + 100 × channel. */
inline std::vector<unsigned char> CountingWav(unsigned int channels, unsigned int frames, unsigned int rate = 44100)
{
    return PcmWav(channels, rate, 16, frames, [](unsigned int frame, unsigned int channel) {
        return static_cast<std::int16_t>(frame + 100 * channel);
    });
}

} // namespace zet::test
