#pragma once

#include "support/ByteBuilder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zet::test
{

/** 44100 and 48000 Hz as 80-bit extended numbers. */
inline std::vector<unsigned char> const Rate44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
inline std::vector<unsigned char> const Rate48000 = {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0};

/** A FORM of the given type ("AIFF" or "AIFC") holding the chunks, declaring their size
    unless another is given. */
inline std::vector<unsigned char> Aiff(std::string const& formType, std::vector<ByteBuilder> const& chunks,
                                       std::optional<std::uint32_t> declaredSize = {})
{
    ByteBuilder body;
    body.Text(formType);
    for (auto const& chunk : chunks)
        body.Raw(chunk.Bytes());
    ByteBuilder file;
    file.Text("FORM").Be32(declaredSize.value_or(static_cast<std::uint32_t>(body.Size()))).Raw(body.Bytes());
    return file.Bytes();
}

/** A COMM chunk; with a compression type it is the AIFF-C form, with an empty name. */
inline ByteBuilder CommonChunk(std::uint16_t channels, std::uint32_t frames, std::uint16_t bits,
                               std::vector<unsigned char> const& rate = Rate44100,
                               std::string const& compression = "")
{
    ByteBuilder chunk;
    chunk.Text("COMM").Be32(compression.empty() ? 18 : 24).Be16(channels).Be32(frames).Be16(bits).Raw(rate);
    if (!compression.empty())
        chunk.Text(compression).Zeros(2); // empty Pascal name and its pad byte
    return chunk;
}

/** An SSND chunk whose frames follow offset bytes of padding; odd data gets its pad byte.
    It declares its size unless another is given. */
inline ByteBuilder SoundChunk(std::vector<unsigned char> const& frames, std::uint32_t offset = 0,
                              std::optional<std::uint32_t> declaredSize = {})
{
    ByteBuilder chunk;
    auto const size = static_cast<std::uint32_t>(8 + offset + frames.size());
    chunk.Text("SSND").Be32(declaredSize.value_or(size)).Be32(offset).Be32(0).Zeros(offset).Raw(frames).Zeros(size & 1);
    return chunk;
}

inline ByteBuilder VersionChunk(std::uint32_t version = 0xA2805140)
{
    ByteBuilder chunk;
    chunk.Text("FVER").Be32(4).Be32(version);
    return chunk;
}

/** Interleaved frames whose raw sample of channel c in frame f is sample(f, c), in bits / 8
    bytes, big-endian or little-endian. */
inline std::vector<unsigned char> Frames(unsigned int channels, unsigned int bits, unsigned int frames,
                                         std::function<std::int64_t(unsigned int, unsigned int)> const& sample,
                                         bool bigEndian = true)
{
    unsigned int const bytesPerSample = bits / 8;
    std::vector<unsigned char> bytes;
    bytes.reserve(static_cast<std::size_t>(frames) * channels * bytesPerSample);
    for (unsigned int frame = 0; frame < frames; ++frame)
        for (unsigned int channel = 0; channel < channels; ++channel)
        {
            auto const value = static_cast<std::uint64_t>(sample(frame, channel));
            for (unsigned int byte = 0; byte < bytesPerSample; ++byte)
            {
                unsigned int const shift = 8 * (bigEndian ? bytesPerSample - 1 - byte : byte);
                bytes.push_back(static_cast<unsigned char>(value >> shift));
            }
        }
    return bytes;
}

/** A plain big-endian AIFF file, at 48000 Hz unless another rate is given. */
inline std::vector<unsigned char> PcmAiff(unsigned int channels, unsigned int bits, unsigned int frames,
                                          std::function<std::int64_t(unsigned int, unsigned int)> const& sample,
                                          std::vector<unsigned char> const& rate = Rate48000)
{
    auto const common =
        CommonChunk(static_cast<std::uint16_t>(channels), frames, static_cast<std::uint16_t>(bits), rate);
    return Aiff("AIFF", {common, SoundChunk(Frames(channels, bits, frames, sample))});
}

/** The header that the AIFF writer makes for a file of the given frames: 54 bytes of plain
    AIFF, or with a compression type ("NONE" or "fl32") the AIFF-C form with FVER and the
    type's name in COMM. */
inline ByteBuilder WrittenHeader(unsigned int channels, std::vector<unsigned char> const& rate, unsigned int bits,
                                 std::uint32_t frames, std::string const& compression = "")
{
    std::string const name = compression == "fl32" ? "32-bit floating point" : "not compressed";
    std::uint32_t const nameSize = compression.empty() ? 0 : static_cast<std::uint32_t>(1 + name.size() + 1) & ~1u;
    std::uint32_t const commonSize = compression.empty() ? 18 : 18 + 4 + nameSize;
    std::uint32_t const headerSize = compression.empty() ? 54 : 12 + 12 + 8 + commonSize + 16;
    std::uint32_t const dataBytes = channels * bits / 8 * frames;
    ByteBuilder bytes;
    bytes.Text("FORM").Be32(headerSize - 8 + dataBytes + (dataBytes & 1)).Text(compression.empty() ? "AIFF" : "AIFC");
    if (!compression.empty())
        bytes.Raw(VersionChunk().Bytes());
    bytes.Text("COMM").Be32(commonSize).Be16(static_cast<std::uint16_t>(channels)).Be32(frames);
    bytes.Be16(static_cast<std::uint16_t>(bits)).Raw(rate);
    if (!compression.empty())
        bytes.Text(compression).Raw({static_cast<unsigned char>(name.size())}).Text(name).Zeros(nameSize - 1 - name.size());
    bytes.Text("SSND").Be32(8 + dataBytes).Be32(0).Be32(0);
    return bytes;
}

} // namespace zet::test
