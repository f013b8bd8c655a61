/*
 * Checks the bytes the WAV writer leaves on disk against headers built by hand. writeWav creates a
 * writer through AudioFileWriter::CreateWriterFor, writes one AudioBuffer, and lets the writer go
 * out of scope before reading the file back. plainHeader builds the expected non-extensible
 * header: RIFF and WAVE, a JUNK chunk, "fmt ", a "fact" chunk for float samples, any carried
 * chunks, and the data chunk header. The tests cover each sample encoding, extensible headers,
 * headers refreshed while the file grows or after a failed write, the switch to RF64, and carried
 * chunks.
 */
#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/formats/WavFileReader.h"
#include "zet/audiofiles/formats/WavFileWriter.h"
#include "zet/audiofiles/formats/WavFormat.h"
#include "zet/containers/AudioBuffer.h"
#include "support/ByteBuilder.h"
#include "support/FileContents.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/WritesPastASizeLimit.h"
#include "support/TemporaryDirectory.h"
#include "support/WriterAfterSilence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace zet;
using zet::test::ByteBuilder;
using zet::test::ReadAllBytes;

namespace
{
// Turns the sub-format identifier into a byte vector, so it can be appended with ByteBuilder::Raw
// or compared with a slice of the file.
std::vector<unsigned char> subFormatBytes(WavSubFormat const& subFormat)
{
    return std::vector<unsigned char>(subFormat.begin(), subFormat.end());
}

/** Writes the given channels (all of the same length) through a WAV writer and closes it. */
std::vector<unsigned char> writeWav(std::string const& path, double rate, int bits,
                                    std::vector<std::vector<float>> const& channels)
{
    auto const numChannels = static_cast<unsigned int>(channels.size());
    // The frame count comes from channel 0 alone, so every channel must have that length; an empty
    // channel list gives zero frames.
    auto const numFrames = channels.empty() ? 0 : channels[0].size();
    {
        // The writer lives only in this block, so it is destroyed, and the file completed, before
        // ReadAllBytes reads it.
        auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), rate, numChannels, bits, false);
        EXPECT_NE(writer, nullptr);
        AudioBuffer buffer(numChannels, numFrames);
        for (unsigned int c = 0; c < numChannels; ++c)
            std::copy(channels[c].begin(), channels[c].end(), buffer.GetWritePointer(c));
        EXPECT_TRUE(writer->WriteSamples(buffer, 0, numFrames, false));
    }
    return ReadAllBytes(path);
}

/** carried: the chunks expected between "fmt " and "data", as stored. */
ByteBuilder plainHeader(unsigned int channels, unsigned int rate, unsigned int bits, std::uint32_t dataBytes,
                        std::vector<unsigned char> const& carried = {})
{
    // Bytes per frame, for example 4 for 16-bit stereo; it also gives the byte rate and the fact
    // chunk's frame count.
    unsigned int const blockAlign = channels * bits / 8;
    // Float samples: the format's extension size (none) and the "fact" chunk with the frames.
    bool const isFloat = bits >= 32;
    unsigned int const factSize = isFloat ? 12 : 0;
    ByteBuilder header;
    // The fixed part after the 8-byte RIFF header is 96 bytes (WAVE 4, JUNK plus "fmt " 84, data
    // header 8), so a PCM header is 104 bytes and a float one 116. An odd data size adds its pad
    // byte here but not in the data chunk's size.
    header.Text("RIFF").Le32(static_cast<std::uint32_t>(96 + factSize + carried.size() + dataBytes + (dataBytes & 1)));
    header.Text("WAVE");
    // JUNK shrinks by 2 when "fmt " grows by 2 for float (60+24 or 58+26 bytes), so the data chunk
    // header starts at the same offset either way.
    header.Text("JUNK").Le32(isFloat ? 50 : 52).Zeros(isFloat ? 50 : 52);
    // Format tag 3 is IEEE float and 1 is PCM; the byte rate is blockAlign times the sample rate.
    header.Text("fmt ").Le32(isFloat ? 18 : 16).Le16(isFloat ? 3 : 1).Le16(channels).Le32(rate).Le32(blockAlign * rate);
    header.Le16(blockAlign).Le16(bits);
    if (isFloat)
        header.Le16(0).Text("fact").Le32(4).Le32(dataBytes / blockAlign);
    // Carried chunks sit between "fmt " (or "fact") and "data", already padded as stored.
    header.Raw(carried);
    header.Text("data").Le32(dataBytes);
    return header;
}

class WavFileWriterTest : public testing::Test
{
protected:
    // gtest builds a new fixture for each test; `directory / name` gives a path string inside this
    // directory.
    zet::test::TemporaryDirectory directory;
};

TEST_F(WavFileWriterTest, Mono16BitHeaderAndSamples)
{
    // 0.5 * 32768 = 16384 = 0x4000, and -0.5 gives -16384, stored as 0xC000. The file is the
    // 104-byte header plus 6 data bytes.
    auto const bytes = writeWav(directory / "a.wav", 48000, 16, {{0.5f, -0.5f, 0.0f}});
    auto expected = plainHeader(1, 48000, 16, 6);
    expected.Le16(0x4000).Le16(0xC000).Le16(0);
    EXPECT_EQ(bytes, expected.Bytes());
    EXPECT_EQ(bytes.size(), 110u);
}

TEST_F(WavFileWriterTest, OddDataIsPaddedAndCountedInRiffSizeOnly)
{
    // 0.5 * 2^23 = 0x400000, stored little-endian as 00 00 40. A zero pad byte follows because 3
    // is odd, giving 104 + 3 + 1 = 108 bytes.
    auto const bytes = writeWav(directory / "a.wav", 44100, 24, {{0.5f}});
    auto expected = plainHeader(1, 44100, 24, 3);
    expected.Raw({0x00, 0x00, 0x40, 0x00});
    EXPECT_EQ(bytes, expected.Bytes());
    EXPECT_EQ(bytes.size(), 108u);
}

TEST_F(WavFileWriterTest, ThirtyTwoBitsIsUnclippedFloat)
{
    // At 32 bits the IEEE bit patterns are stored as they are: 1.5f is 0x3FC00000 and -0.25f is
    // 0xBE800000, so 1.5 is not clipped to 1.
    auto const bytes = writeWav(directory / "a.wav", 96000, 32, {{1.5f, -0.25f}});
    auto expected = plainHeader(1, 96000, 32, 8);
    expected.Le32(0x3FC00000).Le32(0xBE800000);
    EXPECT_EQ(bytes, expected.Bytes());
}

TEST_F(WavFileWriterTest, EightBitSamplesAreOffsetBinary)
{
    // 8-bit samples are unsigned with 0.0 at 0x80 and -1.0 at 0x00. Both the largest float below
    // 1.0 and the out-of-range 2.0 end at the top value 0xFF.
    auto const bytes = writeWav(directory / "a.wav", 8820, 8, {{-1.0f, 0.0f, 0.99999994f, 2.0f}});
    auto expected = plainHeader(1, 8820, 8, 4);
    expected.Raw({0x00, 0x80, 0xFF, 0xFF});
    EXPECT_EQ(bytes, expected.Bytes());
}

TEST_F(WavFileWriterTest, StereoInterleavesChannelZeroFirst)
{
    // Frames hold channel 0 then channel 1: (0.5, -0.5) as 0x4000 0xC000, then (0.25, -1.0) as
    // 0x2000 0x8000.
    auto const bytes = writeWav(directory / "a.wav", 44100, 16, {{0.5f, 0.25f}, {-0.5f, -1.0f}});
    auto expected = plainHeader(2, 44100, 16, 8);
    expected.Le16(0x4000).Le16(0xC000).Le16(0x2000).Le16(0x8000);
    EXPECT_EQ(bytes, expected.Bytes());
}

// Three or more channels give the extensible format (tag 0xFFFE, 40-byte "fmt "). Only 5 to 8
// channels get a non-zero channel mask in these cases; 3, 4 and 9 channels get 0.
TEST_F(WavFileWriterTest, ExtensibleHeaderAndChannelMasks)
{
    struct Case
    {
        unsigned int channels;
        std::uint32_t mask;
    };
    for (auto const& c : {Case{3, 0}, Case{4, 0}, Case{5, 0x37}, Case{6, 0x3F}, Case{7, 0x637}, Case{8, 0x63F},
                          Case{9, 0}})
    {
        std::string const path = directory / (std::to_string(c.channels) + "channels.wav");
        // Each channel holds one silent sample, so the data is one frame of blockAlign bytes, for
        // example 9 bytes plus a pad byte for 3 channels at 24 bits.
        auto const bytes = writeWav(path, 48000, 24, std::vector<std::vector<float>>(c.channels, {0.0f}));
        unsigned int const blockAlign = c.channels * 3;
        ByteBuilder expected;
        expected.Text("RIFF").Le32(96 + blockAlign + (blockAlign & 1)).Text("WAVE");
        // JUNK shrinks to 28 so that JUNK plus the 40-byte "fmt " still take 84 bytes, which keeps
        // the RIFF size at 96 + data + pad.
        expected.Text("JUNK").Le32(28).Zeros(28);
        expected.Text("fmt ").Le32(40).Le16(0xFFFE).Le16(c.channels).Le32(48000).Le32(blockAlign * 48000);
        // The extension is cbSize 22, valid bits (24 here, the same as the container), channel
        // mask, and the 16-byte PCM sub-format.
        expected.Le16(blockAlign).Le16(24).Le16(22).Le16(24).Le32(c.mask).Raw(subFormatBytes(pcmFormat));
        expected.Text("data").Le32(blockAlign).Zeros(blockAlign + (blockAlign & 1));
        EXPECT_EQ(bytes, expected.Bytes()) << c.channels << " channels";
    }
}

TEST_F(WavFileWriterTest, ExtensibleFloatUsesTheFloatSubFormat)
{
    auto const bytes = writeWav(directory / "a.wav", 48000, 32, std::vector<std::vector<float>>(3, {0.0f}));
    // In an extensible header the sub-format occupies bytes 80 to 96: RIFF/WAVE 12, JUNK 36, the
    // "fmt " header 8, then 24 bytes of fields before it.
    ASSERT_GE(bytes.size(), 96u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 80, bytes.begin() + 96), subFormatBytes(IEEEFloatFormat));
}

TEST_F(WavFileWriterTest, WriterWithoutSamplesLeavesAValidEmptyFile)
{
    std::string const path = directory / "empty.wav";
    // The writer is destroyed without a single sample, which must still leave a complete header
    // that declares 0 data bytes.
    AudioFileWriter::CreateWriterFor(File(path.c_str()), 44100, 2, 16, false).reset();
    EXPECT_EQ(ReadAllBytes(path), plainHeader(2, 44100, 16, 0).Bytes());
}

TEST_F(WavFileWriterTest, HeaderIsCompleteAtCreation)
{
    std::string const path = directory / "open.wav";
    // The file is read while the writer is still open, so the header must be whole from creation
    // on.
    auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 44100, 1, 16, false);
    EXPECT_EQ(ReadAllBytes(path), plainHeader(1, 44100, 16, 0).Bytes());
}

TEST_F(WavFileWriterTest, FailedWriteLeavesExactlyTheFramesBefore)
{
    using zet::test::Road;
    for (Road const road : {Road::floats, Road::packed})
    {
        SCOPED_TRACE(road == Road::floats ? "floats" : "packed");
        std::string const path = directory / ("limited-" + std::to_string(static_cast<int>(road)) + ".wav");
        // 104 is the size of this mono 16-bit header. The two Road values run the check down both
        // paths named floats and packed.
        auto const writes = zet::test::WritePastASizeLimit(path, 104, road);
        EXPECT_TRUE(writes.first);
        EXPECT_FALSE(writes.second);
        EXPECT_FALSE(writes.third);
        EXPECT_FALSE(writes.finished);
        auto const bytes = ReadAllBytes(path);
        auto const header = plainHeader(1, 48000, 16, 200).Bytes();
        // After the failure the file must hold the header plus exactly the 200 bytes (100 frames)
        // it declares, with no partial bytes from the failed write.
        ASSERT_EQ(bytes.size(), header.size() + 200) << "bytes past the frames described";
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 104), header);
    }
}

// A float file's "fact" chunk counts the frames; a reader may trust it over the data size.
TEST_F(WavFileWriterTest, FloatFactChunkAgreesWithTheDataAtEveryHeaderOnDisk)
{
    // Reads a little-endian 32-bit field.
    auto const field32 = [](std::vector<unsigned char> const& bytes, std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    // In a plain float header the "fact" tag is at 96, its frame count at 104, the data size at
    // 112, and the samples start at 116.
    constexpr std::size_t factCountAt = 104;
    constexpr std::size_t dataSizeAt = 112;
    // Each header on disk: the fact chunk's frames are the data chunk's, and the file holds them.
    auto const expectHonestHeader = [&](std::string const& path, std::uint32_t frames) {
        auto const bytes = ReadAllBytes(path);
        ASSERT_GE(bytes.size(), 116u);
        EXPECT_EQ(std::string(bytes.begin() + 96, bytes.begin() + 100), "fact");
        EXPECT_EQ(field32(bytes, factCountAt), frames);
        EXPECT_EQ(field32(bytes, dataSizeAt), 4 * frames);
        // The file must really contain all the data bytes that the header declares.
        EXPECT_GE(bytes.size(), 116 + 4 * frames);
    };

    {
        SCOPED_TRACE("while growing and at the end");
        std::string const path = directory / "growing.wav";
        // At 4410 Hz a second of audio is 4410 frames, the lag that the check below allows.
        auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 4410, 1, 32, false);
        ASSERT_NE(writer, nullptr);
        expectHonestHeader(path, 0);
        AudioBuffer buffer(1, 10000);
        for (int call = 0; call < 5; ++call)
        {
            ASSERT_TRUE(writer->WriteSamples(buffer, 0, 10000, false));
            auto const bytes = ReadAllBytes(path);
            // Whatever count the header shows after a write, the fact chunk and the data size must
            // agree on it and the file must hold that many frames.
            expectHonestHeader(path, field32(bytes, factCountAt));
            // The header on disk may trail the frames written by at most 4410. After the first
            // call it must count at least 10000 - 4410 = 5590 frames.
            EXPECT_GE(field32(bytes, factCountAt), 10000u * static_cast<std::uint32_t>(call + 1) - 4410);
        }
        ASSERT_TRUE(writer->Finish());
        expectHonestHeader(path, 50000);
    }
    {
        SCOPED_TRACE("after a failed write");
        std::string const path = directory / "cut.wav";
        auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 48000, 1, 32, false);
        ASSERT_NE(writer, nullptr);
        AudioBuffer buffer(1, 100);
        {
            // Room for the 116-byte header, 100 float frames (400 bytes) and 50 more bytes, so the
            // first 100-frame write fits and the second cannot.
            zet::test::ScopedFileSizeLimit const limit(116 + 400 + 50);
            EXPECT_TRUE(writer->WriteSamples(buffer, 0, 100, false));
            EXPECT_FALSE(writer->WriteSamples(buffer, 0, 100, false));
            writer->Finish();
        }
        expectHonestHeader(path, 100);
        // Finish leaves 516 bytes: the header plus the 100 good frames, without the 50 bytes the
        // failed write could have placed.
        EXPECT_EQ(ReadAllBytes(path).size(), 116u + 400);
    }
}

using WavWriterAfterSilence = zet::test::WriterAfterSilence<WavFileWriter>;

TEST_F(WavFileWriterTest, Bw64OutputTurnsIntoRF64WhileItGrowsPast4GiB)
{
    struct Case
    {
        int bits;
        WavSubFormat const& subFormat;
    };
    for (auto const& c : {Case{16, pcmFormat}, Case{32, IEEEFloatFormat}})
    {
        SCOPED_TRACE(c.bits);
        bool const isFloat = c.bits == 32;
        // 104 for PCM and 116 for float, as in plainHeader; the header stays this size after the
        // switch to RF64.
        unsigned long long const headerSize = isFloat ? 116 : 104;
        unsigned long long const bytesPerFrame = static_cast<unsigned long long>(c.bits / 8);
        std::string const path = directory / ("huge" + std::to_string(c.bits) + ".bw64");
        File const file(path.c_str());
        // Chosen so that the 32-bit RIFF size (file size - 8) would overflow 100 frames later. For
        // 16 bits, (2^32 - 96 - 200) / 2 = 2147483500 silent frames.
        unsigned long long const silentFrames = ((1ULL << 32) - (headerSize - 8) - bytesPerFrame * 100) / bytesPerFrame;
        // The size check below counts these silentFrames as part of the file's data.
        auto writer = std::make_unique<WavWriterAfterSilence>(file, silentFrames, c.bits);
        AudioBuffer buffer(1, 8192);
        unsigned long long frames = silentFrames;
        // Writes blocks of 8192 frames until at least two seconds at 48 kHz lie past the silent
        // frames: 12 blocks, 98304 frames.
        while (frames < silentFrames + 2 * 48000)
        {
            ASSERT_TRUE(writer->WriteSamples(buffer, 0, 8192, false));
            frames += 8192;
        }
        {
            // A reader opened while writing is still under way must already see RF64, with a
            // length no more than one second (48000 frames) behind what was written.
            WavFileReader reader(file);
            EXPECT_TRUE(reader.IsRF64()) << "while writing";
            EXPECT_LE(reader.GetLengthInSamples(), static_cast<long long>(frames));
            EXPECT_GE(reader.GetLengthInSamples(), static_cast<long long>(frames - 48000));
        }
        ASSERT_TRUE(writer->WriteSamples(buffer, 0, 1, false));
        EXPECT_TRUE(writer->Finish());
        unsigned long long const dataBytes = bytesPerFrame * (frames + 1);
        EXPECT_EQ(std::filesystem::file_size(path), headerSize + dataBytes);
        ByteBuilder expected;
        // In RF64 the 32-bit sizes hold 0xFFFFFFFF, and the ds64 chunk carries the 64-bit RIFF
        // size, data size and frame count, followed by a zero table length (the 4 zero bytes).
        expected.Text("RF64").Le32(0xFFFFFFFF).Text("WAVE");
        // Float samples count their frames in ds64, for the "fact" chunk that says "see ds64".
        expected.Text("ds64").Le32(28).Le64(dataBytes + headerSize - 8).Le64(dataBytes);
        expected.Le64(isFloat ? frames + 1 : 0).Zeros(4);
        // This BW64 output uses the extensible "fmt " even for mono, with channel mask 0.
        expected.Text("fmt ").Le32(40).Le16(0xFFFE).Le16(1).Le32(48000).Le32(static_cast<std::uint32_t>(48000 * bytesPerFrame));
        expected.Le16(static_cast<std::uint16_t>(bytesPerFrame)).Le16(static_cast<std::uint16_t>(c.bits)).Le16(22).Le16(static_cast<std::uint16_t>(c.bits)).Le32(0).Raw(subFormatBytes(c.subFormat));
        if (isFloat)
            expected.Text("fact").Le32(4).Le32(0xFFFFFFFF);
        expected.Text("data").Le32(0xFFFFFFFF);
        std::vector<unsigned char> header(headerSize);
        // Reads only the header, not the 4 GiB file.
        std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(header.data()), headerSize);
        EXPECT_EQ(header, expected.Bytes());
        // Closes the writer and deletes the 4 GiB file before the next case creates another.
        writer.reset();
        std::filesystem::remove(path);
    }
}

TEST_F(WavFileWriterTest, CarriedChunksSitBeforeDataFromCreationToTheFinalHeader)
{
    std::string const bext(603, 'b'); // odd: a pad byte follows
    std::string const ixml("<BWFXML/>\n");
    CarriedChunks carried;
    carried.Add("bext", String(bext));
    carried.Add("iXML", String(ixml));
    ByteBuilder stored;
    stored.Text("bext").Le32(603).Text(bext).Zeros(1).Text("iXML").Le32(10).Text(ixml);
    // The stored size counts each 8-byte chunk header and the pad byte: (8 + 603 + 1) + (8 + 10) =
    // 630.
    EXPECT_EQ(carried.GetStoredSize(), stored.Size());

    std::string const path = directory / "carried.wav";
    {
        auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 48000, 1, 24, false, false, carried);
        ASSERT_NE(writer, nullptr);
        // The carried chunks are already in place at creation, ahead of an empty data chunk, and
        // the RIFF size counts them.
        EXPECT_EQ(ReadAllBytes(path), plainHeader(1, 48000, 24, 0, stored.Bytes()).Bytes());
        AudioBuffer buffer(1, 1);
        buffer.GetWritePointer(0)[0] = 0.5f;
        EXPECT_TRUE(writer->WriteSamples(buffer, 0, 1, false));
    }
    // After the writer closes they are still ahead of "data", followed by the 24-bit sample 0.5
    // and its pad byte.
    auto expected = plainHeader(1, 48000, 24, 3, stored.Bytes());
    expected.Raw({0x00, 0x00, 0x40, 0x00});
    EXPECT_EQ(ReadAllBytes(path), expected.Bytes());
}

TEST_F(WavFileWriterTest, CarriedChunksThatCouldNotBeWrittenLeaveNoFile)
{
    CarriedChunks carried;
    carried.Add("iXML", String(std::string(1000, 'x')));
    std::string const path = directory / "full.wav";
    std::unique_ptr<AudioFileWriter> writer;
    {
        // 500 bytes cannot hold the header together with the 1000-byte iXML chunk, so creation
        // must fail while the limit is in force.
        zet::test::ScopedFileSizeLimit const diskFullWhileCreating(500);
        writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 48000, 1, 16, false, false, carried);
    }
    EXPECT_EQ(writer, nullptr);
    // A failed creation returns null and removes the partly written file.
    EXPECT_FALSE(std::filesystem::exists(path));
}
} // namespace
