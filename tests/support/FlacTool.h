#pragma once

#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/WavBuilder.h"
#include "zet/audiofiles/formats/WavFormat.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zet::test
{

inline char const* const FlacPath = "/usr/bin/flac";

/** Makes a FLAC file of frames with the flac tool from an extensible WAV file whose valid
    bits are the depth, sample(frame, channel) right-justified in it; extra are the tool's
    options (a block size, ...). True when the tool made it. */
inline bool MakeFlac(std::string const& path, unsigned int channels, unsigned int rate, unsigned int bits,
                     unsigned int frames, std::function<std::int64_t(unsigned int, unsigned int)> const& sample,
                     std::vector<std::string> extra = {})
{
    unsigned int const containerBytes = (bits + 7) / 8;
    unsigned int const containerBits = 8 * containerBytes;
    auto const samples = LittleEndianFrames(channels, containerBytes, frames, [&](unsigned int f, unsigned int ch) {
        return (sample(f, ch) << (containerBits - bits)) + (containerBits == 8 ? 128 : 0);
    });
    std::string const source = path + ".source.wav";
    WriteAllBytes(source, Riff({ExtensibleFormatChunk(static_cast<std::uint16_t>(channels), rate,
                                                      static_cast<std::uint16_t>(containerBits), pcmFormat,
                                                      static_cast<std::uint16_t>(bits)),
                                DataChunk(samples)}));
    std::vector<std::string> arguments{"-s", "-f", "--lax", "--channel-map=none", "-o", path};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(source);
    bool const made = RunProgram(FlacPath, arguments).status == 0;
    std::filesystem::remove(source);
    return made;
}

/** The flac tool's decoding of a FLAC file: its samples, interleaved, as the data chunk of
    the WAV file it decodes to holds them (the whole bytes of their depth); empty where it
    fails. */
inline std::vector<unsigned char> DecodeWithFlac(std::string const& path)
{
    std::string const wav = path + ".decoded.wav";
    auto const result = RunProgram(FlacPath, {"-s", "-f", "-d", "-o", wav, path});
    if (result.status != 0)
        return {};
    auto const bytes = ReadAllBytes(wav);
    std::filesystem::remove(wav);
    // The chunks after "RIFF", its size and "WAVE": the data chunk is the tool's last.
    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        std::size_t const size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                                 static_cast<std::size_t>(bytes[at + 7]) << 24;
        if (std::string(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 4)) == "data")
            return {bytes.begin() + static_cast<long>(at + 8),
                    bytes.begin() + static_cast<long>(std::min(bytes.size(), at + 8 + size))};
        at += 8 + size + size % 2;
    }
    return {};
}

/** Whether the flac tool's test passes the file: every frame and the signature check. */
inline bool FlacTestPasses(std::string const& path)
{
    return RunProgram(FlacPath, {"-s", "-t", path}).status == 0;
}

/** One channel's samples out of interleaved ones of bytesPerSample bytes. */
inline std::vector<unsigned char> ChannelOf(std::vector<unsigned char> const& interleaved, unsigned int channels,
                                            unsigned int channel, unsigned int bytesPerSample)
{
    std::vector<unsigned char> samples;
    std::size_t const frameBytes = static_cast<std::size_t>(channels) * bytesPerSample;
    for (std::size_t at = channel * bytesPerSample; at + bytesPerSample <= interleaved.size(); at += frameBytes)
        samples.insert(samples.end(), interleaved.begin() + static_cast<long>(at),
                       interleaved.begin() + static_cast<long>(at + bytesPerSample));
    return samples;
}

/** What a FLAC file's stream information says. */
struct FlacStreamInfo
{
    unsigned int rate = 0;
    unsigned int channels = 0;
    unsigned int bits = 0;
    unsigned long long total = 0;
};

inline FlacStreamInfo ReadFlacStreamInfo(std::string const& path)
{
    auto const b = ReadAllBytes(path);
    FlacStreamInfo info;
    if (b.size() < 42)
        return info;
    info.rate = b[18] << 12 | b[19] << 4 | b[20] >> 4;
    info.channels = ((b[20] >> 1) & 7) + 1;
    info.bits = ((b[20] & 1) << 4 | b[21] >> 4) + 1;
    info.total = static_cast<unsigned long long>(b[21] & 0x0F) << 32 | static_cast<unsigned long long>(b[22]) << 24 |
                 b[23] << 16 | b[24] << 8 | b[25];
    return info;
}

} // namespace zet::test
