/*
 * Checks MP3Frame::decodeHeader and VBRTagData::read against inputs built by hand, with one
 * parameterized case per header word or per tag. A header case gives a 32-bit word and the fields,
 * frequency and frame size it must decode to. A tag case builds a zeroed buffer that holds a
 * header word and a tag at a given offset, then compares what read reports with the values it
 * wrote.
 */
#include "zet/mp3/MP3Frame.h"
#include "zet/mp3/VBRTagData.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

using MP3Decoder::MP3Frame;
using MP3Decoder::VBRTagData;

namespace
{

struct HeaderCase
{
    unsigned int header;
    int layer;
    int lsf;
    bool mpeg25;
    bool hasCrc;
    int sampleRateIndex;
    int frequency;
    int numChannels;
    int frameSize;
};

class FrameHeaderTest : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(FrameHeaderTest, DecodesFieldsAndFrameSize)
{
    HeaderCase const expected = GetParam();
    MP3Frame frame;
    frame.decodeHeader(expected.header);
    EXPECT_EQ(frame.layer, expected.layer);
    EXPECT_EQ(frame.lsf, expected.lsf);
    EXPECT_EQ(frame.mpeg25, expected.mpeg25);
    EXPECT_EQ(frame.hasCrc, expected.hasCrc);
    EXPECT_EQ(frame.sampleRateIndex, expected.sampleRateIndex);
    EXPECT_EQ(frame.getFrequency(), expected.frequency);
    EXPECT_EQ(frame.numChannels, expected.numChannels);
    EXPECT_EQ(frame.frameSize, expected.frameSize);
    // Every case also expects outputChannel to be -1 right after decodeHeader.
    EXPECT_EQ(frame.outputChannel, -1);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, FrameHeaderTest,
    testing::Values(
        // MPEG-1 Layer I, CRC, 384 kbit/s, 32 kHz: 144 slots of 4 bytes.
        HeaderCase{0xFFFEC804, 1, 0, false, true, 2, 32000, 2, 572},
        // The same, padded: one more slot of 4 bytes.
        HeaderCase{0xFFFECA04, 1, 0, false, true, 2, 32000, 2, 576},
        // MPEG-1 Layer II, 32 kbit/s, 32 kHz, single channel.
        HeaderCase{0xFFFD18C0, 2, 0, false, false, 2, 32000, 1, 140},
        // MPEG-2 Layer II, 128 kbit/s, 24 kHz.
        HeaderCase{0xFFF5C400, 2, 1, false, false, 4, 24000, 2, 764},
        // MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 417 bytes with the header.
        HeaderCase{0xFFFB9064, 3, 0, false, false, 0, 44100, 2, 413},
        // MPEG-2.5 Layer III, 64 kbit/s, 8 kHz, padded, single channel.
        HeaderCase{0xFFE38AC0, 3, 1, true, false, 8, 8000, 1, 573},
        // Free format: the size comes from the distance to the next header.
        HeaderCase{0xFFFD0400, 2, 0, false, false, 1, 48000, 2, 0},
        HeaderCase{0xFFFF0000, 1, 0, false, false, 0, 44100, 2, 0}),
    [](auto const& info) {
        // Room for eight hex digits and the terminating null. The name joins layer, frequency and
        // header word, so each case gets a distinct, readable name in test output.
        char header[9];
        std::snprintf(header, sizeof(header), "%08X", info.param.header);
        return "Layer" + std::to_string(info.param.layer) + "_" + std::to_string(info.param.frequency) + "Hz_" +
               header;
    });

// One tag case. tagOffset is where the tag id goes: after the 4-byte header and the side
// information, which takes 32 bytes for MPEG-1 stereo, 17 for MPEG-1 mono and MPEG-2 stereo, and 9
// for MPEG-2.5 mono. flags chooses which optional fields follow. Cases with isTag false expect
// read to refuse, and their remaining fields go unused.
struct TagCase
{
    char const* what;
    unsigned int header;
    int tagOffset;
    char const* id;
    int flags;
    bool isTag;
    int tagSampleRate;
    int tagFrameSize;
    int qualityScale;
};

class VBRTagTest : public testing::TestWithParam<TagCase>
{
};

// Writes value big-endian, most significant byte first, which is the order the tag's fields are
// read in.
void putWord(unsigned char* at, unsigned int value)
{
    at[0] = static_cast<unsigned char>(value >> 24);
    at[1] = static_cast<unsigned char>(value >> 16);
    at[2] = static_cast<unsigned char>(value >> 8);
    at[3] = static_cast<unsigned char>(value);
}

TEST_P(VBRTagTest, ReadsTheTagAfterTheSideInformation)
{
    TagCase const tagCase = GetParam();
    // Zeroed, so any field the flags leave out reads as 0.
    unsigned char bytes[VBRTagData::BytesNeeded] = {};
    putWord(bytes, tagCase.header);
    unsigned char* field = bytes + tagCase.tagOffset;
    std::memcpy(field, tagCase.id, 4);
    field += 4;
    auto const append = [&field](unsigned int value) {
        putWord(field, value);
        field += 4;
    };
    // The optional fields follow the flags word in a fixed order: frame count (flag 1), byte count
    // (flag 2), a 100-byte table (flag 4) and quality (flag 8). Each is present only when its bit
    // is set.
    append(static_cast<unsigned int>(tagCase.flags));
    if (tagCase.flags & 1)
        append(1234);
    if (tagCase.flags & 2)
        append(567890);
    if (tagCase.flags & 4)
        for (int i = 0; i < 100; ++i)
            *field++ = static_cast<unsigned char>(i * 2);
    if (tagCase.flags & 8)
        append(77);

    VBRTagData tag;
    ASSERT_EQ(tag.read(bytes), tagCase.isTag);
    if (!tagCase.isTag)
        return;
    EXPECT_EQ(tag.flags, tagCase.flags);
    EXPECT_EQ(tag.frameCount, (tagCase.flags & 1) ? 1234 : 0);
    EXPECT_EQ(tag.byteCount, (tagCase.flags & 2) ? 567890 : 0);
    // The table entries are i * 2, so the last one, at index 99, is 198.
    EXPECT_EQ(tag.toc[99], (tagCase.flags & 4) ? 198 : 0);
    // qualityScale is -1 when flag 8 is absent, and 77, the appended value, when it is present.
    EXPECT_EQ(tag.qualityScale, tagCase.qualityScale);
    EXPECT_EQ(tag.tagSampleRate, tagCase.tagSampleRate);
    EXPECT_EQ(tag.tagFrameSize, tagCase.tagFrameSize);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, VBRTagTest,
    testing::Values(TagCase{"Mpeg1Stereo", 0xFFFB9000, 36, "Xing", 15, true, 44100, 417, 77},
                    TagCase{"Mpeg1Mono", 0xFFFB90C0, 21, "Info", 1, true, 44100, 417, -1},
                    TagCase{"Mpeg2Stereo", 0xFFF39000, 21, "Xing", 3, true, 22050, 261, -1},
                    TagCase{"Mpeg25Mono", 0xFFE388C0, 13, "Xing", 12, true, 8000, 576, 77},
                    TagCase{"TagAtTheStereoOffsetOfAMonoFrame", 0xFFFB90C0, 36, "Xing", 15, false, 0, 0, 0},
                    TagCase{"LayerII", 0xFFFD9000, 36, "Xing", 15, false, 0, 0, 0},
                    TagCase{"OtherId", 0xFFFB9000, 36, "Lame", 15, false, 0, 0, 0}),
    [](auto const& info) { return std::string(info.param.what); });

} // namespace
