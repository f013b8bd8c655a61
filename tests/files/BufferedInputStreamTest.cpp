/*
 * Checks that a buffered stream over a file returns the file's bytes at any position and size,
 * asks its source only for reads outside the bytes it holds, clamps positions like a file reader,
 * and copes with a file cut short or a source that fails. CountingSource wraps a file reader,
 * counting each read and the largest size asked, and can be switched to return 0. The fixture
 * writes 100 bytes, wraps a counting source in a 16-byte buffered stream, and keeps a raw pointer
 * to that source, which the stream owns. readAt seeks, reads into a marker-filled buffer and
 * checks that nothing past the reported count was written.
 */
#include "zet/files/BufferedInputStream.h"
#include "zet/files/FileReader.h"

#include "support/FileContents.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using zet::BufferedInputStream;
using zet::File;
using zet::FileReader;
using zet::InputStream;

namespace
{
/** A file reader that counts the reads asked of it and can be made to fail them. */
class CountingSource : public InputStream
{
public:
    explicit CountingSource(File const& file) : file(file) {}

    long long GetTotalLength() override { return file.GetTotalLength(); }
    bool IsExhausted() override { return file.IsExhausted(); }
    long long GetPosition() override { return file.GetPosition(); }
    bool SetPosition(long long position) override { return file.SetPosition(position); }

    // Every call counts, even while failing, so a test sees each time the stream asked; a failing
    // call returns 0 without touching the file, so the file's position does not move.
    long long Read(void* destination, long long numBytes) override
    {
        ++reads;
        largestRead = std::max(largestRead, numBytes);
        return failing ? 0 : file.Read(destination, numBytes);
    }

    int reads = 0;
    long long largestRead = 0;
    bool failing = false;

private:
    FileReader file;
};

// Byte i holds the value i, so any byte read names its own offset; with 100 bytes no value equals
// the untouched marker.
std::string counting(int size)
{
    std::string text;
    for (int i = 0; i < size; ++i)
        text.push_back(static_cast<char>(i));
    return text;
}

int constexpr bufferSize = 16;
int constexpr fileSize = 100;
// A fill byte that no file byte equals, so any byte the stream writes into a readAt buffer shows.
char constexpr untouched = '\xEE';

class BufferedInputStreamTest : public ::testing::Test
{
protected:
    // Tests call this again for a fresh stream: it rewrites the file and replaces the stream,
    // destroying the old one with its source.
    void SetUp() override
    {
        zet::test::WriteWholeFile(path, counting(fileSize));
        auto counted = std::make_unique<CountingSource>(File(path));
        // Taken before ownership moves into the stream; it stays valid only while that stream
        // lives, so after each SetUp it names the new source.
        source = counted.get();
        stream = std::make_unique<BufferedInputStream>(std::move(counted), bufferSize);
    }

    /** Reads count bytes at position into a buffer of their size filled with untouched
        bytes; the buffer, cut to what the read reported. */
    std::string readAt(long long position, long long count)
    {
        stream->SetPosition(position);
        std::string bytes(static_cast<std::size_t>(count), untouched);
        long long const got = stream->Read(bytes.data(), count);
        EXPECT_GE(got, 0);
        // Nothing past the reported count is written.
        EXPECT_TRUE(std::all_of(bytes.begin() + got, bytes.end(), [](char c) { return c == untouched; }));
        return bytes.substr(0, static_cast<std::size_t>(got));
    }

    zet::test::TemporaryDirectory dir;
    std::string const path = dir / "data";
    CountingSource* source = nullptr;
    std::unique_ptr<BufferedInputStream> stream;
};
} // namespace

TEST_F(BufferedInputStreamTest, ReadsOfAnySizeAtAnyPositionGiveTheFileBytes)
{
    // Each case reads count bytes at position and expects the first expected of them: reads stop
    // at the end, so 90 + 20 gives 10 and 100 + 5 gives none.
    struct Case
    {
        long long position;
        long long count;
        long long expected;
    } const cases[] = {
        {0, 1, 1},   {15, 2, 2},     {10, 16, 16}, {3, 40, 40},  {0, 100, 100},
        {99, 1, 1},  {90, 20, 10},   {100, 5, 0},  {31, 33, 33}, {17, 15, 15},
    };
    std::string const file = counting(fileSize);
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.position) + " + " + std::to_string(c.count));
        SetUp();
        EXPECT_EQ(readAt(c.position, c.count), file.substr(c.position, c.expected));
        EXPECT_EQ(stream->GetPosition(), c.position + c.expected);
    }

    // Byte by byte through the whole file: one read of the source per buffer.
    SetUp();
    for (int i = 0; i < fileSize; ++i)
        ASSERT_EQ(stream->ReadByte(), static_cast<char>(i));
    // With 100 bytes and a 16-byte buffer, (100 + 15) / 16 = 7 source reads, none larger than the
    // buffer.
    EXPECT_EQ(source->reads, (fileSize + bufferSize - 1) / bufferSize);
    EXPECT_EQ(source->largestRead, bufferSize);
    EXPECT_TRUE(stream->IsExhausted());
}

TEST_F(BufferedInputStreamTest, OnlyReadsOutsideTheBufferReachTheSource)
{
    // The steps share one stream, so each depends on the buffer the one before left: the first
    // holds bytes 20 to 35, reading at 5 refills it with 5 to 20, and a full 16-byte read goes to
    // the source without replacing it, so the read at 7 still comes from it.
    struct Step
    {
        long long position;
        long long count;
        int sourceReads;
        char const* what;
    } const steps[] = {
        {20, 4, 1, "fills the buffer from 20 to 36"},
        {30, 6, 0, "forwards inside, up to its edge"},
        {22, 2, 0, "backwards inside"},
        {34, 4, 1, "across the edge: refilled from 36"},
        {36, 3, 0, "inside the new buffer"},
        {5, 3, 1, "before the buffer"},
        {60, 16, 1, "a buffer long: straight through"},
        {7, 3, 0, "still buffered after a read that went straight through"},
        {99, 5, 1, "the last byte: the source is not asked again at its end"},
    };
    std::string const file = counting(fileSize);
    for (auto const& step : steps)
    {
        SCOPED_TRACE(step.what);
        int const before = source->reads;
        // A step reaching past byte 100 expects only what remains, so 99 + 5 gives 1.
        long long const expected = std::min(step.count, fileSize - step.position);
        EXPECT_EQ(readAt(step.position, step.count), file.substr(step.position, expected));
        EXPECT_EQ(source->reads - before, step.sourceReads);
    }
}

TEST_F(BufferedInputStreamTest, PositionsAreClampedLikeAFileReader)
{
    EXPECT_EQ(stream->GetTotalLength(), fileSize);
    // Out-of-range positions are accepted and clamped to 0 or to the length, not refused.
    EXPECT_TRUE(stream->SetPosition(-5));
    EXPECT_EQ(stream->GetPosition(), 0);
    EXPECT_TRUE(stream->SetPosition(1000));
    EXPECT_EQ(stream->GetPosition(), fileSize);
    EXPECT_TRUE(stream->IsExhausted());
    EXPECT_EQ(readAt(fileSize, 8), "");

    stream->SetPosition(12);
    int const readsBefore = source->reads;
    char byte = untouched;
    // Zero, negative and the most negative counts read nothing, keep the position and never reach
    // the source.
    for (long long const count : {0LL, -1LL, std::numeric_limits<long long>::min()})
    {
        EXPECT_EQ(stream->Read(&byte, count), 0);
        EXPECT_EQ(stream->GetPosition(), 12);
    }
    EXPECT_EQ(source->reads, readsBefore);

    // It reads on from where its source stood.
    auto placed = std::make_unique<FileReader>(File(path));
    // A stream built on an already positioned source starts from that position, not from 0.
    placed->SetPosition(40);
    BufferedInputStream fromThere(std::move(placed), bufferSize);
    EXPECT_EQ(fromThere.GetPosition(), 40);
    EXPECT_EQ(fromThere.ReadByte(), 40);
}

TEST_F(BufferedInputStreamTest, AFileCutShortReadsAsCutBeyondTheBufferAndOnceTheBufferIsDiscarded)
{
    EXPECT_EQ(readAt(0, 4), counting(4));
    // The first read buffered bytes 0 to 15; the file now holds only 8.
    ASSERT_EQ(::truncate(path.c_str(), 8), 0);

    // Buffered bytes are what the file held when they were read.
    EXPECT_EQ(readAt(10, 4), counting(14).substr(10));
    // Past them the file is read as it is now, never beyond its end.
    EXPECT_EQ(readAt(14, 6), counting(16).substr(14));
    EXPECT_EQ(readAt(40, 4), "");

    EXPECT_EQ(readAt(2, 4), counting(6).substr(2));
    // Dropping the buffer makes later reads see the file as it now is.
    stream->Discard();
    EXPECT_EQ(readAt(10, 4), "");
    EXPECT_EQ(readAt(2, 10), counting(8).substr(2));
    EXPECT_EQ(stream->GetPosition(), 8);
}

TEST_F(BufferedInputStreamTest, ASourceThatFailsGivesWhatWasBufferedAndNoMore)
{
    // This fills the buffer with bytes 0 to 15 before the source starts failing.
    EXPECT_EQ(readAt(0, 4), counting(4));
    source->failing = true;
    // Only bytes 10 to 15 are still buffered, so those 6 come back and the position stops at 16.
    EXPECT_EQ(readAt(10, 10), counting(16).substr(10));
    EXPECT_EQ(stream->GetPosition(), 16);
    EXPECT_EQ(readAt(16, 40), "");
    EXPECT_EQ(stream->GetPosition(), 16);

    // Once the source reads again, so does the stream.
    source->failing = false;
    EXPECT_EQ(readAt(16, 10), counting(26).substr(16));
}
