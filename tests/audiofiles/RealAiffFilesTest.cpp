#include "audiofiles/AiffFileReader.h"
#include "containers/AudioBuffer.h"
#include "support/FileContents.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zet;

namespace
{
std::string const dataDir = std::string(ZET_TEST_DATA_DIR) + "/aiff/";

struct RealFile
{
    char const* name;
    unsigned int channels;
    double rate;
    int bits;
    bool floatingPoint;
    char const* reference; // interleaved 32-bit samples decoded by the program that wrote the file
};

/** Files written by ffmpeg and sox, each with the writer's own 32-bit decoding as reference. */
class RealAiffFiles : public testing::TestWithParam<RealFile>
{
};

std::string testName(testing::TestParamInfo<RealFile> const& info)
{
    std::string const name = info.param.name;
    return name.substr(0, name.find('.'));
}

TEST_P(RealAiffFiles, ReadLikeTheirReference)
{
    auto const& c = GetParam();
    AiffFileReader reader(File((dataDir + c.name).c_str()));
    EXPECT_EQ(reader.GetNumChannels(), c.channels);
    EXPECT_EQ(reader.GetSampleRate(), c.rate);
    EXPECT_EQ(reader.GetBitsPerSample(), c.bits);
    EXPECT_EQ(reader.IsFloatingPoint(), c.floatingPoint);
    EXPECT_TRUE(reader.CanReadSamples());

    auto const reference = zet::test::ReadAllBytes(dataDir + c.reference);
    auto const frames = reference.size() / 4 / c.channels;
    ASSERT_EQ(reader.GetLengthInSamples(), static_cast<long long>(frames));
    AudioBuffer buffer(c.channels, frames);
    ASSERT_TRUE(reader.ReadSamples(buffer, 0, frames, 0));
    for (std::size_t frame = 0; frame < frames; ++frame)
        for (unsigned int channel = 0; channel < c.channels; ++channel)
        {
            std::int32_t raw;
            std::memcpy(&raw, reference.data() + 4 * (frame * c.channels + channel), 4);
            float expected;
            if (c.floatingPoint)
                std::memcpy(&expected, &raw, 4);
            else
                expected = static_cast<float>(raw) / 2147483648.0f;
            ASSERT_EQ(buffer.GetReadPointer(channel)[frame], expected) << "frame " << frame << " channel " << channel;
        }
}

// ffmpeg: "-c:a pcm_s16be", "pcm_s16le -f aiff" (AIFF-C "sowt"), "pcm_f32be -f aiff" ("fl32", peaks of
// 1.5), "pcm_s24be" (with a CHAN chunk), "pcm_s8", "pcm_s32be"; reference "-f s32le" or "-f f32le".
INSTANTIATE_TEST_SUITE_P(
    FromFfmpeg, RealAiffFiles,
    testing::Values(RealFile{"stereo16.aiff", 2, 44100, 16, false, "stereo16.s32"},
                    RealFile{"sowt16.aifc", 2, 22050, 16, false, "sowt16.s32"},
                    RealFile{"float3.aifc", 3, 48000, 32, true, "float3.f32"},
                    RealFile{"surround24.aiff", 6, 48000, 24, false, "surround24.s32"},
                    RealFile{"mono8.aiff", 1, 11025, 8, false, "mono8.s32"},
                    RealFile{"int32.aiff", 2, 96000, 32, false, "int32.s32"}),
    testName);

// sox: a COMT chunk before COMM in AIFF; AIFF-C "NONE" with its compression name; reference
// "-t raw -e signed-integer -b 32 -L".
INSTANTIATE_TEST_SUITE_P(
    FromSox, RealAiffFiles,
    testing::Values(RealFile{"sox24.aiff", 2, 44100, 24, false, "sox24.s32"},
                    RealFile{"sox16.aifc", 1, 32000, 16, false, "sox16.s32"},
                    RealFile{"sox8.aif", 1, 8000, 8, false, "sox8.s32"}),
    testName);
} // namespace
