#include "audiofiles/WavFileReader.h"
#include "audiofiles/WavFormat.h"
#include "containers/AudioBuffer.h"
#include "support/ByteBuilder.h"
#include "support/FileContents.h"
#include "support/TemporaryDirectory.h"
#include "utils/ConsoleLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zet;
using zet::test::ByteBuilder;

namespace
{
ByteBuilder formatChunk(unsigned short tag, unsigned short channels, unsigned int rate, unsigned short bits)
{
    unsigned int const blockAlign = channels * bits / 8u;
    ByteBuilder chunk;
    chunk.Text("fmt ").Le32(16).Le16(tag).Le16(channels).Le32(rate).Le32(rate * blockAlign).Le16(blockAlign).Le16(bits);
    return chunk;
}

ByteBuilder extensibleFormatChunk(unsigned short channels, unsigned int rate, unsigned short bits,
                                  WavSubFormat const& subFormat)
{
    unsigned int const blockAlign = channels * bits / 8u;
    ByteBuilder chunk;
    chunk.Text("fmt ").Le32(40).Le16(0xFFFE).Le16(channels).Le32(rate).Le32(rate * blockAlign);
    chunk.Le16(blockAlign).Le16(bits).Le16(22).Le16(bits).Le32(0);
    chunk.Raw(std::vector<unsigned char>(subFormat.begin(), subFormat.end()));
    return chunk;
}

/** A RIFF file of the given chunks, with a correct RIFF size. */
std::vector<unsigned char> riff(std::vector<ByteBuilder> const& chunks)
{
    ByteBuilder body;
    body.Text("WAVE");
    for (auto const& chunk : chunks)
        body.Raw(chunk.Bytes());
    ByteBuilder file;
    file.Text("RIFF").Le32(static_cast<std::uint32_t>(body.Size())).Raw(body.Bytes());
    return file.Bytes();
}

ByteBuilder dataChunk(std::vector<unsigned char> const& samples, std::uint32_t declaredSize)
{
    ByteBuilder chunk;
    chunk.Text("data").Le32(declaredSize).Raw(samples);
    return chunk;
}

ByteBuilder dataChunk(std::vector<unsigned char> const& samples)
{
    return dataChunk(samples, static_cast<std::uint32_t>(samples.size()));
}

class WavFileReaderTest : public testing::Test
{
protected:
    void SetUp() override { ConsoleLog::SetNotificationType(ConsoleLog::NotificationType::StandardError); }

    File write(std::vector<unsigned char> const& bytes, std::string const& name = "in.wav")
    {
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, bytes);
        return File(path.c_str());
    }

    /** All channels of the whole file as floats. */
    static std::vector<std::vector<float>> readAll(WavFileReader& reader, unsigned long long frames)
    {
        AudioBuffer buffer(reader.GetNumChannels(), frames);
        EXPECT_TRUE(reader.ReadSamples(buffer, 0, frames, 0));
        std::vector<std::vector<float>> channels;
        for (unsigned int c = 0; c < reader.GetNumChannels(); ++c)
            channels.emplace_back(buffer.GetWritePointer(c), buffer.GetWritePointer(c) + frames);
        return channels;
    }

    zet::test::TemporaryDirectory directory;
};

TEST_F(WavFileReaderTest, PlainStereo16Bit)
{
    ByteBuilder samples;
    samples.Le16(0x8000).Le16(0x7FFF).Le16(0x4000).Le16(0);
    WavFileReader reader(write(riff({formatChunk(1, 2, 44100, 16), dataChunk(samples.Bytes())})));
    EXPECT_EQ(reader.GetFormatName(), "WAV File");
    EXPECT_EQ(reader.GetSampleRate(), 44100);
    EXPECT_EQ(reader.GetNumChannels(), 2u);
    EXPECT_EQ(reader.GetBitsPerSample(), 16);
    EXPECT_EQ(reader.GetLengthInSamples(), 2);
    EXPECT_FALSE(reader.IsFloatingPoint());
    EXPECT_TRUE(reader.CanReadSamples());
    auto const channels = readAll(reader, 2);
    EXPECT_EQ(channels[0], (std::vector<float>{-1.0f, 0.5f}));
    EXPECT_EQ(channels[1], (std::vector<float>{32767.0f / 32768.0f, 0.0f}));
}

TEST_F(WavFileReaderTest, SampleEncodings)
{
    struct Case
    {
        char const* name;
        ByteBuilder format;
        std::vector<unsigned char> sample;
        float expected;
    };
    std::vector<Case> const cases = {
        {"8-bit zero", formatChunk(1, 1, 8000, 8), {0x00}, -1.0f},
        {"8-bit midpoint", formatChunk(1, 1, 8000, 8), {0x80}, 0.0f},
        {"24-bit", formatChunk(1, 1, 48000, 24), {0x00, 0x00, 0xC0}, -0.5f},
        {"32-bit integer", formatChunk(1, 1, 48000, 32), {0x00, 0x00, 0x00, 0x20}, 0.25f},
        {"32-bit float", formatChunk(3, 1, 48000, 32), {0x00, 0x00, 0xC0, 0x3F}, 1.5f},
        {"extensible float", extensibleFormatChunk(1, 48000, 32, IEEEFloatFormat), {0x00, 0x00, 0x80, 0xBF}, -1.0f},
        {"extensible pcm", extensibleFormatChunk(1, 48000, 16, pcmFormat), {0x00, 0x40}, 0.5f},
    };
    for (auto const& c : cases)
    {
        WavFileReader reader(write(riff({c.format, dataChunk(c.sample)})));
        EXPECT_EQ(readAll(reader, 1)[0][0], c.expected) << c.name;
    }
}

TEST_F(WavFileReaderTest, OddChunkBeforeDataIsSkippedWithItsPadByte)
{
    ByteBuilder list;
    list.Text("LIST").Le32(25).Zeros(25).Zeros(1);
    ByteBuilder samples;
    samples.Le16(0x4000);
    WavFileReader reader(write(riff({formatChunk(1, 1, 48000, 16), list, dataChunk(samples.Bytes())})));
    EXPECT_EQ(reader.GetLengthInSamples(), 1);
    EXPECT_EQ(readAll(reader, 1)[0][0], 0.5f);
}

TEST_F(WavFileReaderTest, AmbisonicSubFormatReadsAsIntegerPcm)
{
    ByteBuilder samples;
    samples.Le16(0x4000).Le16(0xC000).Le16(0).Le16(0x2000);
    WavFileReader reader(write(riff({extensibleFormatChunk(4, 48000, 16, ambisonicFormat), dataChunk(samples.Bytes())})));
    EXPECT_TRUE(reader.IsAmbisonic());
    EXPECT_FALSE(reader.IsFloatingPoint());
    auto const channels = readAll(reader, 1);
    EXPECT_EQ(channels[3][0], 0.25f);
}

TEST_F(WavFileReaderTest, OversizedBitsFieldIsDerivedFromTheByteRate)
{
    ByteBuilder format;
    format.Text("fmt ").Le32(16).Le16(1).Le16(2).Le32(48000).Le32(288000).Le16(6).Le16(96);
    WavFileReader reader(write(riff({format, dataChunk(std::vector<unsigned char>(12, 0))})));
    EXPECT_EQ(reader.GetBitsPerSample(), 24);
    EXPECT_EQ(reader.GetLengthInSamples(), 2);
}

TEST_F(WavFileReaderTest, OversizedBitsFieldWithExtremeByteRatesIsNotReadable)
{
    struct Case
    {
        std::uint32_t rate;
        std::uint32_t averageBytesPerSecond;
    };
    // A frame size whose bit count overflows 32 bits, and a division that overflows.
    for (auto const& c : {Case{1, 0x7FFFFFFF}, Case{0xFFFFFFFF, 0x80000000}})
    {
        ByteBuilder format;
        format.Text("fmt ").Le32(16).Le16(1).Le16(1).Le32(c.rate).Le32(c.averageBytesPerSecond).Le16(2).Le16(96);
        File const file = write(riff({format, dataChunk({0, 0})}));
        testing::internal::CaptureStderr();
        try
        {
            WavFileReader reader(file);
            EXPECT_FALSE(reader.CanReadSamples()) << c.rate;
        }
        catch (Exception const&)
        {
        }
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(WavFileReaderTest, ReadsPastTheEndGiveZeros)
{
    ByteBuilder samples;
    samples.Le16(0x4000).Le16(0x4000);
    WavFileReader reader(write(riff({formatChunk(1, 1, 48000, 16), dataChunk(samples.Bytes())})));
    AudioBuffer buffer(1, 4);
    std::fill(buffer.GetWritePointer(0), buffer.GetWritePointer(0) + 4, 9.0f);
    EXPECT_TRUE(reader.ReadSamples(buffer, 0, 4, 1));
    EXPECT_EQ(std::vector<float>(buffer.GetWritePointer(0), buffer.GetWritePointer(0) + 4),
              (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f}));
    std::fill(buffer.GetWritePointer(0), buffer.GetWritePointer(0) + 4, 9.0f);
    EXPECT_TRUE(reader.ReadSamples(buffer, 0, 4, 10));
    EXPECT_EQ(std::vector<float>(buffer.GetWritePointer(0), buffer.GetWritePointer(0) + 4), std::vector<float>(4, 0.0f));
}

TEST_F(WavFileReaderTest, LengthCountsOnlyTheFramesTheFileHolds)
{
    ByteBuilder samples;
    for (int i = 0; i < 10; ++i)
        samples.Le16(0x1000);
    auto bytes = riff({formatChunk(1, 1, 48000, 16), dataChunk(samples.Bytes(), 0xFFFFFFFF)});
    WavFileReader reader(write(bytes));
    EXPECT_EQ(reader.GetLengthInSamples(), 10);
}

TEST_F(WavFileReaderTest, BroadcastChannelAndXmlChunksAreKept)
{
    ByteBuilder bext;
    bext.Text("bext").Le32(602).Text("A description").Zeros(602 - 13);
    ByteBuilder chna;
    chna.Text("chna").Le32(44).Le16(1).Le16(1).Le16(1).Text("ATU_00000001").Text("AT_00010001_01").Text("AP_00010002").Zeros(1);
    ByteBuilder axml;
    axml.Text("axml").Le32(7).Text("<adm/>x").Zeros(1);
    ByteBuilder ixml;
    ixml.Text("iXML").Le32(10).Text("<BWFXML/>").Zeros(1);
    WavFileReader reader(write(riff({bext, formatChunk(1, 1, 48000, 16), chna, axml, ixml, dataChunk({0, 0})})));
    EXPECT_TRUE(reader.HasBWAVMetadata());
    EXPECT_EQ(reader.GetBWAVMetadata().GetValue("bwav description").SubString(0, 13), "A description");
    EXPECT_EQ(reader.GetBextBody().ToStdString(), std::string(bext.Bytes().begin() + 8, bext.Bytes().end()));
    EXPECT_EQ(reader.GetIXmlText().ToStdString(), std::string("<BWFXML/>\0", 10));
    ASSERT_EQ(reader.GetChna().UIDs.Size(), 1u);
    EXPECT_EQ(reader.GetChna().UIDs[0], "ATU_00000001");
    EXPECT_EQ(reader.GetAxmlText(), "<adm/>x");
    EXPECT_EQ(reader.GetLengthInSamples(), 1);
}

TEST_F(WavFileReaderTest, RF64TakesTheDataSizeFromDs64)
{
    unsigned long long const dataBytes = 5ULL << 30; // more than 32 bits can say
    ByteBuilder header;
    header.Text("RF64").Le32(0xFFFFFFFF).Text("WAVE");
    header.Text("ds64").Le32(28).Le64(dataBytes + 4 + 36 + 36 + 8).Le64(dataBytes).Le64(0).Le32(0);
    header.Raw(formatChunk(1, 2, 48000, 16).Bytes());
    header.Text("data").Le32(0xFFFFFFFF);
    File const file = write(header.Bytes(), "big.wav");
    // Sparse: the frames take no room on disk.
    ASSERT_EQ(truncate(file.GetFullPathName().GetCharPointer().GetAddress(),
                       static_cast<off_t>(header.Size() + dataBytes)),
              0);
    WavFileReader reader(file);
    EXPECT_TRUE(reader.IsRF64());
    EXPECT_EQ(reader.GetLengthInSamples(), static_cast<long long>(dataBytes / 4));
}

TEST_F(WavFileReaderTest, UnreadableEncodingsKeepTheirHeaderButNoFrames)
{
    WavSubFormat unknownSubFormat{};
    unknownSubFormat[0] = 0x55;
    for (auto const& format : {formatChunk(2, 1, 48000, 4), extensibleFormatChunk(1, 48000, 16, unknownSubFormat),
                               formatChunk(1, 1, 48000, 12)})
    {
        WavFileReader reader(write(riff({format, dataChunk(std::vector<unsigned char>(8, 0x11))})));
        EXPECT_FALSE(reader.CanReadSamples());
        EXPECT_EQ(reader.GetNumChannels(), 1u);
    }
}

TEST_F(WavFileReaderTest, InvalidHeadersAreRefused)
{
    ByteBuilder negativeChannels;
    negativeChannels.Text("fmt ").Le32(16).Le16(1).Le16(0x8002).Le32(48000).Le32(0).Le16(4).Le16(16);
    ByteBuilder bw64;
    bw64.Text("BW64").Le32(0).Text("WAVE").Raw(formatChunk(1, 1, 48000, 16).Bytes());
    ByteBuilder rf64WithoutDs64;
    rf64WithoutDs64.Text("RF64").Le32(0).Text("WAVE").Raw(formatChunk(1, 1, 48000, 16).Bytes());
    std::vector<std::vector<unsigned char>> const files = {
        riff({negativeChannels, dataChunk({0, 0})}),
        riff({formatChunk(1, 1, 0, 16), dataChunk({0, 0})}),
        riff({dataChunk({0, 0})}),
        bw64.Bytes(),
        rf64WithoutDs64.Bytes(),
        {'R', 'I', 'F', 'F'},
    };
    for (std::size_t i = 0; i < files.size(); ++i)
    {
        File const file = write(files[i]);
        testing::internal::CaptureStderr();
        EXPECT_THROW(WavFileReader reader(file), Exception) << "file " << i;
        std::string const printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("file \"" + file.GetFullPathName().ToStdString() + "\" is not a valid WAV file"),
                  std::string::npos)
            << printed;
    }
}

TEST_F(WavFileReaderTest, HugeChunkSizesEndTheWalkQuickly)
{
    ByteBuilder junk;
    junk.Text("abcd").Le32(0xFFFFFFF0);
    ByteBuilder axml;
    axml.Text("axml").Le32(0x7FFFFFF0);
    for (auto const& last : {junk, axml})
    {
        WavFileReader reader(write(riff({formatChunk(1, 1, 48000, 16), dataChunk({1, 2}), last})));
        EXPECT_EQ(reader.GetLengthInSamples(), 1);
        EXPECT_EQ(reader.GetAxmlText(), "");
    }
}

TEST_F(WavFileReaderTest, MetadataChunksLongerThanTheFileKeepWhatItHolds)
{
    ByteBuilder ixml;
    ixml.Text("iXML").Le32(0xFFFFFFF0).Text("<BWFXML>");
    ByteBuilder bext;
    bext.Text("bext").Le32(0xFFFFFFF0).Text("Cut short");
    for (auto const& [last, kept] : {std::pair{ixml, &WavFileReader::GetIXmlText},
                                     std::pair{bext, &WavFileReader::GetBextBody}})
    {
        WavFileReader reader(write(riff({formatChunk(1, 1, 48000, 16), dataChunk({1, 2}), last})));
        EXPECT_EQ(reader.GetLengthInSamples(), 1);
        EXPECT_EQ((reader.*kept)().ToStdString(),
                  std::string(last.Bytes().begin() + 8, last.Bytes().end()));
    }
}
} // namespace
