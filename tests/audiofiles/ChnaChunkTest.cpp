/*
 * Builds chna chunk bodies byte by byte and checks what ChnaChunk::CreateFrom reads from them. A
 * body is two little-endian 16-bit counts followed by 40-byte entries: a 16-bit track index, three
 * zero-padded text fields of 12, 14 and 11 bytes, and one pad byte. The tests pin down how many
 * entries a chunk size allows, that reading starts at the stream's current position and ends right
 * after the chunk, how zeros in text fields are kept, and what is read when the stream ends before
 * the size it was given.
 */
#include "zet/audiofiles/metadata/ChnaChunk.h"

#include "support/MemoryInputStream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zet::ChnaChunk;
using zet::String;
using zet::StringArray;
using zet::test::MemoryInputStream;

namespace
{
using Bytes = std::vector<unsigned char>;

// One entry as chnaBody writes it; appendField cuts or zero-pads each text to the width noted
// beside it.
struct Entry
{
    unsigned short trackIndex;
    std::string uid;      // 12 bytes
    std::string trackRef; // 14 bytes
    std::string packRef;  // 11 bytes
};

void appendLittleEndian16(Bytes& bytes, unsigned short value)
{
    // Low byte first, so 0x0102 is written as 02 01.
    bytes.push_back(static_cast<unsigned char>(value));
    bytes.push_back(static_cast<unsigned char>(value >> 8));
}

void appendField(Bytes& bytes, std::string const& value, unsigned long width)
{
    std::string field = value;
    // resize both cuts a longer value and fills a shorter one with zeros, so every field takes
    // exactly width bytes.
    field.resize(width, '\0');
    bytes.insert(bytes.end(), field.begin(), field.end());
}

Bytes chnaBody(unsigned short numTracks, unsigned short numUIDs, std::vector<Entry> const& entries)
{
    Bytes body;
    appendLittleEndian16(body, numTracks);
    appendLittleEndian16(body, numUIDs);
    for (Entry const& entry : entries)
    {
        appendLittleEndian16(body, entry.trackIndex);
        appendField(body, entry.uid, 12);
        appendField(body, entry.trackRef, 14);
        appendField(body, entry.packRef, 11);
        // The pad is nonzero so that a reader that took it into packRef, or slipped by a byte,
        // would show.
        body.push_back(0xAA); // pad
    }
    return body;
}

std::vector<Entry> const threeEntries = {
    {1, "ATU_00000001", "AT_00010001_01", "AP_00010002"},
    {2, "ATU_00000002", "AT_00010002_01", "AP_00010002"},
    {3, "ATU_00000003", "AT_00010003_01", "AP_00010002"},
};
} // namespace

TEST(ChnaChunkTest, EntryCountComesFromTheChunkSizeAloneInWholeEntries)
{
    struct Case
    {
        unsigned int chunkSize;
        unsigned long expectedEntries;
    };
    // Entries count in whole 40-byte steps after the 4 count bytes: 84 gives (84 - 4) / 40 = 2, 83
    // gives 1, and 43 or less none. Even sizes 0 and 4 still leave the stored counts read, as the
    // checks below show.
    Case const cases[] = {{0, 0}, {4, 0}, {43, 0}, {44, 1}, {83, 1}, {84, 2}, {124, 3}};

    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.chunkSize);
        // The stored counts disagree with the entries on purpose: they are kept, not used.
        MemoryInputStream stream(chnaBody(7, 9, threeEntries));

        ChnaChunk const chunk = ChnaChunk::CreateFrom(stream, c.chunkSize);

        EXPECT_EQ(chunk.numTracks, 7);
        EXPECT_EQ(chunk.numUIDs, 9);
        EXPECT_EQ(chunk.trackIndices.Size(), c.expectedEntries);
        EXPECT_EQ(chunk.UIDs.Size(), c.expectedEntries);
        EXPECT_EQ(chunk.trackRefs.Size(), c.expectedEntries);
        EXPECT_EQ(chunk.packRefs.Size(), c.expectedEntries);
    }
}

TEST(ChnaChunkTest, ReadsEntriesInOrderFromTheCurrentPosition)
{
    // The 8-byte chunk header sits before the body and another chunk's id after it, so the end
    // position checked below shows that exactly 84 bytes were taken.
    Bytes bytes{'c', 'h', 'n', 'a', 84, 0, 0, 0};
    Bytes const body = chnaBody(2, 2, {threeEntries[0], threeEntries[1]});
    bytes.insert(bytes.end(), body.begin(), body.end());
    bytes.insert(bytes.end(), {'d', 'a', 't', 'a'});
    MemoryInputStream stream(bytes);
    stream.SetPosition(8);

    ChnaChunk const chunk = ChnaChunk::CreateFrom(stream, 84);

    ASSERT_EQ(chunk.trackIndices.Size(), 2u);
    EXPECT_EQ(chunk.trackIndices[0], 1);
    EXPECT_EQ(chunk.trackIndices[1], 2);
    EXPECT_EQ(chunk.UIDs, (StringArray{"ATU_00000001", "ATU_00000002"}));
    EXPECT_EQ(chunk.trackRefs, (StringArray{"AT_00010001_01", "AT_00010002_01"}));
    EXPECT_EQ(chunk.packRefs, (StringArray{"AP_00010002", "AP_00010002"}));
    EXPECT_EQ(stream.GetPosition(), 8 + 84);
}

TEST(ChnaChunkTest, TextFieldsAreFullWidthUnlessEveryByteIsZero)
{
    // Index 0xFFFF shows the whole unsigned 16-bit range survives; the UID and pack fields are all
    // zeros.
    MemoryInputStream stream(chnaBody(1, 1, {{0xFFFF, "", "AT_0001", ""}}));

    ChnaChunk const chunk = ChnaChunk::CreateFrom(stream, 44);

    ASSERT_EQ(chunk.UIDs.Size(), 1u);
    EXPECT_EQ(chunk.trackIndices[0], 0xFFFF);
    EXPECT_TRUE(chunk.UIDs[0].IsEmpty());
    // A field with any nonzero byte keeps all 14 bytes, its trailing zeros included.
    EXPECT_EQ(chunk.trackRefs[0], String(std::string("AT_0001\0\0\0\0\0\0\0", 14)));
    EXPECT_TRUE(chunk.packRefs[0].IsEmpty());
}

TEST(ChnaChunkTest, HugeChunkSizeStopsWithTheLastEntryTheStreamBegins)
{
    Bytes bytes = chnaBody(3, 3, threeEntries);
    // 4 count bytes, two whole entries of 40, then 10 bytes of the third: its 2-byte index and the
    // first 8 bytes of its UID.
    bytes.resize(4 + 2 * 40 + 10); // the third entry is cut inside its UID

    MemoryInputStream stream(bytes);
    ChnaChunk const chunk = ChnaChunk::CreateFrom(stream, 0xFFFFFFFFu);

    ASSERT_EQ(chunk.trackIndices.Size(), 3u);
    EXPECT_EQ(chunk.trackIndices[2], 3);
    // The cut UID is still 12 characters long: the bytes past the stream's end read as zeros.
    EXPECT_EQ(chunk.UIDs[2], String(std::string("ATU_0000\0\0\0\0", 12)));
    EXPECT_TRUE(chunk.trackRefs[2].IsEmpty());
    EXPECT_TRUE(chunk.packRefs[2].IsEmpty());
    EXPECT_TRUE(stream.IsExhausted());
}
