/*
 * Tests how BWAVChunk::CreateFrom reads a Broadcast WAV bext body from a stream and how GetAll
 * exposes it as named string pairs. bextBody lays out the 602-byte fixed part: description at 0,
 * originator at 256, originator reference at 288, date at 320, time at 330, time reference words
 * at 338 and 342, version at 346, UMID at 348 and reserved bytes from 412. The coding history
 * follows that fixed part. The cases cover how the chunk size limits the coding history, including
 * negative and huge sizes, streams that end early, the 64-bit time reference, and clear.
 */
#include "zet/audiofiles/metadata/BWAVChunk.h"

#include "support/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

using zet::BWAVChunk;
using zet::String;
using zet::StringArray;
using zet::test::MemoryInputStream;

namespace
{
using Bytes = std::vector<unsigned char>;

// Size of the bext body up to where the coding history starts.
constexpr int fixedSize = 602;

String text(std::string const& bytes)
{
    return String(bytes);
}

/** A text field as stored: the text, then zeros up to the field's width. */
String padded(std::string const& value, unsigned long width)
{
    // Needs value.size() <= width, or the subtraction wraps.
    return text(value + std::string(width - value.size(), '\0'));
}

void put(Bytes& bytes, unsigned long offset, std::string const& value)
{
    // Overwrites bytes in place from offset, so the vector must already be long enough.
    std::copy(value.begin(), value.end(), bytes.begin() + static_cast<long>(offset));
}

void putLittleEndian(Bytes& bytes, unsigned long offset, unsigned long long value, unsigned int width)
{
    for (unsigned int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

/** A bext body with every fixed field set, followed by codingHistory. */
Bytes bextBody(std::string const& codingHistory)
{
    Bytes body(fixedSize, 0);
    put(body, 0, "Interview, take 3");
    put(body, 256, "Field recorder");
    put(body, 288, "REF-0042");
    put(body, 320, "2024-01-31");
    put(body, 330, "12:34:56");
    // A low word of 0 and a high word of 1 join to 4294967296.
    putLittleEndian(body, 338, 0, 4);
    putLittleEndian(body, 342, 1, 4);
    putLittleEndian(body, 346, 2, 2);
    // The first four UMID bytes; the remaining 60 of its 64 bytes stay zero.
    put(body, 348, "\x06\x0a\x2b\xff");
    std::fill(body.begin() + 412, body.begin() + fixedSize, 0xEE); // reserved: never kept
    body.insert(body.end(), codingHistory.begin(), codingHistory.end());
    return body;
}

Bytes concatenated(std::string const& before, Bytes const& middle, std::string const& after)
{
    Bytes all(before.begin(), before.end());
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), after.begin(), after.end());
    return all;
}
} // namespace

TEST(BWAVChunkTest, ReadsEveryFieldFromTheCurrentPositionAndStopsAtTheChunkEnd)
{
    std::string const history("A=PCM,F=48000,W=24,M=stereo\r\n");
    std::string const header("bext\x37\x02\x00\x00", 8);
    MemoryInputStream stream(concatenated(header, bextBody(history), "data...."));
    // Reading starts at the current position, past the 8-byte header, and must stop at the chunk
    // end so the following data bytes come next.
    stream.SetPosition(8);
    int const chunkSize = fixedSize + static_cast<int>(history.size());

    BWAVChunk const chunk = BWAVChunk::CreateFrom(stream, chunkSize);
    EXPECT_EQ(stream.GetPosition(), 8 + chunkSize);

    // The UMID is reported as the decimal form of each of its 64 bytes, joined. Bytes 0x06, 0x0A,
    // 0x2B and 0xFF followed by 60 zero bytes give "6", "10", "43", "255" and then 60 "0". Text
    // fields keep their zero padding, while date and time fill their widths exactly.
    zet::StringPairArray const all = chunk.GetAll();
    EXPECT_EQ(all.GetKeys(), (StringArray{"bwav description", "bwav originator", "bwav originator ref",
                                          "bwav origination date", "bwav origination time", "bwav time reference",
                                          "bwav smpte umid", "bwav bwf version", "bwav coding history"}));
    EXPECT_EQ(all.GetValue("bwav description"), padded("Interview, take 3", 256));
    EXPECT_EQ(all.GetValue("bwav originator"), padded("Field recorder", 32));
    EXPECT_EQ(all.GetValue("bwav originator ref"), padded("REF-0042", 32));
    EXPECT_EQ(all.GetValue("bwav origination date"), text("2024-01-31"));
    EXPECT_EQ(all.GetValue("bwav origination time"), text("12:34:56"));
    EXPECT_EQ(all.GetValue("bwav time reference"), "4294967296");
    // Bytes are unsigned: 0xFF is "255", never "-1".
    EXPECT_EQ(all.GetValue("bwav smpte umid"), text("61043255" + std::string(60, '0')));
    EXPECT_EQ(all.GetValue("bwav bwf version"), "2");
    // The mixed-case key is expected to find the same entry as "bwav coding history".
    EXPECT_EQ(all.GetValue("BWAV Coding History"), text(history));

    // The 0xEE bytes written into the reserved area must not reach the chunk's reserved field.
    for (char byte : chunk.reserved)
        EXPECT_EQ(byte, 0);
}

TEST(BWAVChunkTest, CodingHistoryIsWhatTheChunkSizeLeavesAfterTheFixedFields)
{
    std::string const history("ab\0cd\0ef", 8);
    struct Case
    {
        int chunkSize;
        String expectedHistory;
    };
    // A size of 605 leaves 3 bytes after the fixed part, "ab" plus a kept zero byte. Sizes below
    // 602, including negative ones, leave no history.
    Case const cases[] = {
        {602, ""},
        {610, text(history)},
        {605, text(std::string("ab\0", 3))},
        // Too short to hold the fixed fields: they are read in full all the same.
        {600, ""},
        {0, ""},
        {-1, ""},
        {INT_MIN, ""},
    };

    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.chunkSize);
        // The trailing LIST bytes show that history reading stops at the chunk size, not at the
        // stream end.
        MemoryInputStream stream(concatenated("", bextBody(history), "LIST...."));

        BWAVChunk const chunk = BWAVChunk::CreateFrom(stream, c.chunkSize);

        EXPECT_EQ(chunk.codingHistory, c.expectedHistory);
        // The fixed fields must read correctly for every size.
        EXPECT_EQ(chunk.GetAll().GetValue("bwav origination time"), "12:34:56");
    }
}

TEST(BWAVChunkTest, TimeReferenceJoinsBothWordsIntoOneSignedNumber)
{
    struct Case
    {
        unsigned int low;
        unsigned int high;
        char const* expected;
    };
    // The value is high * 2^32 + low: for 48000 and 2 this is 8589934592 + 48000 = 8589982592. A
    // high word of 0x7FFFFFFF with a full low word gives the largest signed 64-bit value.
    Case const cases[] = {
        {0, 0, "0"},
        {0, 1, "4294967296"},
        {0xFFFFFFFFu, 0, "4294967295"},
        {48000, 2, "8589982592"},
        {0xFFFFFFFFu, 0x7FFFFFFFu, "9223372036854775807"},
    };

    for (Case const& c : cases)
    {
        BWAVChunk chunk;
        chunk.timeReferenceLow = c.low;
        chunk.timeReferenceHigh = c.high;
        EXPECT_EQ(chunk.GetAll().GetValue("bwav time reference"), c.expected) << c.low << " " << c.high;
    }
}

TEST(BWAVChunkTest, ShortBodyAtTheEndOfTheStreamReadsMissingBytesAsZero)
{
    Bytes body = bextBody("");
    body.resize(292); // ends inside the originator reference
    MemoryInputStream stream(body);

    // The stream ends four bytes into the originator reference, so the rest of that field and
    // every later field read back as zeros.
    BWAVChunk const chunk = BWAVChunk::CreateFrom(stream, fixedSize);

    zet::StringPairArray const all = chunk.GetAll();
    EXPECT_EQ(all.GetValue("bwav originator"), padded("Field recorder", 32));
    EXPECT_EQ(all.GetValue("bwav originator ref"), padded("REF-", 32));
    EXPECT_EQ(all.GetValue("bwav origination date"), padded("", 10));
    EXPECT_EQ(all.GetValue("bwav time reference"), "0");
    EXPECT_EQ(all.GetValue("bwav smpte umid"), text(std::string(64, '0')));
    EXPECT_EQ(all.GetValue("bwav bwf version"), "0");
    EXPECT_TRUE(chunk.codingHistory.IsEmpty());
    EXPECT_TRUE(stream.IsExhausted());
}

TEST(BWAVChunkTest, HugeChunkSizeReadsOnlyWhatTheStreamHolds)
{
    std::string const history(98, 'h');
    MemoryInputStream stream(bextBody(history));

    // INT_MAX must not cause a read request larger than the stream. The history is simply the 98
    // bytes the stream holds after the fixed part.
    BWAVChunk const chunk = BWAVChunk::CreateFrom(stream, INT_MAX);

    EXPECT_EQ(chunk.codingHistory, text(history));
    EXPECT_LE(stream.GetLargestReadRequest(), stream.GetTotalLength());
}

TEST(BWAVChunkTest, ClearZeroesEveryFixedFieldAndKeepsTheCodingHistory)
{
    MemoryInputStream stream(bextBody("history"));
    BWAVChunk chunk = BWAVChunk::CreateFrom(stream, fixedSize + 7);

    chunk.clear();

    zet::StringPairArray const all = chunk.GetAll();
    // Cleared text fields read back as zeros at their full widths, and the UMID as 64 "0" digits.
    EXPECT_EQ(all.GetValue("bwav description"), padded("", 256));
    EXPECT_EQ(all.GetValue("bwav originator"), padded("", 32));
    EXPECT_EQ(all.GetValue("bwav originator ref"), padded("", 32));
    EXPECT_EQ(all.GetValue("bwav origination date"), padded("", 10));
    EXPECT_EQ(all.GetValue("bwav origination time"), padded("", 8));
    EXPECT_EQ(all.GetValue("bwav time reference"), "0");
    EXPECT_EQ(all.GetValue("bwav smpte umid"), text(std::string(64, '0')));
    EXPECT_EQ(all.GetValue("bwav bwf version"), "0");
    EXPECT_EQ(all.GetValue("bwav coding history"), "history");
}
