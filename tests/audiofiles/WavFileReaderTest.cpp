/*
 * Exercises WavFileReader against WAV, RF64, BW64 and RIFX files that are built byte by byte,
 * written to a temporary directory and then opened from disk. Each test assembles chunks with the
 * ByteBuilder helpers and constructs a reader on the written file. It then checks header values,
 * the frame length and the decoded float samples, or it checks that the file is refused. Samples
 * are compared for exact equality, which holds because every expected value is an integer divided
 * by a power of two. Log notifications go to standard error, so tests that expect a refusal
 * capture it either to check the message or to keep it quiet.
 */
#include "zet/audiofiles/formats/WavFileReader.h"
#include "zet/audiofiles/formats/WavFormat.h"
#include "zet/containers/AudioBuffer.h"
#include "support/ByteBuilder.h"
#include "support/FileContents.h"
#include "support/MiscountedFile.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"
#include "zet/utils/ConsoleLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zet;
using zet::test::ByteBuilder;
using zet::test::DataChunk;
using zet::test::ExtensibleFormatChunk;
using zet::test::FormatChunk;
using zet::test::Riff;

namespace
{
// Gives each test a temporary directory to write into. Because write has a default file name,
// loops that call it repeatedly replace the same file, and each loop body's reader is destroyed
// before the next write.
class WavFileReaderTest : public testing::Test
{
protected:
    // Routes log notifications to standard error, which is what the CaptureStderr calls in the
    // refusal tests read back.
    void SetUp() override { ConsoleLog::SetNotificationType(ConsoleLog::NotificationType::StandardError); }

    // Writes the bytes under the test's temporary directory and returns a File for that path. A
    // second call with the same name overwrites the first file.
    File write(std::vector<unsigned char> const& bytes, std::string const& name = "in.wav")
    {
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, bytes);
        return File(path.c_str());
    }

    /** All channels of the whole file as floats. */
    static std::vector<std::vector<float>> readAll(WavFileReader& reader, unsigned long long frames)
    {
        // The buffer holds exactly the requested frames per channel. A failed read is recorded as
        // a test failure, but the channels are still copied out and returned.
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
    // Two interleaved frames: left holds -32768 and 16384, right holds 32767 and 0. Each value is
    // divided by 32768, so 0x8000 gives -1.0 and 0x4000 gives 0.5. The 8 data bytes at 4 bytes per
    // frame give a length of 2.
    samples.Le16(0x8000).Le16(0x7FFF).Le16(0x4000).Le16(0);
    WavFileReader reader(write(Riff({FormatChunk(1, 2, 44100, 16), DataChunk(samples.Bytes())})));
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
    // Each case is one mono frame. Unsigned 8-bit samples are offset by 128, so 0x00 gives
    // -128/128 = -1.0. The 24-bit bytes read little-endian as 0xC00000, which is -4194304, and
    // dividing by 2^23 gives -0.5. For 32 bits, 0x20000000 over 2^31 gives 0.25. The float formats
    // carry their value directly.
    std::vector<Case> const cases = {
        {"8-bit zero", FormatChunk(1, 1, 8000, 8), {0x00}, -1.0f},
        {"8-bit midpoint", FormatChunk(1, 1, 8000, 8), {0x80}, 0.0f},
        {"24-bit", FormatChunk(1, 1, 48000, 24), {0x00, 0x00, 0xC0}, -0.5f},
        {"32-bit integer", FormatChunk(1, 1, 48000, 32), {0x00, 0x00, 0x00, 0x20}, 0.25f},
        {"32-bit float", FormatChunk(3, 1, 48000, 32), {0x00, 0x00, 0xC0, 0x3F}, 1.5f},
        {"extensible float", ExtensibleFormatChunk(1, 48000, 32, IEEEFloatFormat), {0x00, 0x00, 0x80, 0xBF}, -1.0f},
        {"extensible pcm", ExtensibleFormatChunk(1, 48000, 16, pcmFormat), {0x00, 0x40}, 0.5f},
        // 64-bit floats read as floats round to the nearest; splits carry their bytes.
        {"64-bit float", FormatChunk(3, 1, 48000, 64), {0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xB9, 0xBF}, -0.1f},
        {"extensible 64-bit float", ExtensibleFormatChunk(1, 48000, 64, IEEEFloatFormat), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 1.5f},
        // G.711 codes read as the 16-bit values they stand for.
        {"A-law", FormatChunk(WavFormatTag::aLaw, 1, 8000, 8), {0xD5}, 8 / 32768.0f},
        {"mu-law", FormatChunk(WavFormatTag::muLaw, 1, 8000, 8), {0x80}, 32124 / 32768.0f},
        {"extensible A-law", ExtensibleFormatChunk(1, 8000, 8, aLawFormat), {0x2A}, -32256 / 32768.0f},
        {"extensible mu-law", ExtensibleFormatChunk(1, 8000, 8, muLawFormat), {0x00}, -32124 / 32768.0f},
    };
    for (auto const& c : cases)
    {
        WavFileReader reader(write(Riff({c.format, DataChunk(c.sample)})));
        // The case name is streamed into the failure message, so a mismatch says which encoding
        // failed.
        EXPECT_EQ(readAll(reader, 1)[0][0], c.expected) << c.name;
    }
}

TEST_F(WavFileReaderTest, OddChunkBeforeDataIsSkippedWithItsPadByte)
{
    ByteBuilder list;
    // The LIST chunk declares an odd 25 bytes, so one pad byte follows it before the data chunk.
    // The reader must step over 8 + 25 + 1 bytes to land on the data header, and the single frame
    // 0x4000 then reads as 0.5.
    list.Text("LIST").Le32(25).Zeros(25).Zeros(1);
    ByteBuilder samples;
    samples.Le16(0x4000);
    WavFileReader reader(write(Riff({FormatChunk(1, 1, 48000, 16), list, DataChunk(samples.Bytes())})));
    EXPECT_EQ(reader.GetLengthInSamples(), 1);
    EXPECT_EQ(readAll(reader, 1)[0][0], 0.5f);
}

TEST_F(WavFileReaderTest, AmbisonicSubFormatReadsAsIntegerPcm)
{
    ByteBuilder samples;
    // Four channels of one frame. Channel 3 holds 0x2000, which is 8192/32768 = 0.25, so the check
    // shows that the ambisonic subformat decodes as plain interleaved 16-bit integers.
    samples.Le16(0x4000).Le16(0xC000).Le16(0).Le16(0x2000);
    WavFileReader reader(write(Riff({ExtensibleFormatChunk(4, 48000, 16, ambisonicFormat), DataChunk(samples.Bytes())})));
    EXPECT_TRUE(reader.IsAmbisonic());
    EXPECT_FALSE(reader.IsFloatingPoint());
    auto const channels = readAll(reader, 1);
    EXPECT_EQ(channels[3][0], 0.25f);
}

TEST_F(WavFileReaderTest, OversizedBitsFieldIsDerivedFromTheByteRate)
{
    ByteBuilder format;
    // The bits field says 96. The byte rate 288000 over the sample rate 48000 gives 6 bytes per
    // frame, and 6 over 2 channels gives 3 bytes, so 24 bits are expected. The 12 data bytes at 6
    // per frame give 2 frames.
    format.Text("fmt ").Le32(16).Le16(1).Le16(2).Le32(48000).Le32(288000).Le16(6).Le16(96);
    WavFileReader reader(write(Riff({format, DataChunk(std::vector<unsigned char>(12, 0))})));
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
        // Only the rate and byte rate vary between cases. The bits field stays 96, so the reader
        // has to fall back on the byte rate.
        format.Text("fmt ").Le32(16).Le16(1).Le16(1).Le32(c.rate).Le32(c.averageBytesPerSecond).Le16(2).Le16(96);
        File const file = write(Riff({format, DataChunk({0, 0})}));
        testing::internal::CaptureStderr();
        // Construction may either throw or produce a reader. Both outcomes are accepted as long as
        // no samples can be read. Standard error is captured around the attempt to keep the log
        // message out of the test output.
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
    WavFileReader reader(write(Riff({FormatChunk(1, 1, 48000, 16), DataChunk(samples.Bytes())})));
    AudioBuffer buffer(1, 4);
    // Filling the buffer with 9.0 first shows that every slot was written, because a slot left
    // untouched would still hold 9.
    std::fill(buffer.GetWritePointer(0), buffer.GetWritePointer(0) + 4, 9.0f);
    // The fourth argument is the first file frame read. Starting at frame 1 of a 2-frame file
    // yields that frame's 0.5, then three frames past the end that come back as zeros, and the
    // call still succeeds.
    EXPECT_TRUE(reader.ReadSamples(buffer, 0, 4, 1));
    EXPECT_EQ(std::vector<float>(buffer.GetWritePointer(0), buffer.GetWritePointer(0) + 4),
              (std::vector<float>{0.5f, 0.0f, 0.0f, 0.0f}));
    std::fill(buffer.GetWritePointer(0), buffer.GetWritePointer(0) + 4, 9.0f);
    // A start beyond the end gives all zeros and still counts as success.
    EXPECT_TRUE(reader.ReadSamples(buffer, 0, 4, 10));
    EXPECT_EQ(std::vector<float>(buffer.GetWritePointer(0), buffer.GetWritePointer(0) + 4), std::vector<float>(4, 0.0f));
}

TEST_F(WavFileReaderTest, LengthCountsOnlyTheFramesTheFileHolds)
{
    ByteBuilder samples;
    for (int i = 0; i < 10; ++i)
        samples.Le16(0x1000);
    // The data chunk claims 0xFFFFFFFF bytes but only 20 follow, so the length is 20 bytes at 2
    // per frame = 10.
    auto bytes = Riff({FormatChunk(1, 1, 48000, 16), DataChunk(samples.Bytes(), 0xFFFFFFFF)});
    WavFileReader reader(write(bytes));
    EXPECT_EQ(reader.GetLengthInSamples(), 10);
}

TEST_F(WavFileReaderTest, BroadcastChannelAndXmlChunksAreKept)
{
    ByteBuilder bext;
    // bext comes before fmt, while chna, axml and iXML sit between fmt and data. The checks
    // therefore show that metadata is collected wherever it falls in the chunk walk.
    bext.Text("bext").Le32(602).Text("A description").Zeros(602 - 13);
    ByteBuilder chna;
    // The three 16-bit values and three strings add up to 6 + 12 + 14 + 11 = 43 bytes. One zero
    // byte brings the body to its declared 44.
    chna.Text("chna").Le32(44).Le16(1).Le16(1).Le16(1).Text("ATU_00000001").Text("AT_00010001_01").Text("AP_00010002").Zeros(1);
    ByteBuilder axml;
    // axml declares an odd 7 bytes and is followed by a pad byte, which GetAxmlText must not
    // include.
    axml.Text("axml").Le32(7).Text("<adm/>x").Zeros(1);
    ByteBuilder ixml;
    // The nine characters plus one zero byte make the declared 10. The zero is part of the body,
    // so GetIXmlText keeps it.
    ixml.Text("iXML").Le32(10).Text("<BWFXML/>").Zeros(1);
    WavFileReader reader(write(Riff({bext, FormatChunk(1, 1, 48000, 16), chna, axml, ixml, DataChunk({0, 0})})));
    EXPECT_TRUE(reader.HasBWAVMetadata());
    EXPECT_EQ(reader.GetBWAVMetadata().GetValue("bwav description").SubString(0, 13), "A description");
    // GetBextBody returns the body after the 8-byte chunk header, byte for byte.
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
    // The ds64 chunk gives the 64-bit RIFF and data sizes. The 0xFFFFFFFF placeholders in the RIFF
    // and data headers defer to these values.
    header.Text("ds64").Le32(28).Le64(dataBytes + 4 + 36 + 36 + 8).Le64(dataBytes).Le64(0).Le32(0);
    header.Raw(FormatChunk(1, 2, 48000, 16).Bytes());
    header.Text("data").Le32(0xFFFFFFFF);
    File const file = write(header.Bytes(), "big.wav");
    // Sparse: the frames take no room on disk.
    ASSERT_EQ(truncate(file.GetFullPathName().GetCharPointer().GetAddress(),
                       static_cast<off_t>(header.Size() + dataBytes)),
              0);
    WavFileReader reader(file);
    EXPECT_TRUE(reader.IsRF64());
    // At 4 bytes per stereo 16-bit frame, 5 × 2^30 bytes give 1342177280 frames, a size the 32-bit
    // data header could not state.
    EXPECT_EQ(reader.GetLengthInSamples(), static_cast<long long>(dataBytes / 4));
}

TEST_F(WavFileReaderTest, UnreadableEncodingsKeepTheirHeaderButNoFrames)
{
    WavSubFormat unknownSubFormat{};
    unknownSubFormat[0] = 0x55;
    // Covers three encodings the reader does not decode: format tag 2 at 4 bits, the extensible
    // format with that subformat, and PCM at 12 bits. The header still parses, so the channel
    // count is reported while CanReadSamples is false.
    for (auto const& format : {FormatChunk(2, 1, 48000, 4), ExtensibleFormatChunk(1, 48000, 16, unknownSubFormat),
                               FormatChunk(1, 1, 48000, 12)})
    {
        WavFileReader reader(write(Riff({format, DataChunk(std::vector<unsigned char>(8, 0x11))})));
        EXPECT_FALSE(reader.CanReadSamples());
        EXPECT_EQ(reader.GetNumChannels(), 1u);
    }
}

TEST_F(WavFileReaderTest, DataChunkIsFoundWhereverTheRiffSizeEnds)
{
    ByteBuilder samples;
    for (int i = 0; i < 10; ++i)
        samples.Le16(0x0800 * i);
    ByteBuilder list;
    list.Text("LIST").Le32(4).Text("INFO");
    struct Case
    {
        char const* name;
        std::uint32_t riffSize;
    };
    // Sizes that end the RIFF before or inside the data chunk: the data is read as far as
    // the file holds it, as ffmpeg reads it.
    for (auto const& c : std::vector<Case>{{"format only", 4 + 24}, {"format and list", 4 + 24 + 12},
                                           {"inside the data", 4 + 24 + 12 + 8 + 4}})
    {
        // The second argument to Riff sets the declared RIFF size. 4 + 24 covers "WAVE" and fmt,
        // adding 12 covers the LIST chunk, and adding 8 + 4 ends four bytes into the data. All
        // three sizes still read 10 frames.
        WavFileReader reader(write(Riff({FormatChunk(1, 1, 48000, 16), list, DataChunk(samples.Bytes())}, c.riffSize)));
        ASSERT_EQ(reader.GetLengthInSamples(), 10) << c.name;
        EXPECT_EQ(readAll(reader, 10)[0][9], 9 * 0x0800 / 32768.0f) << c.name;
    }
}

TEST_F(WavFileReaderTest, FilesWithoutAFindableDataChunkAreRefused)
{
    ByteBuilder samples;
    samples.Le16(0x1000).Le16(0x2000);
    ByteBuilder oddListWithoutPad;
    // LIST declares an odd 5 bytes, but no pad byte follows. A walk that honours padding therefore
    // lands one byte into the data header and finds no data chunk.
    oddListWithoutPad.Text("LIST").Le32(5).Text("INFOx");
    auto const cutBeforeData = Riff({FormatChunk(1, 1, 48000, 16), DataChunk(samples.Bytes())});
    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> const cases = {
        {"no data chunk", Riff({FormatChunk(1, 1, 48000, 16)})},
        {"cut before the data chunk", {cutBeforeData.begin(), cutBeforeData.begin() + 12 + 24}},
        {"cut inside the data chunk's header", {cutBeforeData.begin(), cutBeforeData.begin() + 12 + 24 + 6}},
        {"odd chunk without its pad byte", Riff({FormatChunk(1, 1, 48000, 16), oddListWithoutPad, DataChunk(samples.Bytes())})},
    };
    for (auto const& c : cases)
    {
        File const file = write(c.bytes);
        testing::internal::CaptureStderr();
        // Each file must throw, log the not-valid message, and also be rejected by
        // AudioFilesManager's check.
        EXPECT_THROW(WavFileReader reader(file), Exception) << c.name;
        std::string const printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("is not a valid WAV file"), std::string::npos) << c.name << ": " << printed;
        EXPECT_FALSE(AudioFilesManager::ReallyCanHandleThisFile(file)) << c.name;
    }
}

TEST_F(WavFileReaderTest, InvalidHeadersAreRefused)
{
    ByteBuilder negativeChannels;
    // The channel count 0x8002 has its top bit set.
    negativeChannels.Text("fmt ").Le32(16).Le16(1).Le16(0x8002).Le32(48000).Le32(0).Le16(4).Le16(16);
    ByteBuilder bw64;
    bw64.Text("BW64").Le32(0).Text("WAVE").Raw(FormatChunk(1, 1, 48000, 16).Bytes());
    ByteBuilder rf64WithoutDs64;
    rf64WithoutDs64.Text("RF64").Le32(0).Text("WAVE").Raw(FormatChunk(1, 1, 48000, 16).Bytes());
    // In order, the cases are: the top-bit channel count, a zero sample rate, no fmt chunk, a BW64
    // header with no ds64 chunk, an RF64 header with no ds64 chunk, and a file that ends after its
    // first four bytes. The cases are unnamed, so the index identifies a failure.
    std::vector<std::vector<unsigned char>> const files = {
        Riff({negativeChannels, DataChunk({0, 0})}),
        Riff({FormatChunk(1, 1, 0, 16), DataChunk({0, 0})}),
        Riff({DataChunk({0, 0})}),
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
        // The message must name the file's full path in quotes.
        EXPECT_NE(printed.find("file \"" + file.GetFullPathName().ToStdString() + "\" is not a valid WAV file"),
                  std::string::npos)
            << printed;
    }
}

TEST_F(WavFileReaderTest, HugeChunkSizesEndTheWalkQuickly)
{
    ByteBuilder junk;
    // Both chunks follow the data and declare sizes far beyond the file. The reader must end the
    // walk at the file's end, keep the single data frame and, with no axml bytes present, report
    // empty axml text.
    junk.Text("abcd").Le32(0xFFFFFFF0);
    ByteBuilder axml;
    axml.Text("axml").Le32(0x7FFFFFF0);
    for (auto const& last : {junk, axml})
    {
        WavFileReader reader(write(Riff({FormatChunk(1, 1, 48000, 16), DataChunk({1, 2}), last})));
        EXPECT_EQ(reader.GetLengthInSamples(), 1);
        EXPECT_EQ(reader.GetAxmlText(), "");
    }
}

TEST_F(WavFileReaderTest, MetadataChunksLongerThanTheFileKeepWhatItHolds)
{
    ByteBuilder ixml;
    // Only 8 body bytes follow this huge declared size, and 9 follow the bext one below.
    ixml.Text("iXML").Le32(0xFFFFFFF0).Text("<BWFXML>");
    ByteBuilder bext;
    bext.Text("bext").Le32(0xFFFFFFF0).Text("Cut short");
    // Pairs each chunk with a pointer to the getter that returns its body, so one loop checks
    // both. The expected body is everything after the 8-byte header.
    for (auto const& [last, kept] : {std::pair{ixml, &WavFileReader::GetIXmlText},
                                     std::pair{bext, &WavFileReader::GetBextBody}})
    {
        WavFileReader reader(write(Riff({FormatChunk(1, 1, 48000, 16), DataChunk({1, 2}), last})));
        EXPECT_EQ(reader.GetLengthInSamples(), 1);
        EXPECT_EQ((reader.*kept)().ToStdString(),
                  std::string(last.Bytes().begin() + 8, last.Bytes().end()));
    }
}
} // namespace

namespace
{
/** A signed 24-bit value that tells frames and channels apart, over the whole range. */
std::int64_t sample24(unsigned int frame, unsigned int channel)
{
    // Mixes frame and channel into a 32-bit pattern. An arithmetic shift right by 8 on the signed
    // value then keeps 24 bits with their sign, giving values in [-2^23, 2^23).
    return static_cast<std::int32_t>((frame * 7919u + channel * 104729u) * 2654435761u) >> 8;
}

std::int64_t sample16(unsigned int frame, unsigned int channel)
{
    // Shifting 8 more keeps the top 16 of those bits, giving the 16-bit range [-32768, 32768).
    return sample24(frame, channel) >> 8;
}

/** 20 significant bits, left-justified in 24. */
std::int64_t sample20(unsigned int frame, unsigned int channel)
{
    // Clearing the low 4 bits leaves values that are exact multiples of 16.
    return sample24(frame, channel) & ~std::int64_t{0xF};
}

ByteBuilder emptyChunk(char const* id)
{
    ByteBuilder chunk;
    // A chunk header that declares a zero-length body, with nothing after it.
    chunk.Text(id).Le32(0);
    return chunk;
}

/** Every sample of every channel against value(frame, channel) at the given depth. */
void expectSamples(AudioFileReader& reader, unsigned int frames, unsigned int bits,
                   std::int64_t (*value)(unsigned int, unsigned int), std::string const& what)
{
    AudioBuffer buffer(reader.GetNumChannels(), frames);
    ASSERT_TRUE(reader.ReadSamples(buffer, 0, frames, 0)) << what;
    // Full scale is 2^(bits - 1), for example 8388608 for 24 bits. Integers of up to 24 bits and
    // their quotients by a power of two are exact in float, so an exact comparison works. ASSERT
    // stops at the first mismatch.
    float const fullScale = static_cast<float>(1LL << (bits - 1));
    for (unsigned int channel = 0; channel < reader.GetNumChannels(); ++channel)
        for (unsigned int frame = 0; frame < frames; ++frame)
            ASSERT_EQ(buffer.GetReadPointer(channel)[frame], static_cast<float>(value(frame, channel)) / fullScale)
                << what << ": channel " << channel << " frame " << frame;
}
} // namespace

TEST_F(WavFileReaderTest, OddButValidLayoutsReadLikeTheirPackedForm)
{
    // More frames than one staging block holds, so that containers are unpacked block by block.
    constexpr unsigned int frames = 30000;
    // Two channels of packed 3-byte samples, the reference layout that the other cases must decode
    // to.
    auto const packed24 = zet::test::LittleEndianFrames(2, 3, frames, sample24);
    // Moves each 24-bit value into the top three bytes of a 32-bit container.
    auto const leftJustified = [](unsigned int frame, unsigned int channel) { return sample24(frame, channel) << 8; };
    auto const format24 = FormatChunk(1, 2, 48000, 24);
    unsigned int const headerBytes = 4 + 24 + 8; // "WAVE", fmt and the data chunk's header
    std::vector<unsigned char> partialLastFrame = packed24;
    // Five extra bytes are fewer than one 6-byte frame, so they form a partial frame that the
    // length must not count.
    partialLastFrame.insert(partialLastFrame.end(), {1, 2, 3, 4, 5});

    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
        unsigned int bits;
        std::int64_t (*value)(unsigned int, unsigned int);
    };
    // In FormatChunk, a block align of 8 for 2 channels means 4-byte containers. The argument
    // after the subformat in ExtensibleFormatChunk is the valid bit count. Data sizes of 0 or all
    // ones, and RIFF sizes of 0, all ones or one that ends at the data header, all leave the data
    // running to the end of the file.
    std::vector<Case> const cases = {
        {"24 bits in 4-byte containers",
         Riff({FormatChunk(1, 2, 48000, 24, 8), DataChunk(zet::test::LittleEndianFrames(2, 3, frames, sample24, 4))}), 24,
         sample24},
        {"16 bits in 4-byte containers",
         Riff({FormatChunk(1, 2, 48000, 16, 8), DataChunk(zet::test::LittleEndianFrames(2, 2, frames, sample16, 4))}), 16,
         sample16},
        {"extensible, 24 valid bits in 32",
         Riff({ExtensibleFormatChunk(2, 48000, 32, pcmFormat, 24),
               DataChunk(zet::test::LittleEndianFrames(2, 4, frames, leftJustified))}),
         24, sample24},
        {"extensible, 20 valid bits in 24",
         Riff({ExtensibleFormatChunk(2, 48000, 24, pcmFormat, 20),
               DataChunk(zet::test::LittleEndianFrames(2, 3, frames, sample20))}),
         24, sample20},
        {"empty LIST before data", Riff({format24, emptyChunk("LIST"), DataChunk(packed24)}), 24, sample24},
        {"empty unknown chunk before fmt", Riff({emptyChunk("abcd"), format24, DataChunk(packed24)}), 24, sample24},
        {"streamed, sizes 0", Riff({format24, DataChunk(packed24, 0)}, 0), 24, sample24},
        {"streamed, data size 0 where the RIFF ends", Riff({format24, DataChunk(packed24, 0)}, headerBytes), 24,
         sample24},
        {"streamed, data size all ones, RIFF size 0", Riff({format24, DataChunk(packed24, 0xFFFFFFFF)}, 0), 24,
         sample24},
        {"streamed, sizes all ones", Riff({format24, DataChunk(packed24, 0xFFFFFFFF)}, 0xFFFFFFFF), 24, sample24},
        {"streamed, a partial last frame", Riff({format24, DataChunk(partialLastFrame, 0)}, 0), 24, sample24},
    };
    for (auto const& c : cases)
    {
        WavFileReader reader(write(c.bytes));
        EXPECT_EQ(reader.GetBitsPerSample(), static_cast<int>(c.bits)) << c.name;
        // Every layout must report the same 30000 frames and decode to the same values as its
        // packed form.
        EXPECT_EQ(reader.GetLengthInSamples(), frames) << c.name;
        ASSERT_TRUE(reader.CanReadSamples()) << c.name;
        expectSamples(reader, frames, c.bits, c.value, c.name);
    }
}

TEST_F(WavFileReaderTest, LayoutsThatCannotBeKnownAreRefused)
{
    ByteBuilder shortFormat;
    // The fmt body is 14 bytes and ends after the block align, so there is no bits field.
    shortFormat.Text("fmt ").Le32(14).Le16(1).Le16(2).Le32(48000).Le32(192000).Le16(4);
    struct Case
    {
        char const* name;
        ByteBuilder format;
    };
    // Each case has a valid 96-byte data chunk, so only the format makes the file unreadable,
    // which ReallyCanHandleThisFile must report.
    std::vector<Case> const cases = {
        {"fmt shorter than 16 bytes", shortFormat},
        {"floats in wider containers", FormatChunk(3, 2, 48000, 32, 16)},
        {"8 bits in 2-byte containers", FormatChunk(1, 2, 48000, 8, 4)},
        {"a block align that is no whole number of containers", FormatChunk(1, 3, 48000, 16, 7)},
        {"containers wider than 4 bytes", FormatChunk(1, 1, 48000, 24, 8)},
        {"extensible, more valid bits than the container", ExtensibleFormatChunk(2, 48000, 16, pcmFormat, 24)},
        {"extensible, frames wider than the containers", ExtensibleFormatChunk(2, 48000, 24, pcmFormat, {}, 8)},
        {"extensible, floats of 24 valid bits", ExtensibleFormatChunk(1, 48000, 32, IEEEFloatFormat, 24)},
    };
    for (auto const& c : cases)
    {
        File const file = write(Riff({c.format, DataChunk(std::vector<unsigned char>(96, 0x11))}));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(AudioFilesManager::ReallyCanHandleThisFile(file)) << c.name;
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(WavFileReaderTest, BW64ReadsLikeRF64)
{
    constexpr unsigned int frames = 500;
    auto const samples = zet::test::LittleEndianFrames(2, 3, frames, sample24);
    // Builds a file under the given id whose ds64 chunk states the given sizes. The RIFF and data
    // headers both carry 0xFFFFFFFF, so the ds64 values apply.
    auto const rf64 = [&](char const* id, std::uint64_t riffSize, std::uint64_t dataSize) {
        ByteBuilder file;
        file.Text(id).Le32(0xFFFFFFFF).Text("WAVE");
        file.Text("ds64").Le32(28).Le64(riffSize).Le64(dataSize).Le64(0).Le32(0);
        file.Raw(FormatChunk(1, 2, 48000, 24).Bytes()).Raw(DataChunk(samples, 0xFFFFFFFF).Bytes());
        return file.Bytes();
    };
    // "WAVE", the 36-byte ds64 chunk, the 24-byte fmt chunk, the 8-byte data header, and 500
    // frames × 6 bytes = 3000 data bytes.
    std::uint64_t const riffSize = 4 + 36 + 24 + 8 + samples.size();
    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
    };
    // With ds64 sizes of 0, the data is read to the end of the file all the same.
    std::vector<Case> const cases = {
        {"RF64", rf64("RF64", riffSize, samples.size())},
        {"BW64", rf64("BW64", riffSize, samples.size())},
        {"BW64 streamed, ds64 sizes 0", rf64("BW64", 0, 0)},
        // An end of RIFF past any signed 64-bit position.
        {"RF64 with the largest RIFF size", rf64("RF64", 0x7FFFFFFFFFFFFFFF, samples.size())},
    };
    for (auto const& c : cases)
    {
        File const file = write(c.bytes, "take.bw64");
        // Type detection reports the WAV format name even for a .bw64 file.
        EXPECT_EQ(AudioFilesManager::TryToDetermineFileType(file), "WAV File") << c.name;
        WavFileReader reader(file);
        EXPECT_TRUE(reader.IsRF64()) << c.name;
        EXPECT_EQ(reader.GetLengthInSamples(), frames) << c.name;
        expectSamples(reader, frames, 24, sample24, c.name);
    }
}

TEST_F(WavFileReaderTest, ReadsFailOnceTheFileHasShrunk)
{
    // CountingWav gives 2 channels of 1000 frames. Truncating to 44 + 100 × 4 bytes keeps a
    // 44-byte header and the first 100 frames of 4 bytes each.
    File const file = write(zet::test::CountingWav(2, 1000));
    WavFileReader reader(file);
    ASSERT_EQ(truncate(file.GetFullPathName().GetCharPointer().GetAddress(), 44 + 100 * 4), 0);
    AudioBuffer buffer(2, 1000);
    EXPECT_TRUE(reader.ReadSamples(buffer, 0, 100, 0));
    // The first 100 frames still read. A read of all 1000 now fails, rather than returning zeros
    // as a read past the file's length does.
    EXPECT_FALSE(reader.ReadSamples(buffer, 0, 1000, 0));
    EXPECT_FALSE(reader.ReadSamples(buffer, 0, 0, 10, 1, 500));
}

TEST_F(WavFileReaderTest, RangesThatWrapAroundAreRefused)
{
    WavFileReader reader(write(zet::test::CountingWav(2, 1000)));
    AudioBuffer buffer(2, 100);
    // Each refused call pairs huge or huge - 5 with another argument so that their sum wraps past
    // 2^64. The final in-range read shows the reader still works after the refusals.
    unsigned long long const huge = ~0ULL;
    EXPECT_FALSE(reader.ReadSamples(buffer, 1, huge, 0));
    EXPECT_FALSE(reader.ReadSamples(buffer, 0, 10, huge - 5));
    EXPECT_FALSE(reader.ReadSamples(buffer, 0, 1, huge, 0, 0));
    EXPECT_FALSE(reader.ReadSamples(buffer, 0, 1, 10, 0, huge - 5));
    EXPECT_TRUE(reader.ReadSamples(buffer, 0, 100, 0));
}

namespace
{
/** A 16-bit stereo RF64 file of samples whose ds64 gives the sizes given. */
std::vector<unsigned char> rf64(std::vector<unsigned char> const& samples, std::uint64_t riffSize,
                                std::uint64_t dataSize)
{
    // Matches the BW64 test's builder, but with 16-bit stereo frames of 4 bytes.
    ByteBuilder file;
    file.Text("RF64").Le32(0xFFFFFFFF).Text("WAVE");
    file.Text("ds64").Le32(28).Le64(riffSize).Le64(dataSize).Le64(0).Le32(0);
    file.Raw(FormatChunk(1, 2, 48000, 16).Bytes()).Raw(DataChunk(samples, 0xFFFFFFFF).Bytes());
    return file.Bytes();
}
} // namespace

TEST_F(WavFileReaderTest, UnfinishedRecordingsAreReadToTheEndAndCopiesCutShortToTheirLastFrame)
{
    constexpr unsigned int frames = 3000;
    auto const value = [](unsigned int frame, unsigned int channel) -> std::int64_t {
        // Wraps the mix to a signed 16-bit value.
        return static_cast<std::int16_t>(frame * 7919u + channel * 104729u);
    };
    auto const samples = zet::test::LittleEndianFrames(2, 2, frames, value);
    auto const format = FormatChunk(1, 2, 48000, 16);
    ByteBuilder list;
    list.Text("LIST").Le32(4).Text("INFO");
    auto const finished = Riff({format, DataChunk(samples)});
    auto withTag = [&](std::vector<unsigned char> tag) {
        tag.insert(tag.begin(), finished.begin(), finished.end());
        return tag;
    };
    ByteBuilder id3v1;
    // "TAG", 7 characters and 118 zero bytes make a 128-byte tag appended after the finished file.
    id3v1.Text("TAG").Text("Take 12").Zeros(125 - 7);
    ByteBuilder id3v2;
    // A 10-byte ID3v2 header followed by 10 zero bytes.
    id3v2.Text("ID3").Raw({3, 0, 0, 0, 0, 0, 10}).Zeros(10);
    // 999 one-byte mono frames give an odd data size.
    auto const eightBit = zet::test::LittleEndianFrames(1, 1, 999, value);
    unsigned int const header = 4 + 24 + 8; // "WAVE", fmt and the data chunk's header

    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
        long long length;
        std::optional<unsigned long long> counted; // where the header counts other frames
    };
    // A data size of 400 counts 400 / 4 = 100 frames, and a ds64 data size of 4000 counts 1000,
    // yet the reader reads all 3000 that the file holds. The cut-short file keeps 8 + 36 header
    // bytes, 2749 whole 4-byte frames and 3 bytes of the next. Its length is therefore 2749 while
    // its header still counts 3000.
    std::vector<Case> const cases = {
        {"data size 0, RIFF size of the whole file", Riff({format, DataChunk(samples, 0)}, header + frames * 4), frames,
         0},
        {"sizes of the first header update", Riff({format, DataChunk(samples, 400)}, header + 400), frames, 100},
        {"RF64, ds64 sizes 0", rf64(samples, 0, 0), frames, 0},
        {"RF64, the data size of an update", rf64(samples, 0, 4000), frames, 1000},
        {"an empty data chunk, then a LIST chunk", Riff({format, DataChunk({}), list}), 0, std::nullopt},
        {"data size 0, then a LIST chunk", Riff({format, DataChunk({}, 0), list}, 0), 0, std::nullopt},
        {"finished, then an ID3v1 tag", withTag(id3v1.Bytes()), frames, std::nullopt},
        {"finished, then an ID3v2 tag", withTag(id3v2.Bytes()), frames, std::nullopt},
        {"an odd size without its pad byte, then a LIST chunk",
         Riff({FormatChunk(1, 1, 48000, 8), DataChunk(eightBit), list}), 999, std::nullopt},
        {"cut short", {finished.begin(), finished.begin() + 8 + header + 2749 * 4 + 3}, 2749, frames},
        {"finished", finished, frames, std::nullopt},
    };
    for (auto const& c : cases)
    {
        File const file = write(c.bytes);
        WavFileReader reader(file);
        ASSERT_EQ(reader.GetLengthInSamples(), c.length) << c.name;
        // Each case passes the header's own frame count as counted where it differs from the read
        // length, and nullopt where the two agree.
        zet::test::ExpectMiscount(reader, file, c.counted, static_cast<unsigned long long>(c.length), c.name);
        // Sample values are checked only for cases that hold all 3000 frames.
        if (c.length == frames)
            expectSamples(reader, frames, 16, value, c.name);
    }
}

TEST_F(WavFileReaderTest, PlainPcmInWiderContainersStandsWhereItsSamplesSay)
{
    constexpr unsigned int frames = 30000; // more than one block of the scan
    // Returns a generator that shifts value's samples up by shift bits, so they sit at the top of
    // a 4-byte container.
    auto const inTop = [](std::int64_t (*value)(unsigned int, unsigned int), int shift) {
        return [value, shift](unsigned int frame, unsigned int channel) { return value(frame, channel) << shift; };
    };
    auto const silence = [](unsigned int, unsigned int) -> std::int64_t { return 0; };
    // Writes 0x80 or 0 in runs of 7 frames. As unsigned 8-bit samples, these read as 0 and -128
    // after the offset of 128.
    auto const oneBit = [](unsigned int frame, unsigned int) -> std::int64_t {
        return (frame / 7) % 2 == 0 ? 0x80 : 0;
    };
    struct Case
    {
        char const* name;
        ByteBuilder format;
        std::vector<unsigned char> samples;
        unsigned int bits;
        int validBits;
        std::int64_t (*value)(unsigned int, unsigned int);
    };
    // The reader has to tell from the samples whether the bits sit low or high in each 4-byte
    // container. validBits is 0 where the bits fill the reported depth, and 20 where 20 bits are
    // carried in 24. Silence fits either alignment and reads as zeros. The 1-bit case reports 8
    // bits with 1 valid.
    std::vector<Case> const cases = {
        {"24 bits low in 4 bytes", FormatChunk(1, 2, 48000, 24, 8),
         zet::test::LittleEndianFrames(2, 3, frames, sample24, 4), 24, 0, sample24},
        {"24 bits high in 4 bytes", FormatChunk(1, 2, 48000, 24, 8),
         zet::test::LittleEndianFrames(2, 4, frames, inTop(sample24, 8)), 24, 0, sample24},
        {"16 bits high in 4 bytes", FormatChunk(1, 2, 48000, 16, 8),
         zet::test::LittleEndianFrames(2, 4, frames, inTop(sample16, 16)), 16, 0, sample16},
        {"20 bits low in 4 bytes", FormatChunk(1, 2, 48000, 20, 8),
         zet::test::LittleEndianFrames(2, 3, frames, sample20, 4), 24, 20, sample20},
        {"20 bits high in 4 bytes", FormatChunk(1, 2, 48000, 20, 8),
         zet::test::LittleEndianFrames(2, 4, frames, inTop(sample20, 8)), 24, 20, sample20},
        {"silence, 24 bits in 4 bytes", FormatChunk(1, 2, 48000, 24, 8), std::vector<unsigned char>(frames * 8, 0), 24,
         0, silence},
        {"1 bit in 1 byte", FormatChunk(1, 1, 48000, 1, 1), zet::test::LittleEndianFrames(1, 1, frames, oneBit), 8, 1,
         [](unsigned int frame, unsigned int) -> std::int64_t { return (frame / 7) % 2 == 0 ? 0 : -128; }},
    };
    for (auto const& c : cases)
    {
        WavFileReader reader(write(Riff({c.format, DataChunk(c.samples)})));
        ASSERT_TRUE(reader.CanReadSamples()) << c.name;
        EXPECT_EQ(reader.GetBitsPerSample(), static_cast<int>(c.bits)) << c.name;
        EXPECT_EQ(reader.GetValidBitsPerSample(), c.validBits) << c.name;
        EXPECT_EQ(reader.GetLengthInSamples(), frames) << c.name;
        expectSamples(reader, frames, c.bits, c.value, c.name);
    }

    // Low in one half and high in the other: neither fits every sample.
    auto mixed = zet::test::LittleEndianFrames(2, 3, frames, sample24, 4);
    auto const high = zet::test::LittleEndianFrames(2, 4, frames, inTop(sample24, 8));
    // With 8-byte frames, frames × 4 bytes is half the data. Copying the second half from the
    // high-aligned layout leaves the first 15000 frames low-aligned and the last 15000
    // high-aligned.
    std::copy(high.begin() + frames * 4, high.end(), mixed.begin() + frames * 4);
    WavFileReader reader(write(Riff({FormatChunk(1, 2, 48000, 24, 8), DataChunk(mixed)})));
    EXPECT_FALSE(reader.CanReadSamples());
    // The refused layout is still named, with its depth and container width.
    EXPECT_EQ(reader.GetLossyEncodingName(), "24-bit PCM in 4-byte containers of unknown alignment");
}

TEST_F(WavFileReaderTest, RifxValidBitsStandInTheFirstBytesOfTheirContainers)
{
    constexpr unsigned int frames = 1000;
    ByteBuilder samples;
    for (unsigned int frame = 0; frame < frames; ++frame)
        for (unsigned int channel = 0; channel < 2; ++channel)
            samples.Be32(static_cast<std::uint32_t>(sample24(frame, channel)) << 8);
    WavSubFormat const subFormat = WithTagSwapped(pcmFormat);
    ByteBuilder file;
    // RIFF size is "WAVE", the 48-byte fmt chunk (8 + 40), the data header and the samples.
    file.Text("RIFX").Be32(static_cast<std::uint32_t>(4 + 48 + 8 + samples.Size())).Text("WAVE");
    // The 40-byte fmt body holds the 16 basic bytes with tag 0xFFFE and block align 8, then an
    // extension size of 22, 24 valid bits, channel mask 3 and the 16-byte subformat.
    file.Text("fmt ").Be32(40).Be16(0xFFFE).Be16(2).Be32(48000).Be32(48000 * 8).Be16(8).Be16(32);
    file.Be16(22).Be16(24).Be32(3).Raw(std::vector<unsigned char>(subFormat.begin(), subFormat.end()));
    file.Text("data").Be32(static_cast<std::uint32_t>(samples.Size())).Raw(samples.Bytes());
    WavFileReader reader(write(file.Bytes()));
    ASSERT_TRUE(reader.IsRifx());
    // The depth reported is the 24 valid bits, not the 32-bit container.
    EXPECT_EQ(reader.GetBitsPerSample(), 24);
    expectSamples(reader, frames, 24, sample24, "RIFX, 24 valid bits in 32");
}
