/*
 * Tests the audio-file front end against small WAV files and byte sequences written into a
 * temporary directory for each test. Each test writes its input through the fixture's write
 * helper. It then either asks AudioFilesManager about type, support and metadata, or opens an
 * AudioFileReader and reads samples into an AudioBuffer. Expected samples come from countingSample
 * and are compared with what is decoded from CountingWav files. Throwing failures are checked by
 * capturing standard error, which SetUp selects as ConsoleLog's output.
 */
#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/AudioFilesManager.h"
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "zet/containers/AudioBuffer.h"
#include "support/WavBuilder.h"
#include "support/FileContents.h"
#include "support/TemporaryDirectory.h"
#include "zet/utils/ConsoleLog.h"

#include <gtest/gtest.h>

using namespace zet;

namespace
{
// Expected float value of one sample: frame + 100 * channel, cut to a signed 16-bit value and
// scaled by 1/32768. The int16 cast wraps, so frame 65535 on channel 0 gives -1, that is -1/32768,
// while frame 2 on channel 1 gives 102/32768.
float countingSample(unsigned int frame, unsigned int channel)
{
    return static_cast<float>(static_cast<std::int16_t>(frame + 100 * channel)) / 32768.0f;
}

class AudioFilesManagerTest : public testing::Test
{
protected:
    // Error messages must reach standard error so that the tests using CaptureStderr can see them.
    void SetUp() override { ConsoleLog::SetNotificationType(ConsoleLog::NotificationType::StandardError); }

    // Writes the bytes under name inside the per-test directory and returns a File for that same
    // path.
    File write(std::string const& name, std::vector<unsigned char> const& bytes)
    {
        zet::test::WriteAllBytes(directory / name, bytes);
        return File((directory / name).c_str());
    }

    zet::test::TemporaryDirectory directory;
};

TEST_F(AudioFilesManagerTest, DetectionByContentThenExtension)
{
    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
        char const* type;
    };
    // Magic bytes win over the extension, so riff.aiff is a WAV file and form.wav an AIFF file.
    // When the content carries no known magic, as with empty or two-byte files, the extension
    // decides in any letter case. An empty .flac file and unknown bytes without an extension both
    // stay unknown.
    std::vector<Case> const cases = {
        {"riff.aiff", {'R', 'I', 'F', 'F', 0, 0}, "WAV File"},
        {"rf64.bin", {'R', 'F', '6', '4'}, "WAV File"},
        {"bw64.bin", {'B', 'W', '6', '4'}, "WAV File"},
        {"form.wav", {'F', 'O', 'R', 'M'}, "AIFF File"},
        {"empty.mp3", {}, "MP3 File"},
        {"empty.AIF", {}, "AIFF File"},
        {"short.Bwf", {'R', 'I'}, "WAV File"},
        {"empty.flac", {}, "unknown"},
        {"noextension", {'x', 'y', 'z', 'w'}, "unknown"},
    };
    for (auto const& c : cases)
        EXPECT_EQ(AudioFilesManager::TryToDetermineFileType(write(c.name, c.bytes)), c.type) << c.name;
}

TEST_F(AudioFilesManagerTest, SupportedFormatsAndQuestionsAboutMissingFiles)
{
    // The lossless formats of libsndfile are listed when they are split.
    EXPECT_EQ(AudioFilesManager::GetListOfSupportedAudioFormat(" | "),
              SoundFileDecoder::IsAvailable() ? "WAV File | AIFF File | MP3 File | FLAC File | W64 File | CAF File"
                                              : "WAV File | AIFF File | MP3 File");
    // For a path that does not exist, both questions return false and the metadata keeps its
    // default unknown, zero-channel description.
    File const missing((directory / "missing.wav").c_str());
    EXPECT_FALSE(AudioFilesManager::CanHandleThisFile(missing));
    EXPECT_FALSE(AudioFilesManager::ReallyCanHandleThisFile(missing));
    auto const description = AudioFilesManager::GetMetadata(missing);
    EXPECT_EQ(description.formatName, "unknown");
    EXPECT_EQ(description.numChannels, 0);
    // An empty File gives a null reader, while a named missing file throws in
    // ReaderCreationFailuresSayWhy.
    EXPECT_EQ(AudioFileReader::CreateReaderFor(File()), nullptr);
}

TEST_F(AudioFilesManagerTest, QuestionsAboutARealFile)
{
    // Three channels and ten frames; 44100 and 16 bits are what the generated header is expected
    // to report.
    File const file = write("counting.wav", zet::test::CountingWav(3, 10));
    EXPECT_TRUE(AudioFilesManager::CanHandleThisFile(file));
    EXPECT_TRUE(AudioFilesManager::ReallyCanHandleThisFile(file));
    EXPECT_EQ(AudioFilesManager::GetSamplerate(file), 44100.0);
    EXPECT_EQ(AudioFilesManager::GetNumChannels(file), 3);
    EXPECT_EQ(AudioFilesManager::GetBitsPerSample(file), 16);
    EXPECT_EQ(AudioFilesManager::GetLengthInSamples(file), 10);
}

TEST_F(AudioFilesManagerTest, ReaderCreationFailuresSayWhy)
{
    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
        bool create;
        char const* message;
    };
    // Each message must follow the full path directly in the printed text, so the search looks for
    // path + message. The .wav name gets a WAV-specific message, while the .flac name gets the
    // generic one.
    std::vector<Case> const cases = {
        {"missing.wav", {}, false, "\" does not exist."},
        {"text.flac", {'h', 'e', 'l', 'l', 'o'}, true, "\" is not a valid audio file."},
        {"text.wav", {'h', 'e', 'l', 'l', 'o'}, true, "\" is not a valid WAV file"},
    };
    for (auto const& c : cases)
    {
        // missing.wav is never written, so its File names nothing on disk.
        File const file = c.create ? write(c.name, c.bytes) : File((directory / c.name).c_str());
        testing::internal::CaptureStderr();
        EXPECT_THROW(AudioFileReader::CreateReaderFor(file), Exception) << c.name;
        std::string const printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find(file.GetFullPathName().ToStdString() + c.message), std::string::npos) << printed;
        EXPECT_FALSE(AudioFilesManager::ReallyCanHandleThisFile(file)) << c.name;
    }
}

TEST_F(AudioFilesManagerTest, UnreadableEncodingIsNotReallyHandled)
{
    auto bytes = zet::test::CountingWav(1, 4);
    bytes[20] = 2; // ADPCM format tag
    File const file = write("adpcm.wav", bytes);
    // The container still passes CanHandleThisFile, but ReallyCanHandleThisFile rejects the file
    // for its encoding.
    EXPECT_TRUE(AudioFilesManager::CanHandleThisFile(file));
    EXPECT_FALSE(AudioFilesManager::ReallyCanHandleThisFile(file));
}

TEST_F(AudioFilesManagerTest, ReadSamplesChecksRanges)
{
    // The four-argument form is (buffer, start in buffer, count, start in file). The six-argument
    // form is (buffer, buffer channel, start in buffer, count, file channel, start in file).
    auto reader = AudioFileReader::CreateReaderFor(write("counting.wav", zet::test::CountingWav(2, 10)));
    AudioBuffer buffer(2, 8);
    EXPECT_TRUE(reader->ReadSamples(buffer, 100, 0, 999)); // nothing asked, nothing checked
    // Rejected because 4 + 5 samples overrun the 8-sample buffer.
    EXPECT_FALSE(reader->ReadSamples(buffer, 4, 5, 0));
    AudioBuffer oneChannel(1, 8);
    // Rejected because a read of all channels needs as many buffer channels as the file's two.
    EXPECT_FALSE(reader->ReadSamples(oneChannel, 0, 8, 0));
    // Buffer channel 2 does not exist in a two-channel buffer.
    EXPECT_FALSE(reader->ReadSamples(buffer, 2, 0, 8, 0, 0));
    // File channel 2 does not exist in a two-channel file.
    EXPECT_FALSE(reader->ReadSamples(buffer, 0, 0, 8, 2, 0));
    // A start of 1 plus 8 samples overruns the buffer.
    EXPECT_FALSE(reader->ReadSamples(buffer, 0, 1, 8, 0, 0));

    // File frames 2 to 6 land at buffer positions 3 to 7 on both channels.
    ASSERT_TRUE(reader->ReadSamples(buffer, 3, 5, 2));
    for (unsigned int channel = 0; channel < 2; ++channel)
        for (unsigned int i = 0; i < 5; ++i)
            EXPECT_EQ(buffer.GetReadPointer(channel)[3 + i], countingSample(2 + i, channel));
}

TEST_F(AudioFilesManagerTest, OneChannelReadsGoThroughBlocks)
{
    struct Case
    {
        unsigned short channels;
        unsigned int frames;
    };
    // 100000 frames take two blocks below 33 channels and thirteen from 33 channels on.
    for (auto const& c : {Case{2, 100000}, Case{40, 100000}, Case{1, 65536}})
    {
        // The file's last channel goes into buffer channel 1 from position 1. The buffer therefore
        // holds frames + 1 samples, and position 0 must stay 0.
        auto reader = AudioFileReader::CreateReaderFor(write("big.wav", zet::test::CountingWav(c.channels, c.frames)));
        unsigned int const channel = c.channels - 1;
        AudioBuffer buffer(2, c.frames + 1);
        ASSERT_TRUE(reader->ReadSamples(buffer, 1, 1, c.frames, channel, 0));
        EXPECT_EQ(buffer.GetReadPointer(1)[0], 0.0f);
        // The checked frames lie on both sides of 8192, at 65535 and at the last frame, where a
        // misplaced block edge would show.
        for (unsigned int frame : {0u, 8191u, 8192u, 65535u, c.frames - 1})
            EXPECT_EQ(buffer.GetReadPointer(1)[1 + frame], countingSample(frame, channel))
                << c.channels << " channels, frame " << frame;
    }
}

TEST_F(AudioFilesManagerTest, LoadFromAudioFile)
{
    File const file = write("counting.wav", zet::test::CountingWav(2, 6));
    // The 1x1 buffer must take the file's shape of 2 channels and 6 samples.
    AudioBuffer whole(1, 1);
    ASSERT_TRUE(whole.LoadFromAudioFile(file));
    EXPECT_EQ(whole.GetNumChannels(), 2u);
    EXPECT_EQ(whole.GetNumSamples(), 6u);
    EXPECT_EQ(whole.GetReadPointer(1)[5], countingSample(5, 1));

    // With a channel index, only that file channel is loaded, and the buffer becomes one channel
    // whatever its earlier 3x3 shape.
    AudioBuffer one(3, 3);
    ASSERT_TRUE(one.LoadFromAudioFile(file, 1));
    EXPECT_EQ(one.GetNumChannels(), 1u);
    EXPECT_EQ(one.GetReadPointer(0)[4], countingSample(4, 1));

    testing::internal::CaptureStderr();
    // Index 3 on a two-channel file throws and prints the index with the quoted path.
    EXPECT_THROW(one.LoadFromAudioFile(file, 3), Exception);
    std::string const printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("Invalid channel index 3 for file \"" + file.GetFullPathName().ToStdString() + "\""),
              std::string::npos)
        << printed;
    // An empty File makes the load return false instead of throwing.
    EXPECT_FALSE(whole.LoadFromAudioFile(File()));
}
} // namespace
