/*
 * Tests the AIFF and AIFC reader against files assembled byte by byte: header fields, sample
 * encodings and their conversion to floats, marker collection, chunk walking with pad bytes,
 * lengths clamped to the bytes present, streamed and unfinished recordings, and refusal of broken
 * headers. Each case writes its bytes into a temporary directory through the fixture's write,
 * opens them with AiffFileReader and checks its getters or the floats read back. The read helper
 * pre-fills buffers with 9.0f so that any frame the reader fails to write stands out. The refusal
 * helper captures the error printed on standard error, which SetUp selects for notifications.
 */
#include "zet/audiofiles/formats/AiffFileReader.h"
#include "zet/audiofiles/AudioFilesManager.h"
#include "zet/containers/AudioBuffer.h"
#include "support/AiffBuilder.h"
#include "support/FileContents.h"
#include "support/MiscountedFile.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"
#include "zet/utils/ConsoleLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace zet;
using zet::test::Aiff;
using zet::test::ByteBuilder;
using zet::test::CommonChunk;
using zet::test::SoundChunk;
using zet::test::VersionChunk;

namespace
{
using Bytes = std::vector<unsigned char>;

// Takes the marker count and the declared chunk size apart from the marker bytes, so that cases
// can make either one disagree with what the chunk really holds.
ByteBuilder markerChunk(std::uint16_t count, std::vector<Bytes> const& markers, std::uint32_t declaredSize)
{
    ByteBuilder chunk;
    chunk.Text("MARK").Be32(declaredSize).Be16(count);
    for (auto const& marker : markers)
        chunk.Raw(marker);
    return chunk;
}

/** A marker with a name of up to 255 bytes, padded to an even length as AIFF wants. */
Bytes marker(std::uint16_t identifier, std::uint32_t position, std::string const& name)
{
    ByteBuilder bytes;
    // Each marker is a 16-bit id, a 32-bit position, a length byte and the name. The length byte
    // plus the name is odd when the name length is even, hence the pad: "A" gives 2 bytes and no
    // pad, "BC" gives 3 bytes plus one pad.
    bytes.Be16(identifier).Be32(position).Raw({static_cast<unsigned char>(name.size())}).Text(name);
    if (name.size() % 2 == 0)
        bytes.Zeros(1);
    return bytes.Bytes();
}

ByteBuilder markerChunk(std::vector<Bytes> const& markers)
{
    // Starts at 2 for the 16-bit marker count that precedes the markers.
    std::uint32_t size = 2;
    for (auto const& m : markers)
        size += static_cast<std::uint32_t>(m.size());
    return markerChunk(static_cast<std::uint16_t>(markers.size()), markers, size);
}

ByteBuilder chunk(std::string const& id, Bytes const& body)
{
    ByteBuilder bytes;
    // The declared size excludes the pad byte that follows an odd body; for example, a 3-byte body
    // is written with size 3 and then 4 bytes.
    bytes.Text(id).Be32(static_cast<std::uint32_t>(body.size())).Raw(body).Zeros(body.size() & 1);
    return bytes;
}

class AiffFileReaderTest : public testing::Test
{
protected:
    // Routes the reader's notifications to standard error, where refusal captures them.
    void SetUp() override { ConsoleLog::SetNotificationType(ConsoleLog::NotificationType::StandardError); }

    File write(Bytes const& bytes, std::string const& name = "in.aiff")
    {
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, bytes);
        return File(path.c_str());
    }

    /** numFrames frames of every channel from startFrame, as floats. */
    static std::vector<std::vector<float>> read(AiffFileReader& reader, unsigned long long numFrames,
                                                unsigned long long startFrame = 0)
    {
        // The fill value 9.0f cannot come from a reader that writes either a converted sample or
        // zero, so any untouched frame fails the comparison.
        AudioBuffer buffer(reader.GetNumChannels(), numFrames);
        for (unsigned int c = 0; c < reader.GetNumChannels(); ++c)
            std::fill(buffer.GetWritePointer(c), buffer.GetWritePointer(c) + numFrames, 9.0f);
        EXPECT_TRUE(reader.ReadSamples(buffer, 0, numFrames, startFrame));
        std::vector<std::vector<float>> channels;
        for (unsigned int c = 0; c < reader.GetNumChannels(); ++c)
            channels.emplace_back(buffer.GetReadPointer(c), buffer.GetReadPointer(c) + numFrames);
        return channels;
    }

    /** The message printed when the reader refuses the file. */
    std::string refusal(File const& file)
    {
        testing::internal::CaptureStderr();
        // Constructing the reader is what parses the header, so a refused file throws here and its
        // message is printed before the throw.
        EXPECT_THROW(AiffFileReader reader(file), Exception);
        return testing::internal::GetCapturedStderr();
    }

    zet::test::TemporaryDirectory directory;
};

TEST_F(AiffFileReaderTest, PlainStereo16BitFile)
{
    ByteBuilder frames;
    // Interleaved frames (0x8000, 0x7FFF) and (0x4000, 0): channel 0 reads -32768/32768 = -1 and
    // 16384/32768 = 0.5, channel 1 reads 32767/32768 and 0.
    frames.Be16(0x8000).Be16(0x7FFF).Be16(0x4000).Be16(0);
    AiffFileReader reader(write(Aiff("AIFF", {CommonChunk(2, 2, 16), SoundChunk(frames.Bytes())})));
    EXPECT_EQ(reader.GetFormatName(), "AIFF File");
    EXPECT_EQ(reader.GetDefaultFileExtensionForThisFormat(), ".aiff");
    EXPECT_EQ(reader.GetSampleRate(), 44100.0);
    EXPECT_EQ(reader.GetNumChannels(), 2u);
    EXPECT_EQ(reader.GetBitsPerSample(), 16);
    EXPECT_EQ(reader.GetLengthInSamples(), 2);
    EXPECT_FALSE(reader.IsFloatingPoint());
    EXPECT_TRUE(reader.CanReadSamples());
    auto const channels = read(reader, 2);
    EXPECT_EQ(channels[0], (std::vector<float>{-1.0f, 0.5f}));
    EXPECT_EQ(channels[1], (std::vector<float>{32767.0f / 32768.0f, 0.0f}));
}

TEST_F(AiffFileReaderTest, SampleRateIsTheIntegerPartOfTheExtendedNumber)
{
    // The fraction is dropped rather than rounded, so the half does not turn the rate into 22051.
    AiffFileReader reader(write(Aiff("AIFF", {CommonChunk(1, 0, 16, {0x40, 0x0D, 0xAC, 0x45, 0, 0, 0, 0, 0, 0}),
                                              SoundChunk({})})));
    EXPECT_EQ(reader.GetSampleRate(), 22050.0); // stored as 22050.5
}

TEST_F(AiffFileReaderTest, CompressionTypesAndDepths)
{
    struct Case
    {
        char const* compression; // empty: plain AIFF
        std::uint16_t bits;
        Bytes sample;
        float expected;
        bool floatingPoint;
    };
    std::vector<Case> const cases = {
        {"", 8, {0x80}, -1.0f, false},
        {"", 8, {0x40}, 0.5f, false},
        {"", 24, {0xC0, 0x00, 0x00}, -0.5f, false},
        {"", 32, {0x20, 0x00, 0x00, 0x00}, 0.25f, false},
        {"NONE", 16, {0x12, 0x34}, 0x1234 / 32768.0f, false},
        {"twos", 24, {0x12, 0x34, 0x56}, 0x123456 / 8388608.0f, false},
        {"sowt", 16, {0x34, 0x12}, 0x1234 / 32768.0f, false},
        {"sowt", 24, {0x56, 0x34, 0x12}, 0x123456 / 8388608.0f, false},
        {"sowt", 32, {0x00, 0x00, 0x00, 0xE0}, -0.25f, false},
        {"sowt", 8, {0xC0}, -0.5f, false},
        {"fl32", 32, {0x3F, 0xC0, 0x00, 0x00}, 1.5f, true},
        {"FL32", 32, {0xC0, 0x40, 0x00, 0x00}, -3.0f, true},
        // 64-bit floats read as floats round to the nearest; splits carry their bytes.
        {"fl64", 64, {0xBF, 0xB9, 0x99, 0x99, 0x99, 0x99, 0x99, 0x9A}, -0.1f, true},
        {"FL64", 64, {0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, 1.5f, true},
        // G.711 codes, one byte each whether the size says 8 bits or the 16 they decode to.
        {"alaw", 8, {0xD5}, 8 / 32768.0f, false},
        {"ulaw", 16, {0x80}, 32124 / 32768.0f, false},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::string(c.compression) + " " + std::to_string(c.bits));
        // Only an AIFC COMM chunk carries a compression type, so an empty type selects the plain
        // AIFF form.
        std::string const form = *c.compression == 0 ? "AIFF" : "AIFC";
        AiffFileReader reader(write(Aiff(form, {CommonChunk(1, 1, c.bits, zet::test::Rate48000, c.compression),
                                                SoundChunk(c.sample)})));
        // In sowt the bytes are reversed: 0x34 0x12 reads as 0x1234, and a single 8-bit byte reads
        // the same in either order. Upper and lower case spellings of the float types are both
        // accepted.
        EXPECT_EQ(reader.IsFloatingPoint(), c.floatingPoint);
        EXPECT_TRUE(reader.CanReadSamples());
        EXPECT_EQ(read(reader, 1)[0][0], c.expected);
    }
}

TEST_F(AiffFileReaderTest, MarkersAreCollectedInFileOrder)
{
    // "A" needs no pad byte after its name, "BC" needs one.
    auto const markers = markerChunk({marker(7, 100, "A"), marker(3, 50, "BC")});
    // MARK sits before SSND, so the final read also shows that the reader skipped the marker chunk
    // by its size.
    AiffFileReader reader(write(Aiff("AIFF", {CommonChunk(1, 1, 16), markers, SoundChunk({0x40, 0x00})})));
    auto const& found = reader.GetMetadata().markers;
    ASSERT_EQ(found.Size(), 2u);
    EXPECT_EQ(*found[0], (AudioFilesMetadata::Marker{7, 100, "A"}));
    EXPECT_EQ(*found[1], (AudioFilesMetadata::Marker{3, 50, "BC"}));
    EXPECT_EQ(read(reader, 1)[0][0], 0.5f); // the chunk after the markers is found
}

TEST_F(AiffFileReaderTest, MarkersStopAtTheEndOfTheirChunk)
{
    auto const first = marker(1, 10, "one");
    auto const second = marker(2, 20, "second");
    struct Case
    {
        char const* name;
        ByteBuilder markers;
        std::size_t expected;
    };
    // The second marker needs 7 bytes before its 6-byte name, so 8 bytes of room cut the name and
    // 3 bytes cut even the id and position. In each case only the markers that fit whole inside
    // the declared size are kept.
    std::vector<Case> const cases = {
        {"count beyond the markers", markerChunk(5, {first, second}, 2 + first.size() + second.size()), 2},
        {"second name beyond the size", markerChunk(2, {first, second}, 2 + first.size() + 8), 1},
        {"second marker beyond the size", markerChunk(2, {first, second}, 2 + first.size() + 3), 1},
        {"size beyond the file", markerChunk(9, {first}, 0x7FFFFFFF), 1},
    };
    for (auto const& c : cases)
    {
        // The chunk comes last so that its size cannot hide the sound data.
        AiffFileReader reader(write(Aiff("AIFF", {CommonChunk(1, 1, 16), SoundChunk({0x40, 0x00}), c.markers})));
        EXPECT_EQ(reader.GetMetadata().markers.Size(), c.expected) << c.name;
        // A length of 1 shows that the sound chunk before the broken MARK was still taken.
        EXPECT_EQ(reader.GetLengthInSamples(), 1) << c.name;
    }
}

TEST_F(AiffFileReaderTest, ParsingEndsOnceCommonSoundAndVersionAreKnown)
{
    auto const markers = markerChunk({marker(1, 0, "late")});
    // COMM, SSND and the version chunk come first, so parsing ends before MARK and its marker is
    // never collected.
    AiffFileReader reader(write(Aiff("AIFC", {CommonChunk(1, 1, 16, zet::test::Rate44100, "NONE"),
                                              SoundChunk({0x40, 0x00}), VersionChunk(), markers})));
    EXPECT_EQ(reader.GetMetadata().markers.Size(), 0u);
    EXPECT_EQ(reader.GetLengthInSamples(), 1);
}

TEST_F(AiffFileReaderTest, ChunksBeforeTheSoundDataAreSkippedWithTheirPadByte)
{
    // ANNO has a 3-byte body and so a pad byte; COMT has an even body and none. Reaching the
    // frames proves both were skipped by the right amount.
    auto const annotation = chunk("ANNO", {'o', 'd', 'd'});
    auto const comment = chunk("COMT", Bytes(26, 0x11));
    Bytes const frames = {0x12, 0x34, 0x56, 0x78};
    AiffFileReader reader(write(Aiff("AIFF", {comment, CommonChunk(1, 2, 16), annotation, SoundChunk(frames, 4)})));
    EXPECT_EQ(reader.GetLengthInSamples(), 2);
    EXPECT_EQ(read(reader, 2)[0], (std::vector<float>{0x1234 / 32768.0f, 0x5678 / 32768.0f}));
}

TEST_F(AiffFileReaderTest, LengthCountsOnlyTheFramesTheFileHolds)
{
    Bytes const twoFrames = {0x10, 0x00, 0x20, 0x00};
    ByteBuilder truncated; // the chunk claims far more than the file holds
    // The sizes are 0xFFFFFFF0 for the truncated chunk, a negative 0xFFFFFFF8 offset, and an
    // offset of 100 in a chunk of 12 bytes whose 8 header bytes leave only 4 bytes of frames.
    truncated.Text("SSND").Be32(0xFFFFFFF0).Be32(0).Be32(0).Raw(twoFrames);
    ByteBuilder negativeOffset;
    negativeOffset.Text("SSND").Be32(12).Be32(0xFFFFFFF8).Be32(0).Raw(twoFrames);
    ByteBuilder offsetBeyondChunk;
    offsetBeyondChunk.Text("SSND").Be32(12).Be32(100).Be32(0).Raw(twoFrames);
    struct Case
    {
        char const* name;
        std::vector<ByteBuilder> chunks;
        long long expected;
    };
    // The length is the smaller of the announced count and the whole frames present. A count of
    // 0xFFFFFFFF, a negative offset, or an offset past the chunk gives 0 frames rather than a
    // wrapped or huge length.
    std::vector<Case> const cases = {
        {"as announced", {CommonChunk(1, 2, 16), SoundChunk(twoFrames)}, 2},
        {"fewer announced", {CommonChunk(1, 1, 16), SoundChunk(twoFrames)}, 1},
        {"more announced than the chunk holds",
         {CommonChunk(1, 1000, 16), SoundChunk(twoFrames), chunk("APPL", Bytes(40, 0x7F))}, 2},
        {"common after the sound data", {SoundChunk(twoFrames), CommonChunk(1, 1000, 16)}, 2},
        {"truncated chunk", {CommonChunk(1, 0x7FFFFFFF, 16), truncated}, 2},
        {"negative frame count", {CommonChunk(1, 0xFFFFFFFF, 16), SoundChunk(twoFrames)}, 0},
        {"negative offset", {CommonChunk(1, 2, 16), negativeOffset}, 0},
        {"offset beyond the chunk", {CommonChunk(1, 2, 16), offsetBeyondChunk}, 0},
    };
    for (auto const& c : cases)
    {
        AiffFileReader reader(write(Aiff("AIFF", c.chunks)));
        EXPECT_EQ(reader.GetLengthInSamples(), c.expected) << c.name;
        // Three frames are read from a file holding at most two, so the third must come back as
        // zero rather than the 9.0f fill; when two frames exist, the second, 0x2000, is 8192/32768
        // = 0.25.
        auto const samples = read(reader, 3)[0];
        EXPECT_EQ(samples[2], 0.0f) << c.name;
        if (c.expected == 2)
        {
            EXPECT_EQ(samples[1], 0.25f) << c.name;
        }
    }
}

TEST_F(AiffFileReaderTest, ReadsFromAnyFramePastTheEndGiveZeros)
{
    // Frame f of channel c holds 0x1000 * (f + 1) + c, so reading 4 frames from frame 1 gives
    // frames 1 and 2, then two zeros past the end of the 3-frame file.
    AiffFileReader reader(write(zet::test::PcmAiff(2, 16, 3, [](unsigned int f, unsigned int c) {
        return static_cast<std::int64_t>(0x1000 * (f + 1) + c);
    })));
    auto const channels = read(reader, 4, 1);
    EXPECT_EQ(channels[0], (std::vector<float>{0x2000 / 32768.0f, 0x3000 / 32768.0f, 0.0f, 0.0f}));
    EXPECT_EQ(channels[1], (std::vector<float>{0x2001 / 32768.0f, 0x3001 / 32768.0f, 0.0f, 0.0f}));
    EXPECT_EQ(read(reader, 2, 10)[1], std::vector<float>(2, 0.0f));
}

TEST_F(AiffFileReaderTest, LongReadsAndLargeFramesCrossStagingBlocks)
{
    struct Case
    {
        unsigned int channels;
        unsigned int bits;
        unsigned int frames;
    };
    // Many frames in several staging blocks; frames larger than 5760 bytes.
    for (auto const& c : {Case{1, 16, 100000}, Case{3, 24, 40000}, Case{2000, 24, 5}, Case{1500, 32, 40}})
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        auto const sample = [&](unsigned int f, unsigned int ch) {
            // The shift keeps the top bits of a hashed 32-bit value, giving a pattern that fits
            // the depth and varies across frames and channels.
            return static_cast<std::int64_t>((f * 7919u + ch * 104729u) * 2654435761u >> (32 - c.bits));
        };
        AiffFileReader reader(write(zet::test::PcmAiff(c.channels, c.bits, c.frames, sample)));
        AudioBuffer buffer(c.channels, c.frames);
        ASSERT_TRUE(reader.ReadSamples(buffer, 0, c.frames, 0));
        for (unsigned int ch : {0u, c.channels / 2, c.channels - 1})
            for (unsigned int f = 0; f < c.frames; ++f)
            {
                // Shifting the sample back to the top of 32 bits and dividing by 2^31 gives the
                // same float as dividing the raw sample by 2^(bits-1); for 16 bits, 0x4000 << 16
                // over 2^31 is 0.5.
                auto const raw = static_cast<std::uint32_t>(sample(f, ch)) << (32 - c.bits);
                ASSERT_EQ(buffer.GetReadPointer(ch)[f], static_cast<std::int32_t>(raw) / 2147483648.0f)
                    << "channel " << ch << " frame " << f;
            }
    }
}

TEST_F(AiffFileReaderTest, UnreadableDepthsKeepTheirHeaderButCannotBeRead)
{
    // 33, 64 and 0xFFF0 bits as integers, and fl32 declared with 16 bits, are depths the reader
    // cannot decode, yet the header still parses and reports one channel.
    for (auto const& common : {CommonChunk(1, 4, 33), CommonChunk(1, 4, 64), CommonChunk(1, 4, 0xFFF0),
                               CommonChunk(1, 4, 16, zet::test::Rate44100, "fl32")})
    {
        File const file = write(Aiff("AIFC", {common, SoundChunk(Bytes(32, 0x11))}));
        AiffFileReader reader(file);
        EXPECT_FALSE(reader.CanReadSamples());
        EXPECT_EQ(reader.GetNumChannels(), 1u);
        EXPECT_FALSE(AudioFilesManager::ReallyCanHandleThisFile(file));
    }
}

TEST_F(AiffFileReaderTest, InvalidHeadersAreRefused)
{
    ByteBuilder shortCommon;
    // COMM declares 16 bytes where a plain COMM needs 18.
    shortCommon.Text("COMM").Be32(16).Be16(1).Be32(1).Be16(16).Raw(zet::test::Rate44100).Zeros(2);
    ByteBuilder compressionCutShort;
    // The declared 20 bytes leave room for only the first two characters of the compression type.
    compressionCutShort.Text("COMM").Be32(20).Be16(1).Be32(1).Be16(16).Raw(zet::test::Rate44100).Text("so");
    ByteBuilder notForm;
    notForm.Text("RIFX").Be32(4).Text("AIFF");
    ByteBuilder oddChunkWithoutPad;
    // A 5-byte body with no pad byte shifts every later chunk id by one byte, so the SSND chunk is
    // never found where it should be.
    oddChunkWithoutPad.Text("APPL").Be32(5).Raw(Bytes(5, 0x7F));
    struct Case
    {
        char const* name;
        Bytes bytes;
    };
    std::vector<Case> const cases = {
        {"no FORM", notForm.Bytes()},
        {"wrong form type", Aiff("WAVE", {CommonChunk(1, 1, 16), SoundChunk({0, 0})})},
        {"no COMM", Aiff("AIFF", {SoundChunk({0, 0})})},
        {"rate 0.5",
         Aiff("AIFF", {CommonChunk(1, 1, 16, {0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}), SoundChunk({0, 0})})},
        {"rate 2^64",
         Aiff("AIFF", {CommonChunk(1, 1, 16, {0x40, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0}), SoundChunk({0, 0})})},
        {"unknown compression", Aiff("AIFC", {CommonChunk(1, 1, 16, zet::test::Rate44100, "comp"), SoundChunk({0, 0})})},
        {"compression cut short", Aiff("AIFC", {compressionCutShort, SoundChunk({0, 0})})},
        {"short COMM", Aiff("AIFF", {shortCommon, SoundChunk({0, 0})})},
        {"unknown version first", Aiff("AIFC", {VersionChunk(1), CommonChunk(1, 1, 16), SoundChunk({0, 0})})},
        {"channel count with its top bit set", Aiff("AIFF", {CommonChunk(0x8002, 1, 16), SoundChunk({0, 0, 0, 0})})},
        {"no channels", Aiff("AIFF", {CommonChunk(0, 1, 16), SoundChunk({0, 0})})},
        {"FORM alone", {'F', 'O', 'R', 'M'}},
        {"empty FORM", Aiff("AIFF", {})},
        // Frames announced, but no sound data chunk holds them: a copy cut short, or a chunk
        // written without its pad byte.
        {"no sound data", Aiff("AIFF", {CommonChunk(1, 1000, 16), chunk("APPL", Bytes(40, 0x7F))})},
        {"odd chunk without its pad byte", Aiff("AIFF", {CommonChunk(1, 1, 16), oddChunkWithoutPad, SoundChunk({0, 0})})},
    };
    for (auto const& c : cases)
    {
        File const file = write(c.bytes);
        std::string const printed = refusal(file);
        // The message must name the full path of the refused file.
        EXPECT_NE(printed.find("file \"" + file.GetFullPathName().ToStdString() + "\" is not a valid AIFF file"),
                  std::string::npos)
            << c.name << ": " << printed;
        EXPECT_FALSE(AudioFilesManager::ReallyCanHandleThisFile(file)) << c.name;
    }
}

TEST_F(AiffFileReaderTest, ReaderIsMadeForFilesDetectedAsAiff)
{
    auto const bytes = zet::test::PcmAiff(1, 16, 2, [](unsigned int, unsigned int) { return 0; });
    // The reader is chosen from the bytes, not the name: a .wav name, an upper-case extension or
    // none at all still gives the AIFF reader, while RIFF bytes named .aiff give none.
    for (char const* name : {"take.aiff", "take.AIF", "take.wav", "take"})
    {
        auto reader = AudioFileReader::CreateReaderFor(write(bytes, name));
        ASSERT_NE(reader, nullptr) << name;
        EXPECT_EQ(reader->GetFormatName(), "AIFF File") << name;
    }
    EXPECT_EQ(AiffFileReader::CreateReaderFor(write(zet::test::CountingWav(1, 2), "riff.aiff")), nullptr);
}

TEST_F(AiffFileReaderTest, StreamedAndEmptyChunkLayoutsReadEveryFrame)
{
    constexpr unsigned int frames = 30000; // more than one staging block
    auto const value = [](unsigned int frame, unsigned int channel) {
        return static_cast<std::int64_t>(static_cast<std::int16_t>(frame * 7919u + channel * 104729u));
    };
    Bytes const samples = zet::test::Frames(2, 16, frames, value);
    Bytes partialLastFrame = samples;
    // The two stray bytes are half of a 4-byte stereo 16-bit frame; the length stays at the whole
    // frames.
    partialLastFrame.insert(partialLastFrame.end(), {1, 2}); // half a frame
    auto const common = CommonChunk(2, frames, 16);
    auto const unwrittenCommon = CommonChunk(2, 0, 16); // a streaming writer's frame count
    std::uint32_t const headerBytes = 4 + 26 + 16; // form type, COMM and SSND up to its frames
    struct Case
    {
        char const* name;
        Bytes bytes;
    };
    std::vector<Case> const cases = {
        {"empty chunk before COMM", Aiff("AIFF", {chunk("APPL", {}), common, SoundChunk(samples)})},
        {"empty chunk before SSND", Aiff("AIFF", {common, chunk("ANNO", {}), SoundChunk(samples)})},
        // As ffmpeg writes into a pipe.
        {"streamed, sizes and count 0", Aiff("AIFF", {unwrittenCommon, SoundChunk(samples, 0, 0)}, 0)},
        {"streamed, SSND size 0 where the FORM ends", Aiff("AIFF", {unwrittenCommon, SoundChunk(samples, 0, 0)}, headerBytes)},
        {"streamed, SSND size all ones", Aiff("AIFF", {unwrittenCommon, SoundChunk(samples, 0, 0xFFFFFFFF)}, 0)},
        {"streamed, a partial last frame", Aiff("AIFF", {unwrittenCommon, SoundChunk(partialLastFrame, 0, 0)}, 0)},
        // Read on past the FORM's end until the sound data is found, as ffmpeg reads it.
        {"FORM size ending before SSND", Aiff("AIFF", {common, chunk("ANNO", Bytes(4, 0)), SoundChunk(samples)}, 4 + 26)},
    };
    for (auto const& c : cases)
    {
        AiffFileReader reader(write(c.bytes));
        ASSERT_EQ(reader.GetLengthInSamples(), frames) << c.name;
        auto const channels = read(reader, frames);
        for (unsigned int channel = 0; channel < 2; ++channel)
            for (unsigned int frame = 0; frame < frames; ++frame)
                ASSERT_EQ(channels[channel][frame], static_cast<float>(value(frame, channel)) / 32768.0f)
                    << c.name << ": channel " << channel << " frame " << frame;
    }
}

TEST_F(AiffFileReaderTest, ReadsFailOnceTheFileHasShrunk)
{
    File const file = write(zet::test::PcmAiff(2, 16, 1000, [](unsigned int f, unsigned int) {
        return static_cast<std::int64_t>(f);
    }));
    AiffFileReader reader(file);
    // 54 bytes are the 8-byte FORM header plus the 46 header bytes noted below, so 100 stereo
    // 16-bit frames of 4 bytes remain after the truncate.
    ASSERT_EQ(truncate(file.GetFullPathName().GetCharPointer().GetAddress(), 54 + 100 * 4), 0);
    AudioBuffer buffer(2, 1000);
    EXPECT_TRUE(reader.ReadSamples(buffer, 0, 100, 0));
    // Reading 1000 frames now needs bytes the file no longer holds, and the read reports failure
    // instead of returning zeros.
    EXPECT_FALSE(reader.ReadSamples(buffer, 0, 1000, 0));
}
} // namespace

TEST_F(AiffFileReaderTest, UnfinishedRecordingsAreReadToTheEndAndCopiesCutShortToTheirLastFrame)
{
    constexpr unsigned int frames = 3000;
    auto const value = [](unsigned int frame, unsigned int channel) {
        return static_cast<std::int64_t>(static_cast<std::int16_t>(frame * 7919u + channel * 104729u));
    };
    Bytes const samples = zet::test::Frames(2, 16, frames, value);
    std::uint32_t const header = 4 + 26 + 16; // form type, COMM and SSND up to its frames
    auto const finished = Aiff("AIFF", {CommonChunk(2, frames, 16), SoundChunk(samples)});
    struct Case
    {
        char const* name;
        Bytes bytes;
        long long length;
        std::optional<unsigned long long> counted; // where the header counts other frames
    };
    // The first header update counts 100 frames, with an SSND size of 8 + 400 for its offset and
    // block size fields plus 100 frames of 4 bytes, yet the file holds all 3000. The cut copy
    // keeps 2749 whole frames plus 3 stray bytes, so its length is 2749.
    std::vector<Case> const cases = {
        {"count and SSND size 0, FORM size of the whole file",
         Aiff("AIFF", {CommonChunk(2, 0, 16), SoundChunk(samples, 0, 0)}, header + frames * 4), frames, 0},
        {"count and sizes of the first header update",
         Aiff("AIFF", {CommonChunk(2, 100, 16), SoundChunk(samples, 0, 8 + 400)}, header + 400), frames, 100},
        {"an empty SSND chunk, then another chunk",
         Aiff("AIFF", {CommonChunk(2, 0, 16), SoundChunk({}), chunk("ANNO", Bytes(40, 'x'))}), 0, std::nullopt},
        {"cut short", {finished.begin(), finished.begin() + 8 + header + 2749 * 4 + 3}, 2749, frames},
        {"finished", finished, frames, std::nullopt},
    };
    for (auto const& c : cases)
    {
        File const file = write(c.bytes);
        AiffFileReader reader(file);
        ASSERT_EQ(reader.GetLengthInSamples(), c.length) << c.name;
        zet::test::ExpectMiscount(reader, file, c.counted, static_cast<unsigned long long>(c.length), c.name);
        auto const channels = read(reader, static_cast<unsigned long long>(c.length));
        for (unsigned int channel = 0; channel < 2; ++channel)
            for (unsigned int frame = 0; frame < c.length; ++frame)
                ASSERT_EQ(channels[channel][frame], static_cast<float>(value(frame, channel)) / 32768.0f)
                    << c.name << ": channel " << channel << " frame " << frame;
    }
}

TEST_F(AiffFileReaderTest, EveryWholeRateAHeaderStoresIsRead)
{
    std::vector<std::pair<double, Bytes>> const rates = {
        {1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {3, {0x40, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
        {2147483647, {0x40, 0x1D, 0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0}},
    };
    for (auto const& [rate, bytes] : rates)
    {
        // The length is checked as well, so the sound data is still located with extreme rates in
        // the header.
        AiffFileReader reader(write(Aiff("AIFF", {CommonChunk(1, 2, 16, bytes), SoundChunk({1, 2, 3, 4})})));
        EXPECT_EQ(reader.GetSampleRate(), rate);
        EXPECT_EQ(reader.GetLengthInSamples(), 2);
    }
}
