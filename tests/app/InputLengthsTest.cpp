/*
 * Runs the program on inputs whose headers misstate their length or whose data cannot be reached,
 * using ffmpeg's decoding as the reference. A readable input must be split into per-channel files
 * that match ffmpeg sample for sample, over every frame the stream holds. An unreadable input must
 * give a "Cant read" message and leave only the input file in the folder. The FLAC inputs are a
 * test file with its 36-bit total rewritten or its bytes cut short, and the WAV inputs are built
 * chunk by chunk.
 */
#include "zet/audiofiles/SoundFileDecoder.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

using namespace zet;
using zet::test::ByteBuilder;

namespace
{
std::string const monofan = MONOFAN_EXECUTABLE;
std::string const ffmpeg = "/usr/bin/ffmpeg";

/** Splits of inputs whose headers count their frames wrongly, or cannot lead to them:
    every frame the file holds, as ffmpeg decodes it, or one message and nothing written. */
class InputLengthsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(ffmpeg))
            GTEST_SKIP() << "ffmpeg decodes the reference";
    }

    zet::test::ProgramResult split(std::string const& input)
    {
        std::string const dataHome = directory / "data-home";
        // Points XDG_DATA_HOME at a folder inside the temporary directory for the child program.
        return zet::test::RunProgram(monofan, {"-i", input}, [&] { setenv("XDG_DATA_HOME", dataHome.c_str(), 1); });
    }

    std::string write(std::string const& name, std::vector<unsigned char> const& bytes)
    {
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, bytes);
        return path;
    }

    /** ffmpeg's decoding as 32-bit integers, channels interleaved; empty when it fails. */
    static std::vector<std::int32_t> decode(std::string const& path)
    {
        auto const result = zet::test::RunProgram(ffmpeg, {"-nostdin", "-v", "error", "-i", path, "-f", "s32le", "-"});
        // When ffmpeg fails the vector is empty. Otherwise any trailing bytes short of a whole
        // sample are dropped.
        std::vector<std::int32_t> samples(result.status == 0 ? result.out.size() / 4 : 0);
        std::memcpy(samples.data(), result.out.data(), samples.size() * 4);
        return samples;
    }

    /** Splits input and expects every output to hold its channel of ffmpeg's decoding of
        the input, frames of them. */
    void expectSplitLikeFfmpeg(std::string const& input, unsigned int channels, std::size_t frames)
    {
        auto const result = split(input);
        ASSERT_EQ(result.status, 0) << result.err;
        auto const reference = decode(input);
        ASSERT_EQ(reference.size(), frames * channels);
        // The output names come from the last '.' in the input name, so "take.flac" leads to
        // "take_1.flac", "take_2.flac" and so on.
        std::string const stem = input.substr(0, input.rfind('.'));
        std::string const extension = input.substr(input.rfind('.'));
        for (unsigned int channel = 0; channel < channels; ++channel)
        {
            auto const output = decode(stem + "_" + std::to_string(channel + 1) + extension);
            ASSERT_EQ(output.size(), frames) << "channel " << channel + 1;
            for (std::size_t frame = 0; frame < frames; ++frame)
                ASSERT_EQ(output[frame], reference[frame * channels + channel]) << "channel " << channel + 1;
        }
    }

    /** Expects the split to be refused as unreadable, with the input alone in its folder. */
    void expectRefused(std::string const& input)
    {
        auto const result = split(input);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("Cant read \"" + input + "\" file.\n"), std::string::npos) << result.err;
        std::size_t files = 0;
        for (auto const& entry : std::filesystem::directory_iterator(directory.Path()))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1u);
    }

    zet::test::TemporaryDirectory directory;
};

/** The stereo FLAC test file with its header's 36-bit total (from the low half of byte
    21) set to total. */
std::vector<unsigned char> flacWithTotal(long long total)
{
    auto bytes = zet::test::ReadAllBytes(std::string(ZET_TEST_DATA_DIR) + "/sndfile/triangles.flac");
    // The top four bits of the total share byte 21 with the low bits of the depth, which are kept.
    // The lower 32 bits go big-endian into bytes 22 to 25; a total of 10000 gives 00 00 27 10.
    bytes[21] = static_cast<unsigned char>((bytes[21] & 0xF0) | (total >> 32));
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = static_cast<unsigned char>(total >> (24 - 8 * i));
    return bytes;
}

// The number of frames these tests expect from the test file's stream, whatever total its header
// states.
constexpr std::size_t flacFrames = 22000;

TEST_F(InputLengthsTest, FlacIsSplitToTheEndOfItsStream)
{
    if (!SoundFileDecoder::IsAvailable())
        GTEST_SKIP() << "built without libsndfile";
    struct Case
    {
        char const* name;
        long long total;
    };
    // A total of 0 and a total below the stream's length must both still be split as far as the
    // stream actually goes.
    for (auto const& c : std::vector<Case>{{"unknown", 0}, {"short of the stream", 10000}})
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory.Path());
        std::filesystem::create_directory(directory.Path());
        expectSplitLikeFfmpeg(write("take.flac", flacWithTotal(c.total)), 2, flacFrames);
    }
}

TEST_F(InputLengthsTest, FlacShortOfItsTotalIsRefusedBeforeAnythingIsWritten)
{
    if (!SoundFileDecoder::IsAvailable())
        GTEST_SKIP() << "built without libsndfile";
    auto cut = flacWithTotal(flacFrames);
    cut.resize(15000);
    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
    };
    // Here the folder is not cleared between cases, and take.flac is overwritten. The single-file
    // check therefore also shows that the first case wrote nothing.
    for (auto const& c : std::vector<Case>{{"total beyond the stream", flacWithTotal(flacFrames + 4096)},
                                           {"cut inside a frame", cut}})
    {
        SCOPED_TRACE(c.name);
        expectRefused(write("take.flac", c.bytes));
    }
}

TEST_F(InputLengthsTest, WavDataIsFoundOrTheFileIsRefused)
{
    constexpr unsigned int channels = 3;
    constexpr unsigned int frames = 5000;
    auto const sample = [](unsigned int frame, unsigned int channel) {
        // Casting to std::int16_t wraps the product into the range of a 16-bit sample.
        return static_cast<std::int64_t>(static_cast<std::int16_t>(frame * 7919u + channel * 104729u));
    };
    auto const samples = zet::test::LittleEndianFrames(channels, 2, frames, sample);
    ByteBuilder list;
    list.Text("LIST").Le32(4).Text("INFO");
    auto const format = zet::test::FormatChunk(1, channels, 48000, 16);
    // A RIFF size that ends after the format chunk: ffmpeg reads the data after it.
    expectSplitLikeFfmpeg(write("short-riff.wav", zet::test::Riff({format, list, zet::test::DataChunk(samples)}, 4 + 24)),
                          channels, frames);

    ByteBuilder oddListWithoutPad;
    // The chunk's odd size of 5 is given without the pad byte that RIFF requires, so the chunk
    // walk lands one byte off before the data chunk.
    oddListWithoutPad.Text("LIST").Le32(5).Text("INFOx");
    auto const whole = zet::test::Riff({format, zet::test::DataChunk(samples)});
    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
    };
    for (auto const& c : std::vector<Case>{
             {"cut before its data chunk", {whole.begin(), whole.begin() + 12 + 24}},
             {"cut inside its data chunk's header", {whole.begin(), whole.begin() + 12 + 24 + 6}},
             {"a chunk without its pad byte", zet::test::Riff({format, oddListWithoutPad, zet::test::DataChunk(samples)})},
         })
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(directory.Path());
        std::filesystem::create_directory(directory.Path());
        std::string const input = write("take.wav", c.bytes);
        // ffmpeg finds no frames in it either.
        EXPECT_TRUE(decode(input).empty());
        expectRefused(input);
    }
}
} // namespace
