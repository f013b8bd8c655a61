#pragma once

#include "support/RunProgram.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zet::test
{

/** What a reference decoder, run as a black box, made of a file: float samples, channels
    interleaved, on the scale where full scale is 1.0; or its message when it failed. */
struct ReferenceDecoding
{
    std::vector<float> samples;
    std::string error;
};

inline char const* const FfmpegPath = "/usr/bin/ffmpeg";
inline char const* const MadplayPath = "/usr/bin/madplay";

/** ffmpeg's decoding of every frame: the encoder's delay and padding are left in, as our
    reader leaves them. */
inline ReferenceDecoding DecodeWithFfmpeg(std::string const& path)
{
    auto const result = RunProgram(FfmpegPath, {"-nostdin", "-v", "error", "-flags2", "+skip_manual", "-i", path,
                                                "-f", "f32le", "-"});
    ReferenceDecoding decoding;
    if (result.status != 0 || result.out.empty())
    {
        decoding.error = "ffmpeg: " + result.err;
        return decoding;
    }
    decoding.samples.resize(result.out.size() / sizeof(float));
    std::memcpy(decoding.samples.data(), result.out.data(), decoding.samples.size() * sizeof(float));
    return decoding;
}

/** madplay's decoding of every frame, as 32-bit little-endian integers (24 significant
    bits, not dithered); with forceStereo, mono frames of a stream that changes mode come
    out in both channels. */
inline ReferenceDecoding DecodeWithMadplay(std::string const& path, bool forceStereo = false)
{
    std::vector<std::string> arguments{"-Q", "-d", "-b", "32", "-o", "raw:-", path};
    if (forceStereo)
        arguments.insert(arguments.begin(), "-S");
    auto const result = RunProgram(MadplayPath, arguments);
    ReferenceDecoding decoding;
    if (result.status != 0 || result.out.empty())
    {
        decoding.error = "madplay: " + result.err;
        return decoding;
    }
    auto const* const bytes = reinterpret_cast<unsigned char const*>(result.out.data());
    decoding.samples.resize(result.out.size() / 4);
    for (std::size_t i = 0; i < decoding.samples.size(); ++i)
    {
        auto const word = static_cast<std::uint32_t>(bytes[4 * i]) | static_cast<std::uint32_t>(bytes[4 * i + 1]) << 8 |
                          static_cast<std::uint32_t>(bytes[4 * i + 2]) << 16 |
                          static_cast<std::uint32_t>(bytes[4 * i + 3]) << 24;
        decoding.samples[i] = static_cast<float>(static_cast<std::int32_t>(word)) / 2147483648.0f;
    }
    return decoding;
}

} // namespace zet::test
