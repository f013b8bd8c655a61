/*
 * Writes FLAC, Wave64 and CAF files through AudioFileWriter and reads them back, checking the
 * format name, rate, channels, depth, length and every sample after clipping. Two further tests
 * check that writes past a file size limit fail and keep failing, and that creating a writer on an
 * existing file throws and leaves the file alone. The fixture skips everything when libsndfile is
 * absent. It routes console notifications to standard error and gives each test a temporary
 * directory.
 */
#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "zet/containers/AudioBuffer.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedNotificationType.h"
#include "support/TemporaryDirectory.h"
#include "support/WritesPastASizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

using namespace zet;

namespace
{
class SoundFileWriterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!SoundFileDecoder::IsAvailable())
            GTEST_SKIP() << "built without libsndfile: FLAC, Wave64 and CAF are not written";
    }

    File fileNamed(std::string const& name) const { return File((directory / name).c_str()); }

    // Notifications go to standard error for the fixture's life, where the overwrite test captures
    // one.
    ScopedNotificationType toStandardError{ConsoleLog::NotificationType::StandardError};
    zet::test::TemporaryDirectory directory;
};

/** Values that a depth holds exactly, steps of one least significant bit across the range,
    with values past full scale that must be clipped. */
float sourceValue(unsigned int frame, unsigned int channel, int bits)
{
    // Frame 0 holds -3.0 on channel 0 and 1.5 on the other channel, both past full scale, so
    // integer depths must clip them.
    if (frame == 0)
        return channel == 0 ? -3.0f : 1.5f;
    // Steps is 2^(bits - 1) for integer depths and 2^23 for 32 bits, which float's 24-bit
    // significand still holds exactly. At 16 bits, frame 1 of channel 0 gives 7919 mod 65536 -
    // 32768 = -24849, stored as -24849/32768.
    int const steps = bits == 32 ? 1 << 23 : 1 << (bits - 1);
    long long const step = (static_cast<long long>(frame) * 7919 + channel * 104729) % (2LL * steps) - steps;
    return static_cast<float>(step) / static_cast<float>(steps);
}

/** What a file of that depth holds for the value: clipped below full scale. */
float storedValue(float value, int bits, bool isFloatingPoint)
{
    if (isFloatingPoint)
        return value;
    // At 16 bits the largest value is 1 - 2^-15 = 32767/32768, the top positive code. So 1.5 is
    // stored as 32767/32768 and -3.0 as -1.0. Float files keep both values unchanged.
    double const largest = 1.0 - std::ldexp(1.0, 1 - bits);
    return static_cast<float>(std::clamp(static_cast<double>(value), -1.0, largest));
}

TEST_F(SoundFileWriterTest, WritesEverySampleFormatItsContainerHolds)
{
    struct Case
    {
        char const* name;
        int bits;
        bool isFloatingPoint;
        char const* formatName;
    };
    constexpr unsigned int numChannels = 2;
    constexpr unsigned int numFrames = 20000; // several of the encoder's blocks and of our writes
    for (auto const& c : std::vector<Case>{
             {"8.flac", 8, false, "FLAC File"},
             {"16.FLAC", 16, false, "FLAC File"},
             {"24.flac", 24, false, "FLAC File"},
             {"8.w64", 8, false, "W64 File"},
             {"16.w64", 16, false, "W64 File"},
             {"32.w64", 32, false, "W64 File"},
             {"float.w64", 32, true, "W64 File"},
             {"8.caf", 8, false, "CAF File"},
             {"24.caf", 24, false, "CAF File"},
             {"32.caf", 32, false, "CAF File"},
             {"float.caf", 32, true, "CAF File"},
         })
    {
        SCOPED_TRACE(c.name);
        File const file = fileNamed(c.name);
        AudioBuffer source(numChannels, numFrames);
        for (unsigned int channel = 0; channel < numChannels; ++channel)
            for (unsigned int frame = 0; frame < numFrames; ++frame)
                source.GetWritePointer(channel)[frame] = sourceValue(frame, channel, c.bits);
        {
            // The enclosing braces end the writer's life before the file is read back.
            auto writer = AudioFileWriter::CreateWriterFor(file, 96000, numChannels, c.bits, false, c.isFloatingPoint);
            ASSERT_NE(writer, nullptr);
            EXPECT_EQ(writer->GetFormatName(), c.formatName);
            // The two writes are split at frame 12345, so the second one continues from where the
            // first stopped.
            ASSERT_TRUE(writer->WriteSamples(source, 0, 12345, false));
            ASSERT_TRUE(writer->WriteSamples(source, 12345, numFrames - 12345, false));
            EXPECT_EQ(writer->GetLengthInSamples(), numFrames);
        }

        auto const reader = AudioFileReader::CreateReaderFor(file);
        EXPECT_EQ(reader->GetFormatName(), c.formatName);
        EXPECT_EQ(reader->GetSampleRate(), 96000.0);
        EXPECT_EQ(reader->GetNumChannels(), numChannels);
        EXPECT_EQ(reader->GetBitsPerSample(), c.bits);
        EXPECT_EQ(reader->IsFloatingPoint(), c.isFloatingPoint);
        ASSERT_EQ(reader->GetLengthInSamples(), numFrames);
        AudioBuffer back(numChannels, numFrames);
        ASSERT_TRUE(reader->ReadSamples(back, 0, numFrames, 0));
        for (unsigned int channel = 0; channel < numChannels; ++channel)
            for (unsigned int frame = 0; frame < numFrames; ++frame)
                ASSERT_EQ(back.GetReadPointer(channel)[frame],
                          storedValue(source.GetReadPointer(channel)[frame], c.bits, c.isFloatingPoint))
                    << "channel " << channel << " frame " << frame;
    }
}

TEST_F(SoundFileWriterTest, FailedWritesAreRefusedFromThenOn)
{
    // Wave64 and CAF samples reach the file with each write.
    for (auto const& [name, headerBytes] : {std::pair{"limited.w64", 104}, std::pair{"limited.caf", 4096}})
    {
        SCOPED_TRACE(name);
        auto const writes = zet::test::WritePastASizeLimit(directory / name, headerBytes);
        // The first write fits, the write past the limit fails, and a later write is refused as
        // well.
        EXPECT_TRUE(writes.first);
        EXPECT_FALSE(writes.second);
        EXPECT_FALSE(writes.third);
    }

    // The FLAC encoder holds back a block of frames: the failure shows once it writes one.
    auto writer = AudioFileWriter::CreateWriterFor(fileNamed("limited.flac"), 48000, 1, 24, false);
    AudioBuffer noise(1, 65536);
    for (unsigned int frame = 0; frame < 65536; ++frame)
        noise.GetWritePointer(0)[frame] = sourceValue(frame, 0, 24);
    // The limit of 20000 bytes applies only from here, after the writer exists, until the end of
    // the test.
    zet::test::ScopedFileSizeLimit const limit(20000);
    // 65536 frames of 24-bit noise are enough for the encoder to emit blocks past the limit, so
    // this write fails.
    EXPECT_FALSE(writer->WriteSamples(noise, 0, 65536, false));
    // Even a single frame is refused once a write has failed.
    EXPECT_FALSE(writer->WriteSamples(noise, 0, 1, false));
    EXPECT_LE(writer->GetLengthInSamples(), 20000);
}

TEST_F(SoundFileWriterTest, AnExistingFileIsKeptWithoutOverwrite)
{
    File const existing = fileNamed("taken.flac");
    {
        // Creating and destroying a writer leaves the file on disk with a size to compare against.
        auto first = AudioFileWriter::CreateWriterFor(existing, 48000, 1, 16, false);
        ASSERT_NE(first, nullptr);
    }
    auto const size = std::filesystem::file_size(existing.GetFullPathName().ToStdString());
    testing::internal::CaptureStderr();
    // A second writer on the same path throws and reports "File already exists" on standard error.
    // The unchanged size shows the file was not touched.
    EXPECT_THROW(AudioFileWriter::CreateWriterFor(existing, 48000, 1, 16, false), Exception);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("File already exists"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(existing.GetFullPathName().ToStdString()), size);
}
} // namespace
