#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/formats/WavFileReader.h"
#include "zet/containers/AudioBuffer.h"
#include "support/FileContents.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zet;

namespace
{
std::string const dataDir = std::string(ZET_TEST_DATA_DIR) + "/";

struct RealFile
{
    char const* name; // below the test data folder
    unsigned int channels;
    double rate;
    int bits;
    bool floatingPoint;
    bool rf64;
    char const* reference; // interleaved 32-bit samples decoded by the program that wrote the file
};

/** Files written by other programs, each with the writer's own 32-bit decoding as reference. */
class RealAudioFiles : public testing::TestWithParam<RealFile>
{
};

std::string testName(testing::TestParamInfo<RealFile> const& info)
{
    std::string name = info.param.name;
    name = name.substr(name.find('/') + 1);
    return name.substr(0, name.find('.'));
}

TEST_P(RealAudioFiles, ReadLikeTheirReference)
{
    auto const& c = GetParam();
    auto const reader = AudioFileReader::CreateReaderFor(File((dataDir + c.name).c_str()));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetNumChannels(), c.channels);
    EXPECT_EQ(reader->GetSampleRate(), c.rate);
    EXPECT_EQ(reader->GetBitsPerSample(), c.bits);
    EXPECT_EQ(reader->IsFloatingPoint(), c.floatingPoint);
    EXPECT_EQ(reader->IsRF64(), c.rf64);
    EXPECT_TRUE(reader->CanReadSamples());

    auto const reference = zet::test::ReadAllBytes(dataDir + c.reference);
    auto const frames = reference.size() / 4 / c.channels;
    ASSERT_EQ(reader->GetLengthInSamples(), static_cast<long long>(frames));
    AudioBuffer buffer(c.channels, frames);
    ASSERT_TRUE(reader->ReadSamples(buffer, 0, frames, 0));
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

INSTANTIATE_TEST_SUITE_P(
    WavFromFfmpeg, RealAudioFiles,
    testing::Values(RealFile{"wav/stereo16.wav", 2, 44100, 16, false, false, "wav/stereo16.s32"},
                    RealFile{"wav/bwf24.wav", 1, 48000, 24, false, false, "wav/bwf24.s32"},
                    RealFile{"wav/surround24.wav", 6, 48000, 24, false, false, "wav/surround24.s32"},
                    RealFile{"wav/rf64.wav", 2, 96000, 16, false, true, "wav/rf64.s32"},
                    RealFile{"wav/float3.wav", 3, 44100, 32, true, false, "wav/float3.f32"},
                    RealFile{"wav/mono8.wav", 1, 22050, 8, false, false, "wav/mono8.s32"}),
    testName);

// ffmpeg: "-c:a pcm_s16be", "pcm_s16le -f aiff" (AIFF-C "sowt"), "pcm_f32be -f aiff" ("fl32", peaks of
// 1.5), "pcm_s24be" (with a CHAN chunk), "pcm_s8", "pcm_s32be"; reference "-f s32le" or "-f f32le".
INSTANTIATE_TEST_SUITE_P(
    AiffFromFfmpeg, RealAudioFiles,
    testing::Values(RealFile{"aiff/stereo16.aiff", 2, 44100, 16, false, false, "aiff/stereo16.s32"},
                    RealFile{"aiff/sowt16.aifc", 2, 22050, 16, false, false, "aiff/sowt16.s32"},
                    RealFile{"aiff/float3.aifc", 3, 48000, 32, true, false, "aiff/float3.f32"},
                    RealFile{"aiff/surround24.aiff", 6, 48000, 24, false, false, "aiff/surround24.s32"},
                    RealFile{"aiff/mono8.aiff", 1, 11025, 8, false, false, "aiff/mono8.s32"},
                    RealFile{"aiff/int32.aiff", 2, 96000, 32, false, false, "aiff/int32.s32"}),
    testName);

// sox: a COMT chunk before COMM in AIFF; AIFF-C "NONE" with its compression name; reference
// "-t raw -e signed-integer -b 32 -L".
INSTANTIATE_TEST_SUITE_P(
    AiffFromSox, RealAudioFiles,
    testing::Values(RealFile{"aiff/sox24.aiff", 2, 44100, 24, false, false, "aiff/sox24.s32"},
                    RealFile{"aiff/sox16.aifc", 1, 32000, 16, false, false, "aiff/sox16.s32"},
                    RealFile{"aiff/sox8.aif", 1, 8000, 8, false, false, "aiff/sox8.s32"}),
    testName);

// ffmpeg writing into a pipe, so never coming back to the sizes: "-c:a pcm_s16le -f wav - | cat" (RIFF and data
// sizes all ones), "pcm_s16le -rf64 always -f wav" (ds64 sizes 0), "pcm_s16be -f aiff" (FORM, frame count and SSND
// sizes 0), each from the file of the reference, whose samples it holds.
INSTANTIATE_TEST_SUITE_P(
    StreamedByFfmpeg, RealAudioFiles,
    testing::Values(RealFile{"wav/pipe16.wav", 2, 44100, 16, false, false, "wav/stereo16.s32"},
                    RealFile{"wav/piperf64.wav", 2, 96000, 16, false, true, "wav/rf64.s32"},
                    RealFile{"aiff/pipeaiff16.aiff", 2, 44100, 16, false, false, "aiff/stereo16.s32"}),
    testName);

TEST(RealWavFileMetadata, BroadcastExtensionFromFfmpeg)
{
    WavFileReader reader(File((dataDir + "wav/bwf24.wav").c_str()));
    EXPECT_TRUE(reader.HasBWAVMetadata());
    auto const& entries = reader.GetBWAVMetadata();
    EXPECT_EQ(entries.GetValue("bwav description").SubString(0, 12), "monofan test");
    EXPECT_EQ(entries.GetValue("BWAV ORIGINATOR").SubString(0, 6), "ffmpeg");
    EXPECT_EQ(entries.GetValue("bwav time reference"), "48000");
    EXPECT_EQ(entries.GetValue("bwav coding history").SubString(0, 25), "A=PCM,F=48000,W=24,M=mono");
}
} // namespace
