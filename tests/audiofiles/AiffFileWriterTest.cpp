/*
 * Checks the AIFF writer through the generic AudioFileWriter factory. Each test writes float
 * channels or packed frames to a file in a temporary directory, then either compares the bytes
 * with a header built by WrittenHeader plus the expected big-endian sample bytes, or reads the
 * samples back through AudioFileReader. The helper writeAiff destroys the writer before it reads
 * the file, so the header it compares is the finished one. The cases cover pad bytes for odd data,
 * empty files, AIFC compression types, dropped low bits, interleaving, round trips at each depth,
 * failed writes and the size limit just below 4095 MiB.
 */
#include "zet/audiofiles/formats/AiffFileWriter.h"
#include "zet/audiofiles/AudioFileReader.h"
#include "zet/containers/AudioBuffer.h"
#include "support/AiffBuilder.h"
#include "support/FileContents.h"
#include "support/WritesPastASizeLimit.h"
#include "support/TemporaryDirectory.h"
#include "support/WriterAfterSilence.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

using namespace zet;
using zet::test::ByteBuilder;
using zet::test::ReadAllBytes;
using zet::test::WrittenHeader;

namespace
{
using Channels = std::vector<std::vector<float>>;

/** Writes the channels (all of the same length) through the writer made for path, and closes it. */
std::vector<unsigned char> writeAiff(std::string const& path, double rate, int bits, Channels const& channels,
                                     bool floatingPoint = false)
{
    auto const numChannels = static_cast<unsigned int>(channels.size());
    // An empty channel list gives zero frames, so both the buffer and the write are empty.
    auto const numFrames = channels.empty() ? 0 : channels[0].size();
    {
        // The writer lives only in this block, and destroying it at the closing brace finishes the
        // file, so the bytes read at the end include the completed header.
        auto writer =
            AudioFileWriter::CreateWriterFor(File(path.c_str()), rate, numChannels, bits, false, floatingPoint);
        EXPECT_NE(writer, nullptr);
        EXPECT_EQ(writer->GetFormatName(), "AIFF File");
        // Only 32-bit output can be floating point: a float request at another depth gives an
        // integer writer, which the float24 case below relies on.
        EXPECT_EQ(writer->IsFloatingPoint(), floatingPoint && bits == 32);
        AudioBuffer buffer(numChannels, numFrames);
        for (unsigned int c = 0; c < numChannels; ++c)
            std::copy(channels[c].begin(), channels[c].end(), buffer.GetWritePointer(c));
        // false: a failure is reported through the return value and not raised.
        EXPECT_TRUE(writer->WriteSamples(buffer, 0, numFrames, false));
    }
    return ReadAllBytes(path);
}

/** A full-scale-2^31 integer as the float that the writer turns back into it. */
float fromFullScale(std::int64_t value)
{
    // Dividing by 2^31 maps 0x40000000 to 0.5. A value whose significant bits fit in a float's
    // 24-bit mantissa becomes exactly the same integer again when the writer scales it by 2^31.
    return static_cast<float>(value) / 2147483648.0f;
}

class AiffFileWriterTest : public testing::Test
{
protected:
    zet::test::TemporaryDirectory directory;
};

TEST_F(AiffFileWriterTest, Mono16BitFileOfThreeFrames)
{
    // 0.5, -0.5 and 0 become the 16-bit big-endian words 0x4000, 0xC000 and 0x0000, and 54 header
    // bytes plus 3 frames of 2 bytes give 60.
    auto const bytes = writeAiff(directory / "a.aiff", 44100, 16, {{0.5f, -0.5f, 0.0f}});
    auto expected = WrittenHeader(1, zet::test::Rate44100, 16, 3);
    expected.Raw({0x40, 0x00, 0xC0, 0x00, 0x00, 0x00});
    EXPECT_EQ(bytes, expected.Bytes());
    EXPECT_EQ(bytes.size(), 60u);
}

TEST_F(AiffFileWriterTest, OddDataIsPaddedAndCountedInTheFormSizeOnly)
{
    // One 8-bit frame is a single data byte, so a zero pad byte follows it: 54 + 1 + 1 = 56 bytes.
    auto const bytes = writeAiff(directory / "a.aif", 48000, 8, {{0.5f}});
    auto expected = WrittenHeader(1, zet::test::Rate48000, 8, 1);
    expected.Raw({0x40, 0x00});
    EXPECT_EQ(bytes, expected.Bytes());
    // The FORM size counts the pad (56 - 8 = 48). The SSND size counts only its offset and block
    // size fields plus the one sample byte (8 + 1 = 9). Byte 45 is the low byte of SSND's size
    // field, which starts at byte 42.
    ASSERT_EQ(bytes.size(), 56u);
    EXPECT_EQ(bytes[7], 48);  // FORM size
    EXPECT_EQ(bytes[45], 9);  // SSND size
}

// A file of no frames still has its sound data chunk, empty, as ffmpeg writes it too (sox
// takes any AIFF without sample bytes for one without the chunk).
TEST_F(AiffFileWriterTest, AFileOfNoFramesHasAnEmptySoundDataChunk)
{
    // The header is 12 bytes of FORM, 26 of COMM and 16 of SSND with its offset and block size,
    // which puts the chunk name at bytes 38 to 41.
    auto const bytes = writeAiff(directory / "a.aiff", 48000, 16, {{}});
    EXPECT_EQ(bytes, WrittenHeader(1, zet::test::Rate48000, 16, 0).Bytes());
    ASSERT_EQ(bytes.size(), 54u);
    EXPECT_EQ(std::string(bytes.begin() + 38, bytes.begin() + 42), "SSND");
    EXPECT_EQ(bytes[45], 8); // offset and block size only
}

TEST_F(AiffFileWriterTest, AifcNamesAndFloatSamplesGiveAifcFiles)
{
    struct Case
    {
        char const* name;
        int bits;
        bool floatingPoint;
        std::string compression; // empty: plain AIFF
        std::vector<unsigned char> samples;
    };
    // Float samples stay unclipped float; integers are packed as in plain AIFF.
    std::vector<Case> const cases = {
        {"int.aifc", 16, false, "NONE", {0x40, 0x00, 0xC0, 0x00, 0x7F, 0xFF}},
        {"float.aifc", 32, true, "fl32", {0x3F, 0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x00, 0x3F, 0xC0, 0x00, 0x00}},
        {"float.aif", 32, true, "fl32", {0x3F, 0x00, 0x00, 0x00, 0xBF, 0x00, 0x00, 0x00, 0x3F, 0xC0, 0x00, 0x00}},
        {"int32.aiff", 32, false, "", {0x40, 0, 0, 0, 0xC0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}},
        {"float24.aiff", 24, true, "", {0x40, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0x00}},
        {"odd.aifc", 8, false, "NONE", {0x40, 0xC0, 0x7F, 0x00}},
    };
    // The .aifc extension alone gives AIFC with NONE compression for integers. 32-bit float output
    // gives fl32 whatever the extension, .aif included. A float request at 24 bits falls back to
    // plain integer AIFF. 1.5 stays float 0x3FC00000 but is clipped to the largest integer
    // otherwise, and the 3 bytes of 8-bit data get a pad byte.
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto const bytes = writeAiff(directory / c.name, 48000, c.bits, {{0.5f, -0.5f, 1.5f}}, c.floatingPoint);
        // An empty compression string makes WrittenHeader build a plain AIFF header.
        auto expected = WrittenHeader(1, zet::test::Rate48000, static_cast<unsigned int>(c.bits), 3, c.compression);
        EXPECT_EQ(bytes, expected.Raw(c.samples).Bytes());

        auto reader = AudioFileReader::CreateReaderFor(File((directory / c.name).c_str()));
        ASSERT_NE(reader, nullptr);
        // The reader reports floating point only for fl32 data; integer AIFC reads as integers.
        EXPECT_EQ(reader->IsFloatingPoint(), c.compression == "fl32");
        AudioBuffer samples(1, 3);
        ASSERT_TRUE(reader->ReadSamples(samples, 0, 3, 0));
        // For integers the clipped 1.5 reads back as the largest code over full scale, e.g.
        // 32767/32768 = 1 - 1/32768 at 16 bits.
        EXPECT_EQ(samples.GetReadPointer(0)[2], c.compression == "fl32" ? 1.5f : 1.0f - 1.0f / (1 << (c.bits - 1)));
    }
}

TEST_F(AiffFileWriterTest, SamplesKeepTheirMostSignificantBytesBigEndian)
{
    struct Case
    {
        int bits;
        std::vector<float> samples;
        std::vector<unsigned char> expected;
    };
    // Lower bits are dropped, not rounded: each last value would round up.
    std::vector<Case> const cases = {
        {8, {-1.0f, 0.0f, 1.0f, fromFullScale(0x12FFFFE0)}, {0x80, 0x00, 0x7F, 0x12}},
        {16, {0.5f, -0.5f, fromFullScale(0x1234FFE0)}, {0x40, 0x00, 0xC0, 0x00, 0x12, 0x34}},
        {24, {-1.0f, fromFullScale(0x123456E0)}, {0x80, 0x00, 0x00, 0x12, 0x34, 0x56}},
        {32, {1.0f, 1.5f, -3.0f, 0.5f}, {0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF,
                                         0x80, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00}},
    };
    // For 16 bits, 0x1234FFE0 keeps its top bytes 0x12 0x34, where rounding would give 0x1235. At
    // 32 bits, 1.0 and 1.5 clip to 0x7FFFFFFF and -3.0 clips to 0x80000000.
    for (auto const& c : cases)
    {
        std::string const path = directory / ("bits" + std::to_string(c.bits) + ".aiff");
        auto const bytes = writeAiff(path, 96000, c.bits, {c.samples});
        // Sample bytes start right after the 54-byte header.
        ASSERT_EQ(bytes.size(), 54u + c.expected.size()) << c.bits;
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + 54, bytes.end()), c.expected) << c.bits;
    }
}

TEST_F(AiffFileWriterTest, ChannelsAreInterleavedChannelZeroFirst)
{
    // Frames are written channel 0 first: frame 0 is 0x4000 then 0xC000, and frame 1 is 0x2000
    // (0.25) then 0x8000 (-1.0).
    auto const bytes = writeAiff(directory / "a.aiff", 22050, 16, {{0.5f, 0.25f}, {-0.5f, -1.0f}});
    // The rate's ten header bytes are given directly here and not through a named constant.
    auto expected = WrittenHeader(2, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 16, 2);
    expected.Raw({0x40, 0x00, 0xC0, 0x00, 0x20, 0x00, 0x80, 0x00});
    EXPECT_EQ(bytes, expected.Bytes());
}

TEST_F(AiffFileWriterTest, HeaderIsCompleteAtCreationAndWithoutSamples)
{
    std::string const path = directory / "empty.aiff";
    // The header is checked before any write and again after destruction. Both times it must
    // describe 2 channels, 24 bits and 0 frames in 54 bytes.
    auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 44100, 2, 24, false);
    auto const expected = WrittenHeader(2, zet::test::Rate44100, 24, 0).Bytes();
    EXPECT_EQ(ReadAllBytes(path), expected);
    writer.reset();
    EXPECT_EQ(ReadAllBytes(path), expected);
    EXPECT_EQ(expected.size(), 54u);
}

TEST_F(AiffFileWriterTest, RoundTripForEachDepthAndSeveralChannelCounts)
{
    for (int bits : {8, 16, 24, 32})
        for (unsigned int channels : {1u, 2u, 7u})
        {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
            // Values the depth holds exactly (a float holds 24 significant bits).
            std::uint32_t const mask = ~0u << (32 - std::min(bits, 24));
            unsigned int const frames = 1001;
            Channels input(channels, std::vector<float>(frames));
            for (unsigned int c = 0; c < channels; ++c)
                for (unsigned int f = 0; f < frames; ++f)
                {
                    // The unsigned multiplications wrap modulo 2^32 and give varied values that
                    // also differ between channels. The cast then reads the kept bits as a signed
                    // full-scale integer.
                    std::uint32_t const raw = (f * 7919u + c * 104729u) * 2654435761u;
                    input[c][f] = fromFullScale(static_cast<std::int32_t>(raw & mask));
                }
            // Puts the most negative value into every case, since the mixing may never produce it.
            input[0][0] = -1.0f;
            std::string const path = directory / "round.aiff";
            writeAiff(path, 88200, bits, input);

            auto reader = AudioFileReader::CreateReaderFor(File(path.c_str()));
            ASSERT_NE(reader, nullptr);
            EXPECT_EQ(reader->GetFormatName(), "AIFF File");
            EXPECT_EQ(reader->GetSampleRate(), 88200.0);
            EXPECT_EQ(reader->GetBitsPerSample(), bits);
            EXPECT_EQ(reader->GetNumChannels(), channels);
            ASSERT_EQ(reader->GetLengthInSamples(), frames);
            AudioBuffer output(channels, frames);
            ASSERT_TRUE(reader->ReadSamples(output, 0, frames, 0));
            for (unsigned int c = 0; c < channels; ++c)
                EXPECT_EQ(std::vector<float>(output.GetReadPointer(c), output.GetReadPointer(c) + frames), input[c]);
            // The reader is released before the file is removed, so the next depth and channel
            // count can reuse the same path.
            reader.reset();
            std::filesystem::remove(path);
        }
}

TEST_F(AiffFileWriterTest, FailedWriteLeavesExactlyTheFramesBefore)
{
    using zet::test::Road;
    // Each road is one of the two write paths, float buffers or packed bytes, and both must leave
    // the same file.
    for (Road const road : {Road::floats, Road::packed})
    {
        SCOPED_TRACE(road == Road::floats ? "floats" : "packed");
        std::string const path = directory / ("limited-" + std::to_string(static_cast<int>(road)) + ".aiff");
        // Only the first write succeeds. The file then holds 200 data bytes, i.e. 100 16-bit mono
        // frames, and the header counts exactly those 100 and none from the failed writes.
        auto const writes = zet::test::WritePastASizeLimit(path, 54, road);
        EXPECT_TRUE(writes.first);
        EXPECT_FALSE(writes.second);
        EXPECT_FALSE(writes.third);
        EXPECT_FALSE(writes.finished);
        auto const bytes = ReadAllBytes(path);
        ASSERT_EQ(bytes.size(), 54u + 200) << "bytes past the frames described";
        EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 54),
                  WrittenHeader(1, zet::test::Rate48000, 16, 100).Bytes());
    }
}

using AiffWriterAfterSilence = zet::test::WriterAfterSilence<AiffFileWriter>;

TEST_F(AiffFileWriterTest, SampleDataStopsShortOf4095MiB)
{
    using zet::test::Road;
    for (Road const road : {Road::floats, Road::packed})
    {
        SCOPED_TRACE(road == Road::floats ? "floats" : "packed");
        // 4095 MiB, i.e. 4095 << 20 bytes.
        unsigned long long const limit = 4095ULL << 20;
        std::string const path = directory / ("huge-" + std::to_string(static_cast<int>(road)) + ".aiff");
        File const file(path.c_str());
        // The silence takes limit - 4 - 16384 bytes at 2 bytes a frame. Adding the 8192-frame
        // block of 16384 bytes brings the data to 4 bytes below the limit.
        unsigned long long const silentFrames = (limit - 4 - 2 * 8192) / 2;
        auto writer = std::make_unique<AiffWriterAfterSilence>(file, silentFrames);
        AudioBuffer buffer(1, 8192);
        std::vector<char> packed;
        for (unsigned int i = 0; i < 8192; ++i)
        {
            // i << 16 as a full-scale integer is the 16-bit value i, so the float buffer and the
            // packed big-endian bytes carry the same samples. The largest, 8191 << 16, still fits
            // an int32.
            buffer.GetWritePointer(0)[i] = fromFullScale(static_cast<std::int32_t>(i << 16));
            packed.push_back(static_cast<char>(i >> 8));
            packed.push_back(static_cast<char>(i & 0xFF));
        }
        auto const write = [&](unsigned long long count) {
            return road == Road::floats ? writer->WriteSamples(buffer, 0, count, false)
                                        : writer->WritePackedFrames(packed.data(), count);
        };

        EXPECT_TRUE(write(8192)); // up to 4 bytes below the limit
        EXPECT_FALSE(write(2));   // would reach it exactly
        EXPECT_FALSE(write(1));   // would fit, but writing has stopped
        // The header must count the silent frames too, and the total fits the 32-bit frame field.
        unsigned long long const frames = silentFrames + 8192;
        auto const expectedHeader =
            WrittenHeader(1, zet::test::Rate48000, 16, static_cast<std::uint32_t>(frames)).Bytes();
        auto const headerNow = [&] {
            std::vector<unsigned char> bytes(54);
            std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), 54);
            return bytes;
        };
        EXPECT_EQ(headerNow(), expectedHeader); // finished as soon as writing stopped
        writer.reset();
        EXPECT_EQ(headerNow(), expectedHeader);
        // 54 header bytes plus data 4 bytes below the limit: the refused writes added nothing.
        EXPECT_EQ(std::filesystem::file_size(path), 54 + limit - 4);

        {
            auto reader = AudioFileReader::CreateReaderFor(file);
            ASSERT_EQ(reader->GetLengthInSamples(), static_cast<long long>(frames));
            // Reads the last 8193 frames: the final silent frame, which must read as 0, followed
            // by the block written.
            AudioBuffer tail(1, 8193);
            ASSERT_TRUE(reader->ReadSamples(tail, 0, 8193, frames - 8193));
            EXPECT_EQ(tail.GetReadPointer(0)[0], 0.0f);
            EXPECT_EQ(std::vector<float>(tail.GetReadPointer(0) + 1, tail.GetReadPointer(0) + 8193),
                      std::vector<float>(buffer.GetReadPointer(0), buffer.GetReadPointer(0) + 8192));
        }
    }
}
} // namespace
