/*
 * Decodes all 256 A-law and mu-law codes with G711's functions and compares each result with what
 * ffmpeg makes of the same codes in a WAV file. The test is skipped when ffmpeg is not installed
 * at the fixed path.
 */
#include "zet/audiofiles/G711.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

using namespace zet;

namespace
{
TEST(G711Test, EveryCodeDecodesAsFfmpegDecodesIt)
{
    std::string const ffmpeg = "/usr/bin/ffmpeg";
    if (!std::filesystem::exists(ffmpeg))
        GTEST_SKIP() << "ffmpeg decodes the reference";
    zet::test::TemporaryDirectory directory;
    std::vector<unsigned char> codes(256);
    std::iota(codes.begin(), codes.end(), 0);
    struct Case
    {
        unsigned short tag;
        std::int16_t (*decode)(std::uint8_t);
    };
    // WAV format tags 6 and 7 are A-law and mu-law.
    for (auto const& c : {Case{6, &G711::DecodeALaw}, Case{7, &G711::DecodeMuLaw}})
    {
        SCOPED_TRACE(c.tag);
        std::string const path = directory / "codes.wav";
        // One channel at 8 bits puts one code in each frame, so the data chunk holds codes 0 to
        // 255 in order.
        zet::test::WriteAllBytes(path, zet::test::Riff({zet::test::FormatChunk(c.tag, 1, 8000, 8), zet::test::DataChunk(codes)}));
        auto const result = zet::test::RunProgram(ffmpeg, {"-nostdin", "-v", "error", "-i", path, "-f", "s16le", "-"});
        // ffmpeg writes signed 16-bit little-endian samples: 256 codes give 512 bytes.
        ASSERT_EQ(result.out.size(), 512u) << result.err;
        for (unsigned int code = 0; code < 256; ++code)
        {
            // Builds each reference sample low byte first. Casting each byte to unsigned char
            // first keeps a high low byte from sign-extending into the upper bits.
            auto const reference = static_cast<std::int16_t>(static_cast<unsigned char>(result.out[2 * code]) |
                                                             static_cast<unsigned char>(result.out[2 * code + 1]) << 8);
            ASSERT_EQ(c.decode(static_cast<std::uint8_t>(code)), reference) << "code " << code;
        }
    }
}
} // namespace
