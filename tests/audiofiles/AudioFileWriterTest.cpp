#include "audiofiles/AudioFileWriter.h"
#include "audiofiles/SoundFileDecoder.h"
#include "containers/AudioBuffer.h"
#include "support/FileContents.h"
#include "support/TemporaryDirectory.h"
#include "utils/ConsoleLog.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>

using namespace zet;

namespace
{
/** Records what the framework hands to a format writer. */
class RecordingWriter : public AudioFileWriter
{
public:
    RecordingWriter(File const& file, unsigned int numChannels, bool floatingPoint) : AudioFileWriter(file)
    {
        metadata.numChannels = static_cast<int>(numChannels);
        metadata.isFloatingPoint = floatingPoint;
    }

    String GetDefaultFileExtensionForThisFormat() const override { return String(".rec"); }

    std::vector<unsigned long long> blockLengths;
    std::vector<std::vector<int>> values; // per channel
    bool failFromNow = false;

protected:
    bool writeSamples(int const** samples, unsigned long long numSamples) override
    {
        EXPECT_EQ(samples[metadata.numChannels], nullptr);
        blockLengths.push_back(numSamples);
        values.resize(static_cast<std::size_t>(metadata.numChannels));
        for (int channel = 0; channel < metadata.numChannels; ++channel)
            values[channel].insert(values[channel].end(), samples[channel], samples[channel] + numSamples);
        return !failFromNow;
    }
    void writeHeader() override {}
};

class AudioFileWriterTest : public testing::Test
{
protected:
    void SetUp() override { ConsoleLog::SetNotificationType(ConsoleLog::NotificationType::StandardError); }

    File fileNamed(std::string const& name) const { return File((directory / name).c_str()); }

    /** The message printed by the exception that the call raises. */
    template <typename Call>
    std::string raisedMessage(Call&& call)
    {
        testing::internal::CaptureStderr();
        EXPECT_THROW(call(), Exception);
        return testing::internal::GetCapturedStderr();
    }

    zet::test::TemporaryDirectory directory;
};

TEST_F(AudioFileWriterTest, WriterIsChosenByExtensionAndChecksRateAndDepth)
{
    struct Case
    {
        char const* name;
        double rate;
        int bits;
        std::string message; // empty: a writer of this format is made
        char const* format = "";
        bool isFloatingPoint = false;
    };
    std::string const dir = directory.Path();
    std::vector<Case> cases = {
        {"x.mp3", 48000, 16, "MP3 encoding is not supported. Cannot write file \"" + dir + "/x.mp3\""},
        {"x.ogg", 48000, 16, "Ogg Vorbis encoding is not supported. Cannot write file \"" + dir + "/x.ogg\""},
        {"x.OGA", 48000, 32, "Ogg Vorbis encoding is not supported. Cannot write file \"" + dir + "/x.OGA\""},
        {"x.opus", 48000, 32, "Opus encoding is not supported. Cannot write file \"" + dir + "/x.opus\""},
        {"x.m4a", 48000, 16, "Cannot determine file type \"" + dir + "/x.m4a\""},
        {"x.wav", 48000, 12, "Invalid bits depth : 12"},
        {"x.wav", 8000, 12, "Invalid bits depth : 12"},
        {"x.wav", 8000, 16, "Invalid samplerate : 8000"},
        {"x.wav", 16000, 24, "Invalid samplerate : 16000"},
        {"x.wav", 44100.5, 24, "Invalid samplerate : 44100.5"},
        {"x.aiff", 8000, 16, "Invalid samplerate : 8000"},
        {"x.aif", 48000, 12, "Invalid bits depth : 12"},
        {"OUT.WAV", 44100, 16, "", "WAV File"},
        {"a.bwf", 4410, 8, "", "WAV File"},
        {"b.amb", 8820, 32, "", "WAV File"},
        {"c.uhj", 384000, 24, "", "WAV File"},
        {"d.bw64", 352800, 16, "", "WAV File"},
        {"OUT.AIFF", 44100, 16, "", "AIFF File"},
        {"e.aif", 4410, 8, "", "AIFF File"},
        {"f.Aif", 384000, 32, "", "AIFF File"},
    };
    if (SoundFileDecoder::IsAvailable())
        cases.insert(cases.end(), {
            {"g.flac", 4410, 8, "", "FLAC File"},
            {"h.FLAC", 384000, 24, "", "FLAC File"},
            {"x.flac", 48000, 32, "Invalid bits depth : 32"}, // FLAC holds up to 24-bit integers
            {"x.flac", 48000, 32, "Invalid bits depth : 32", "", true},
            {"x.flac", 48000, 12, "Invalid bits depth : 12"},
            {"x.flac", 16000, 16, "Invalid samplerate : 16000"},
            {"i.w64", 352800, 32, "", "W64 File", true},
            {"x.w64", 8000, 16, "Invalid samplerate : 8000"},
            {"j.caf", 8820, 16, "", "CAF File"},
            {"x.caf", 48000, 20, "Invalid bits depth : 20"},
        });
    else
        cases.push_back({"x.flac", 48000, 16, "Cannot determine file type \"" + dir + "/x.flac\""});
    for (auto const& c : cases)
    {
        if (c.message.empty())
        {
            auto writer =
                AudioFileWriter::CreateWriterFor(fileNamed(c.name), c.rate, 2, c.bits, false, c.isFloatingPoint);
            ASSERT_NE(writer, nullptr) << c.name;
            EXPECT_EQ(writer->GetFormatName(), c.format) << c.name;
            continue;
        }
        auto const printed = raisedMessage([&] {
            AudioFileWriter::CreateWriterFor(fileNamed(c.name), c.rate, 2, c.bits, false, c.isFloatingPoint);
        });
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_FALSE(std::filesystem::exists(directory / c.name)) << c.name;
    }
    EXPECT_EQ(AudioFileWriter::CreateWriterFor(File(), 44100, 1, 16, false), nullptr);
}

TEST_F(AudioFileWriterTest, ExistingOutputIsRefusedWithoutOverwrite)
{
    File const existing = fileNamed("taken.wav");
    zet::test::WriteAllBytes(existing.GetFullPathName().ToStdString(), {1, 2, 3});
    auto const printed =
        raisedMessage([&] { AudioFileWriter::CreateWriterFor(existing, 48000, 1, 16, false); });
    EXPECT_NE(printed.find("File already exists \"" + existing.GetFullPathName().ToStdString() + "\""),
              std::string::npos);
    EXPECT_EQ(zet::test::ReadAllBytes(existing.GetFullPathName().ToStdString()).size(), 3u);
}

TEST_F(AudioFileWriterTest, FloatsBecomeClippedRoundedIntegers)
{
    RecordingWriter writer(fileNamed("values.rec"), 1, false);
    std::vector<float> const samples = {1.0f, 1.5f, -1.0f, -3.0f, 0.5f, 0.0f, -0.5f, 0.99999994f, 1.0f / 65536.0f};
    AudioBuffer buffer(1, samples.size());
    std::copy(samples.begin(), samples.end(), buffer.GetWritePointer(0));
    ASSERT_TRUE(writer.WriteSamples(buffer, 0, samples.size(), true));
    EXPECT_EQ(writer.values[0], (std::vector<int>{INT_MAX, INT_MAX, INT_MIN, INT_MIN, 1073741824, 0, -1073741824,
                                                  2147483520, 32768}));
}

TEST_F(AudioFileWriterTest, FloatOutputPassesBitsUnchangedInOneCall)
{
    RecordingWriter writer(fileNamed("float.rec"), 2, true);
    AudioBuffer buffer(2, 20000);
    buffer.GetWritePointer(1)[19999] = 3.5f;
    ASSERT_TRUE(writer.WriteSamples(buffer, 10000, 10000, false));
    EXPECT_EQ(writer.blockLengths, (std::vector<unsigned long long>{10000}));
    float last;
    std::memcpy(&last, &writer.values[1].back(), sizeof(last));
    EXPECT_EQ(last, 3.5f);
}

TEST_F(AudioFileWriterTest, IntegerOutputGoesInBlocksOf8192Frames)
{
    struct Case
    {
        unsigned long long frames;
        std::vector<unsigned long long> blocks;
    };
    for (auto const& c : {Case{20000, {8192, 8192, 3616}}, Case{8192, {8192}}, Case{8193, {8192, 1}}, Case{0, {}}})
    {
        RecordingWriter writer(fileNamed("blocks.rec"), 2, false);
        AudioBuffer buffer(2, c.frames + 1);
        for (unsigned long long i = 0; i <= c.frames; ++i)
            buffer.GetWritePointer(1)[i] = static_cast<float>(i) / 65536.0f;
        ASSERT_TRUE(writer.WriteSamples(buffer, 1, c.frames, false));
        EXPECT_EQ(writer.blockLengths, c.blocks) << c.frames;
        if (c.frames > 0)
        {
            EXPECT_EQ(writer.values[1].back(), static_cast<int>(c.frames) * 32768) << c.frames;
        }
    }
}

TEST_F(AudioFileWriterTest, AFailedBlockFailsTheCallAndRaisesOnlyWhenAsked)
{
    RecordingWriter writer(fileNamed("failing.rec"), 1, false);
    writer.failFromNow = true;
    AudioBuffer buffer(1, 10000);
    EXPECT_FALSE(writer.WriteSamples(buffer, 0, 10000, false));
    EXPECT_EQ(writer.blockLengths.size(), 2u); // the later block is still offered
    auto const printed = raisedMessage([&] { writer.WriteSamples(buffer, 0, 10, true); });
    EXPECT_NE(printed.find("Error writing file \"" + directory.Path() + "/failing.rec\""),
              std::string::npos)
        << printed;
}
} // namespace
