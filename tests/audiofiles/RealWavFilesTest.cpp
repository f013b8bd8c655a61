/*
 * Reads WAV files written by ffmpeg through WavFileReader and checks their format fields. It also
 * checks every sample against a raw dump of ffmpeg's own 32-bit decoding of the same file. A
 * separate test reads the broadcast extension entries of one file. Each parameter gives the file,
 * the format expected of it and its reference dump.
 */
#include "audiofiles/WavFileReader.h"
#include "containers/AudioBuffer.h"
#include "support/FileContents.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zet;

namespace
{
std::string const dataDir = std::string(ZET_TEST_DATA_DIR) + "/wav/";

struct RealFile
{
    char const* name;
    unsigned int channels;
    double rate;
    int bits;
    bool floatingPoint;
    bool rf64;
    char const* reference; // interleaved 32-bit samples decoded by another program
};

/** Files written by ffmpeg, with its own 32-bit decoding of each as reference. */
class RealWavFiles : public testing::TestWithParam<RealFile>
{
};

TEST_P(RealWavFiles, ReadLikeTheirReference)
{
    auto const& c = GetParam();
    WavFileReader reader(File((dataDir + c.name).c_str()));
    EXPECT_EQ(reader.GetNumChannels(), c.channels);
    EXPECT_EQ(reader.GetSampleRate(), c.rate);
    EXPECT_EQ(reader.GetBitsPerSample(), c.bits);
    EXPECT_EQ(reader.IsFloatingPoint(), c.floatingPoint);
    EXPECT_EQ(reader.IsRF64(), c.rf64);
    EXPECT_TRUE(reader.CanReadSamples());

    auto const reference = zet::test::ReadAllBytes(dataDir + c.reference);
    // The reference holds 4 bytes per sample, interleaved. For example, a stereo reference of 8000
    // bytes gives 1000 frames.
    auto const frames = reference.size() / 4 / c.channels;
    ASSERT_EQ(reader.GetLengthInSamples(), static_cast<long long>(frames));
    AudioBuffer buffer(c.channels, frames);
    ASSERT_TRUE(reader.ReadSamples(buffer, 0, frames, 0));
    for (std::size_t frame = 0; frame < frames; ++frame)
        for (unsigned int channel = 0; channel < c.channels; ++channel)
        {
            std::int32_t raw;
            // The sample for a frame and channel lies at 4 * (frame * channels + channel).
            std::memcpy(&raw, reference.data() + 4 * (frame * c.channels + channel), 4);
            float expected;
            // A float reference is taken bit for bit. An integer reference is divided by 2^31, so
            // INT32_MIN maps to -1.0, and the comparison is exact.
            if (c.floatingPoint)
                std::memcpy(&expected, &raw, 4);
            else
                expected = static_cast<float>(raw) / 2147483648.0f;
            ASSERT_EQ(buffer.GetReadPointer(channel)[frame], expected) << "frame " << frame << " channel " << channel;
        }
}

// Each test is named after its file without the last four characters: "stereo16.wav" becomes
// "stereo16".
INSTANTIATE_TEST_SUITE_P(
    FromFfmpeg, RealWavFiles,
    testing::Values(RealFile{"stereo16.wav", 2, 44100, 16, false, false, "stereo16.s32"},
                    RealFile{"bwf24.wav", 1, 48000, 24, false, false, "bwf24.s32"},
                    RealFile{"surround24.wav", 6, 48000, 24, false, false, "surround24.s32"},
                    RealFile{"rf64.wav", 2, 96000, 16, false, true, "rf64.s32"},
                    RealFile{"float3.wav", 3, 44100, 32, true, false, "float3.f32"},
                    RealFile{"mono8.wav", 1, 22050, 8, false, false, "mono8.s32"}),
    [](auto const& info) { return std::string(info.param.name).substr(0, std::strlen(info.param.name) - 4); });

TEST(RealWavFileMetadata, BroadcastExtensionFromFfmpeg)
{
    WavFileReader reader(File((dataDir + "bwf24.wav").c_str()));
    EXPECT_TRUE(reader.HasBWAVMetadata());
    auto const& entries = reader.GetBWAVMetadata();
    // Description, originator and coding history are compared on their leading characters only.
    // The time reference must match as a whole string, and lookups by key work in either letter
    // case.
    EXPECT_EQ(entries.GetValue("bwav description").SubString(0, 12), "monofan test");
    EXPECT_EQ(entries.GetValue("BWAV ORIGINATOR").SubString(0, 6), "ffmpeg");
    EXPECT_EQ(entries.GetValue("bwav time reference"), "48000");
    EXPECT_EQ(entries.GetValue("bwav coding history").SubString(0, 25), "A=PCM,F=48000,W=24,M=mono");
}
} // namespace
