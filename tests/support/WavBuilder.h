#pragma once

#include "zet/audiofiles/formats/WavFormat.h"
#include "support/ByteBuilder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zet::test
{

/** A 16-byte "fmt " chunk; the block align is the packed frame's unless given. */
inline ByteBuilder FormatChunk(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                               std::optional<std::uint16_t> blockAlign = {})
{
    auto const align = blockAlign.value_or(static_cast<std::uint16_t>(channels * bits / 8u));
    ByteBuilder chunk;
    chunk.Text("fmt ").Le32(16).Le16(tag).Le16(channels).Le32(rate).Le32(rate * align).Le16(align).Le16(bits);
    return chunk;
}

/** A 40-byte WAVE_FORMAT_EXTENSIBLE "fmt " chunk: bits is the container size; the valid bits
    are all of them and the block align is the packed frame's unless given. */
inline ByteBuilder ExtensibleFormatChunk(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                                         WavSubFormat const& subFormat, std::optional<std::uint16_t> validBits = {},
                                         std::optional<std::uint16_t> blockAlign = {})
{
    auto const align = blockAlign.value_or(static_cast<std::uint16_t>(channels * bits / 8u));
    ByteBuilder chunk;
    chunk.Text("fmt ").Le32(40).Le16(0xFFFE).Le16(channels).Le32(rate).Le32(rate * align);
    chunk.Le16(align).Le16(bits).Le16(22).Le16(validBits.value_or(bits)).Le32(0);
    chunk.Raw(std::vector<unsigned char>(subFormat.begin(), subFormat.end()));
    return chunk;
}

/** A "data" chunk holding samples, declaring their size unless another is given. */
inline ByteBuilder DataChunk(std::vector<unsigned char> const& samples, std::optional<std::uint32_t> declaredSize = {})
{
    ByteBuilder chunk;
    chunk.Text("data").Le32(declaredSize.value_or(static_cast<std::uint32_t>(samples.size()))).Raw(samples);
    return chunk;
}

/** A recorder's bext chunk whose time reference is timeReference, and whose coding history
    is history (lines ending in CR LF). */
inline ByteBuilder BextChunk(std::uint64_t timeReference, std::string const& history)
{
    ByteBuilder chunk;
    chunk.Text("bext").Le32(static_cast<std::uint32_t>(602 + history.size()));
    chunk.Text("SCENE 1").Zeros(249).Text("Recorder").Zeros(24).Zeros(32).Text("2026-12-13").Text("10:00:00");
    chunk.Le64(timeReference).Le16(1).Zeros(64 + 190).Text(history);
    return chunk;
}

/** A RIFF file of the given chunks, declaring their size unless another is given. */
inline std::vector<unsigned char> Riff(std::vector<ByteBuilder> const& chunks,
                                       std::optional<std::uint32_t> declaredSize = {})
{
    ByteBuilder body;
    body.Text("WAVE");
    for (auto const& chunk : chunks)
        body.Raw(chunk.Bytes());
    ByteBuilder file;
    file.Text("RIFF").Le32(declaredSize.value_or(static_cast<std::uint32_t>(body.Size()))).Raw(body.Bytes());
    return file.Bytes();
}

/** Interleaved little-endian frames whose raw sample of channel c in frame f is sample(f, c),
    in bytesPerSample bytes sign-extended to fill a container of containerBytes. */
inline std::vector<unsigned char> LittleEndianFrames(unsigned int channels, unsigned int bytesPerSample,
                                                     unsigned int frames,
                                                     std::function<std::int64_t(unsigned int, unsigned int)> const& sample,
                                                     unsigned int containerBytes = 0)
{
    unsigned int const width = containerBytes != 0 ? containerBytes : bytesPerSample;
    unsigned int const unusedBits = 64 - 8 * bytesPerSample;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(frames) * channels * width);
    for (unsigned int frame = 0; frame < frames; ++frame)
        for (unsigned int channel = 0; channel < channels; ++channel)
        {
            // The sample's own bits, sign-extended from its top bit.
            auto const value = static_cast<std::uint64_t>(
                static_cast<std::int64_t>(static_cast<std::uint64_t>(sample(frame, channel)) << unusedBits) >> unusedBits);
            for (unsigned int byte = 0; byte < width; ++byte)
                bytes.push_back(static_cast<unsigned char>(value >> (8 * byte)));
        }
    return bytes;
}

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
