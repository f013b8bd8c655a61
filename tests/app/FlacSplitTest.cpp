#include "zet/audiofiles/formats/FlacFileReader.h"
#include "support/FileContents.h"
#include "support/FlacTool.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

// FLAC through libFLAC, judged by the flac tool: its decoding of the input and of each
// output, and its test of each output.
namespace
{
std::string const monofan = MONOFAN_EXECUTABLE;

class FlacSplitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!zet::FlacFileReader::IsAvailable() || !std::filesystem::exists(zet::test::FlacPath))
            GTEST_SKIP() << "libFLAC reads and writes FLAC, the flac tool makes and judges it";
    }

    zet::test::ProgramResult split(std::string const& input) const
    {
        return zet::test::RunProgram(monofan, {"-i", input}, [this] {
            setenv("XDG_DATA_HOME", (directory / "data-home").c_str(), 1);
        });
    }

    void clear() const
    {
        std::filesystem::remove_all(directory.Path());
        std::filesystem::create_directory(directory.Path());
    }

    std::string output(unsigned int channel) const { return directory / ("take_" + std::to_string(channel) + ".flac"); }

    zet::test::TemporaryDirectory directory;
};

/** Every value of the depth in turn, its extremes first, so that each frame holds a spread. */
std::int64_t spread(unsigned int bits, unsigned int frame, unsigned int channel)
{
    std::int64_t const range = std::int64_t{1} << bits;
    if (frame % 101 == channel)
        return range / 2 - 1;
    if (frame % 103 == channel)
        return -range / 2;
    return static_cast<std::int64_t>((frame * 7919ull + channel * 104729ull) % static_cast<unsigned long long>(range)) -
           range / 2;
}

struct Stream
{
    unsigned int bits;
    unsigned int channels;
    unsigned int rate;
    unsigned int blockSize;
};

TEST_F(FlacSplitTest, EveryDepthRateAndBlockSizeIsSplitExactlyAtItsOwnDepth)
{
    constexpr unsigned int frames = 10000;
    for (auto const& c : std::vector<Stream>{
             {4, 2, 8000, 1152},
             {5, 2, 44100, 4096},
             {8, 2, 44100, 192},
             {12, 3, 48000, 4096},
             {15, 2, 32000, 576},
             {16, 2, 96000, 16384},
             {20, 2, 48000, 4608},
             {24, 2, 192000, 4096},
             {31, 2, 48000, 1000},
             {32, 2, 48000, 4096},
             {16, 2, 1, 4096},       // the lowest rate
             {16, 2, 655351, 4096},  // beyond what a frame header codes: from the stream information
             {24, 2, 44100, 65535},  // the largest block the stream information holds
             {16, 8, 44100, 4096},
         })
    {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels, " +
                     std::to_string(c.rate) + " Hz, blocks of " + std::to_string(c.blockSize));
        clear();
        std::string const input = directory / "take.flac";
        ASSERT_TRUE(zet::test::MakeFlac(input, c.channels, c.rate, c.bits, frames,
                                        [&](unsigned int f, unsigned int ch) { return spread(c.bits, f, ch); },
                                        {"-b", std::to_string(c.blockSize)}));
        auto const reference = zet::test::DecodeWithFlac(input);
        unsigned int const bytesPerSample = (c.bits + 7) / 8;
        ASSERT_EQ(reference.size(), std::size_t{frames} * c.channels * bytesPerSample);

        auto const result = split(input);
        ASSERT_EQ(result.status, 0) << result.err;
        for (unsigned int channel = 1; channel <= c.channels; ++channel)
        {
            SCOPED_TRACE("channel " + std::to_string(channel));
            EXPECT_TRUE(zet::test::FlacTestPasses(output(channel)));
            auto const info = zet::test::ReadFlacStreamInfo(output(channel));
            EXPECT_EQ(info.bits, c.bits);
            EXPECT_EQ(info.rate, c.rate);
            EXPECT_EQ(info.channels, 1u);
            EXPECT_EQ(info.total, frames);
            EXPECT_TRUE(zet::test::DecodeWithFlac(output(channel)) ==
                        zet::test::ChannelOf(reference, c.channels, channel - 1, bytesPerSample));
        }
    }
}
} // namespace
