/*
 * Checks the file reader and writer directly: typed reads and writes with their byte order and
 * sign, short reads, position clamping and skipping, reading into memory blocks, independent
 * copies, open failures and their messages, refusing to create over an existing name, named pipes,
 * appending and seeking, and failing seeks, writes and folder creation. The fixture gives each
 * test its own temporary folder, and makeFile writes given content there and returns the file. One
 * table of typed reads, each with its width, drives both the value test and the short-read test.
 * Failures are checked through MessageOf, which gives the thrown message along with what was
 * printed.
 */
#include "zet/containers/MemoryBlock.h"
#include "zet/files/FileHandle.h"
#include "zet/files/FileReader.h"
#include "zet/files/FileWriter.h"
#include "zet/utils/Exception.h"

#include "support/FileContents.h"
#include "support/RaisedMessage.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "zet/utils/ConsoleLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <sys/stat.h>

using zet::File;
using zet::FileReader;
using zet::FileWriter;

namespace
{
class FileStreamTest : public ::testing::Test
{
protected:
    void SetUp() override { zet::ConsoleLog::SetNotificationType(zet::ConsoleLog::NotificationType::StandardError); }

    File makeFile(std::string const& name, std::string const& content) const
    {
        zet::test::WriteWholeFile(dir / name, content);
        return File(dir / name);
    }

    zet::test::TemporaryDirectory dir;
};

// Each value is cast to char, so 0xFF gives the byte 0xFF whatever char's signedness.
std::string bytes(std::initializer_list<int> values)
{
    std::string text;
    for (int const value : values)
        text.push_back(static_cast<char>(value));
    return text;
}

std::string counting(int size)
{
    std::string text;
    for (int i = 0; i < size; ++i)
        text.push_back(static_cast<char>(i));
    return text;
}

// width is the number of bytes the read consumes; read widens every result to long long so all
// readers compare alike.
struct TypedRead
{
    char const* name;
    long long width;
    std::function<long long(FileReader&)> read;
};

// Order matters: the value test indexes its expected results by position in this table.
TypedRead const typedReads[] = {
    {"ReadByte", 1, [](FileReader& r) { return static_cast<long long>(r.ReadByte()); }},
    {"ReadShort", 2, [](FileReader& r) { return static_cast<long long>(r.ReadShort()); }},
    {"ReadShortBigEndian", 2, [](FileReader& r) { return static_cast<long long>(r.ReadShortBigEndian()); }},
    {"ReadInt", 4, [](FileReader& r) { return static_cast<long long>(r.ReadInt()); }},
    {"ReadIntBigEndian", 4, [](FileReader& r) { return static_cast<long long>(r.ReadIntBigEndian()); }},
    {"ReadUnsignedInt", 4, [](FileReader& r) { return static_cast<long long>(r.ReadUnsignedInt()); }},
    {"ReadUnsignedIntBigEndian", 4,
     [](FileReader& r) { return static_cast<long long>(r.ReadUnsignedIntBigEndian()); }},
    {"ReadInt64", 8, [](FileReader& r) { return r.ReadInt64(); }},
};
} // namespace

TEST_F(FileStreamTest, TypedReadsTakeTheirByteOrderAndSign)
{
    File const file = makeFile("typed", bytes({0xFF, 0xFE, 0xFD, 0xFC, 0x01, 0x02, 0x03, 0x80}));
    // ReadByte sign-extends 0xFF to -1; the little-endian short takes FF FE as 0xFEFF = -257 and
    // the big-endian one as 0xFFFE = -2. Unsigned ints stay positive, e.g. 0xFCFDFEFF =
    // 4244504319, and the 64-bit read is negative because its top byte, the last in the file, is
    // 0x80.
    long long const expected[] = {
        -1,
        static_cast<short>(0xFEFF),
        static_cast<short>(0xFFFE),
        static_cast<int>(0xFCFDFEFFu),
        static_cast<int>(0xFFFEFDFCu),
        0xFCFDFEFFLL,
        0xFFFEFDFCLL,
        static_cast<long long>(0x80030201FCFDFEFFULL),
    };
    for (std::size_t i = 0; i < std::size(typedReads); ++i)
    {
        SCOPED_TRACE(typedReads[i].name);
        // A fresh reader for each read, so every one starts at offset 0.
        FileReader reader(file);
        EXPECT_EQ(typedReads[i].read(reader), expected[i]);
        EXPECT_EQ(reader.GetPosition(), typedReads[i].width);
    }

    // The same two bytes read big-endian as 0x1234 and little-endian as 0x3412.
    FileReader reader(makeFile("order", bytes({0x12, 0x34})));
    EXPECT_EQ(reader.ReadShortBigEndian(), 0x1234);
    reader.SetPosition(0);
    EXPECT_EQ(reader.ReadShort(), 0x3412);
}

TEST_F(FileStreamTest, TypedReadShortOfItsWidthGivesZeroButAdvances)
{
    for (auto const& typedRead : typedReads)
    {
        // A one-byte read can only fall short on an empty file, which is checked at the end.
        if (typedRead.width == 1)
            continue;
        SCOPED_TRACE(typedRead.name);
        // All bytes set: any partial value would be non-zero.
        FileReader reader(makeFile("short", std::string(4 + typedRead.width - 1, '\xFF')));
        reader.SetPosition(4);
        EXPECT_EQ(typedRead.read(reader), 0);
        EXPECT_EQ(reader.GetPosition(), 4 + typedRead.width - 1);
        EXPECT_TRUE(reader.IsExhausted());
    }
    FileReader empty(makeFile("empty", ""));
    EXPECT_EQ(empty.ReadByte(), 0);
    EXPECT_EQ(empty.GetPosition(), 0);
}

TEST_F(FileStreamTest, PositionsAreClampedAndHonouredAtTheNextRead)
{
    FileReader reader(makeFile("data", counting(100)));
    EXPECT_EQ(reader.GetTotalLength(), 100);
    EXPECT_EQ(reader.GetSize(), 100);
    EXPECT_FALSE(reader.IsExhausted());

    // Out-of-range positions are accepted and clamped to 0 or to the length.
    EXPECT_TRUE(reader.SetPosition(-5));
    EXPECT_EQ(reader.GetPosition(), 0);
    EXPECT_TRUE(reader.SetPosition(1000));
    EXPECT_EQ(reader.GetPosition(), 100);
    EXPECT_TRUE(reader.IsExhausted());
    char buffer[8];
    EXPECT_EQ(reader.Read(buffer, 8), 0);

    reader.SetPosition(40);
    EXPECT_EQ(reader.ReadByte(), 40);
    reader.SetPosition(10);
    EXPECT_EQ(reader.ReadByte(), 10);
    EXPECT_EQ(reader.ReadByte(), 11);

    // Zero, negative and the most negative counts read nothing and leave the position at 12, after
    // the two single bytes.
    for (long long const count : {0LL, -1LL, std::numeric_limits<long long>::min()})
    {
        EXPECT_EQ(reader.Read(buffer, count), 0);
        EXPECT_EQ(reader.GetPosition(), 12);
    }
    // Bytes 12 to 19 come back, so the eighth is 19.
    EXPECT_EQ(reader.Read(buffer, 8), 8);
    EXPECT_EQ(buffer[7], 19);
    reader.SetPosition(95);
    // From 95 only 5 bytes remain, and the position ends at the length.
    EXPECT_EQ(reader.Read(buffer, 8), 5);
    EXPECT_EQ(reader.GetPosition(), 100);
}

TEST_F(FileStreamTest, SkipNextBytesAdvancesAndStopsAtTheEnd)
{
    FileReader reader(makeFile("data", counting(100)));
    // A negative skip does not move back, and the largest skip stops at the end.
    reader.SkipNextBytes(-4);
    EXPECT_EQ(reader.GetPosition(), 0);
    reader.SkipNextBytes(30);
    EXPECT_EQ(reader.ReadByte(), 30);
    reader.SkipNextBytes(std::numeric_limits<long long>::max());
    EXPECT_EQ(reader.GetPosition(), 100);
}

TEST_F(FileStreamTest, ReadIntoMemoryBlock)
{
    File const file = makeFile("data", counting(100));
    // A negative request reads to the end, a larger one is cut to what remains, and 99 with -7
    // gives the single last byte; the position moves by the count read.
    struct Case
    {
        long long start;
        long requested;
        long long expectedCount;
    } const cases[] = {
        {10, -1, 90}, {10, 200, 90}, {10, 5, 5}, {0, 100, 100}, {99, -7, 1},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.start) + " / " + std::to_string(c.requested));
        FileReader reader(file);
        reader.SetPosition(c.start);
        zet::MemoryBlock block;
        EXPECT_EQ(reader.ReadIntoMemoryBlock(block, c.requested), c.expectedCount);
        EXPECT_EQ(block.GetSize(), static_cast<unsigned long>(c.expectedCount));
        EXPECT_EQ(block.ToString().ToStdString(), counting(100).substr(c.start, c.expectedCount));
        EXPECT_EQ(reader.GetPosition(), c.start + c.expectedCount);
    }

    // Nothing left or nothing asked for: the block is left as it was.
    FileReader reader(file);
    zet::MemoryBlock block;
    reader.SetPosition(10);
    // -1 cast to unsigned long asks for everything left, the 90 bytes from 10.
    ASSERT_EQ(reader.Read(block, static_cast<unsigned long>(-1)), 90);
    // At the end, -1 finds nothing left and 0 asks for nothing; neither changes the block.
    for (long const requested : {-1L, 0L})
    {
        EXPECT_EQ(reader.ReadIntoMemoryBlock(block, requested), 0);
        EXPECT_EQ(block.GetSize(), 90u);
        EXPECT_EQ(block.GetData()[0], 10);
    }
    reader.SetPosition(50);
    // With bytes remaining, a request of 0 still reads none, unlike -1.
    EXPECT_EQ(reader.ReadIntoMemoryBlock(block, 0), 0);
    EXPECT_EQ(block.GetSize(), 90u);
}

TEST_F(FileStreamTest, CopiesReadFromTheirOwnPositionAndCloseTheirOwnDescriptor)
{
    File const file = makeFile("data", counting(16));
    FileReader original(file);
    original.SetPosition(2);
    {
        // The copy starts at the original's offset 2, so its first little-endian int is bytes 02
        // 03 04 05.
        FileReader copy(original);
        EXPECT_EQ(copy.GetPosition(), 2);
        EXPECT_EQ(copy.ReadInt(), 0x05040302);
        EXPECT_EQ(copy.ReadInt(), 0x09080706);
        // The original has not moved, whatever its twin read.
        EXPECT_EQ(original.ReadShortBigEndian(), 0x0203);
        EXPECT_EQ(copy.ReadByte(), 10);
    }
    // The copy is gone, yet the original still reads, from offset 4, after its own two bytes.
    EXPECT_EQ(original.ReadByte(), 4);
    EXPECT_EQ(original.GetPosition(), 5);
}

TEST_F(FileStreamTest, OpenErrorsSayWhyInOneMessage)
{
    std::string const missing = dir / "missing.wav";
    std::string const noFolder = dir / "no/such/folder";
    // Each way of opening must throw one message naming the file and the reason; reading a folder
    // is reported as a missing file, while writing one gives the system's reason.
    struct Case
    {
        char const* name;
        std::function<void()> open;
        std::string message;
    } const cases[] = {
        {"reader of a missing file", [&] { FileReader reader{File(missing)}; },
         "File \"" + missing + "\" does not exist"},
        {"reader of a folder", [&] { FileReader reader{File(dir.Path())}; },
         "File \"" + dir.Path() + "\" does not exist"},
        {"descriptor for reading", [&] { zet::FileHandle::OpenFileForReading(File(missing)); },
         "Couldnt open file \"" + missing + "\": No such file or directory"},
        {"descriptor for writing", [&] { zet::FileHandle::OpenFileForWriting(File(noFolder)); },
         "Couldnt open file \"" + noFolder + "\": No such file or directory"},
        {"new descriptor", [&] { zet::FileHandle::CreateFileForWriting(File(noFolder)); },
         "Couldnt open file \"" + noFolder + "\": No such file or directory"},
        {"writer of a folder", [&] { FileWriter writer{File(dir.Path())}; },
         "Couldnt open file \"" + dir.Path() + "\": Is a directory"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string printed;
        EXPECT_EQ(zet::test::MessageOf(c.open, &printed), c.message);
        // find equal to rfind means the exception banner was printed at most once.
        EXPECT_EQ(printed.find("Exception occured"), printed.rfind("Exception occured")) << printed;
        // The printed output holds the message followed by a line end.
        EXPECT_NE(printed.find(c.message + "\n"), std::string::npos) << printed;
    }
}

TEST_F(FileStreamTest, ANewFileIsNeverOneThatExists)
{
    File const taken = makeFile("taken.bin", "12345");
    std::string const dangling = dir / "dangling.bin";
    // The link points at a file that does not exist, so it dangles.
    std::filesystem::create_symlink(dir / "target.bin", dangling);
    // CreateNew refuses an existing file and a dangling link alike.
    for (std::string const& path : {taken.GetFullPathName().ToStdString(), dangling})
    {
        SCOPED_TRACE(path);
        std::string printed;
        EXPECT_EQ(zet::test::MessageOf([&] { FileWriter writer(File(path), FileWriter::Opening::CreateNew); }, &printed),
                  "File already exists \"" + path + "\"");
        EXPECT_EQ(printed.find("Exception occured"), printed.rfind("Exception occured")) << printed;
    }
    EXPECT_EQ(zet::test::ReadWholeFile(dir / "taken.bin"), "12345");
    // The refused opens changed neither the taken file nor created the link's target.
    EXPECT_FALSE(std::filesystem::exists(dir / "target.bin"));

    std::string const fresh = dir / "fresh.bin";
    {
        FileWriter writer(File(fresh), FileWriter::Opening::CreateNew);
        // A new file starts at 0 and accepts a write.
        EXPECT_EQ(writer.GetPosition(), 0u);
        EXPECT_TRUE(writer.WriteInt(1));
    }
    EXPECT_EQ(zet::test::ReadWholeFile(fresh), bytes({1, 0, 0, 0}));
}

TEST_F(FileStreamTest, NamedPipeReadsAsEmptyInsteadOfWaitingForAWriter)
{
    std::string const pipe = dir / "pipe";
    // A FIFO with no writer; the test only finishes if opening and reading do not wait for one.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    FileReader reader{File(pipe)};
    EXPECT_EQ(reader.GetTotalLength(), 0);
    EXPECT_EQ(reader.ReadInt(), 0);
}

TEST_F(FileStreamTest, TypedWritesLayOutTheirBytes)
{
    // Integers go little-endian unless marked big-endian, negatives in two's complement; doubles
    // are IEEE 754 bits laid out little-endian, 1.0 being 0x3FF0000000000000 and -2.5
    // 0xC004000000000000, and Write keeps an embedded zero byte.
    struct Case
    {
        char const* name;
        std::function<bool(FileWriter&)> write;
        std::string expected;
    } const cases[] = {
        {"WriteByte", [](FileWriter& w) { return w.WriteByte(-1); }, bytes({0xFF})},
        {"WriteShort", [](FileWriter& w) { return w.WriteShort(0x1234); }, bytes({0x34, 0x12})},
        {"WriteShortBigEndian", [](FileWriter& w) { return w.WriteShortBigEndian(-2); }, bytes({0xFF, 0xFE})},
        {"WriteInt", [](FileWriter& w) { return w.WriteInt(1); }, bytes({1, 0, 0, 0})},
        {"WriteIntBigEndian", [](FileWriter& w) { return w.WriteIntBigEndian(1); }, bytes({0, 0, 0, 1})},
        {"WriteInt negative", [](FileWriter& w) { return w.WriteInt(-2); }, bytes({0xFE, 0xFF, 0xFF, 0xFF})},
        {"WriteInt64", [](FileWriter& w) { return w.WriteInt64(0x0102030405060708LL); },
         bytes({8, 7, 6, 5, 4, 3, 2, 1})},
        {"WriteDouble", [](FileWriter& w) { return w.WriteDouble(1.0); }, bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
        {"WriteDouble negative", [](FileWriter& w) { return w.WriteDouble(-2.5); },
         bytes({0, 0, 0, 0, 0, 0, 0x04, 0xC0})},
        {"Write", [](FileWriter& w) { return w.Write("a\0b", 3); }, std::string("a\0b", 3)},
        {"WriteRepeatedByte", [](FileWriter& w) { return w.WriteRepeatedByte(0xAB, 5000); }, std::string(5000, '\xAB')},
        {"WriteRepeatedByte none", [](FileWriter& w) { return w.WriteRepeatedByte(0, 0); }, ""},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same path for each case, removed afterwards so the next writer starts without a
        // file.
        std::string const path = dir / "out.bin";
        {
            FileWriter writer{File(path)};
            EXPECT_EQ(writer.GetPosition(), 0u);
            EXPECT_TRUE(c.write(writer));
            EXPECT_EQ(writer.GetPosition(), c.expected.size());
        }
        EXPECT_EQ(zet::test::ReadWholeFile(path), c.expected);
        std::filesystem::remove(path);
    }
}

TEST_F(FileStreamTest, WriterAppendsToAnExistingFileAndSeeks)
{
    File const file = makeFile("old.bin", "12345");
    {
        FileWriter writer(file);
        // Opening an existing file places the writer at its end, 5.
        EXPECT_EQ(writer.GetPosition(), 5u);
        EXPECT_TRUE(writer.Write("67", 2));
        EXPECT_EQ(writer.GetPosition(), 7u);
        // Seeking back overwrites in place, giving "1x34567", and a later seek alone does not cut
        // the file.
        EXPECT_TRUE(writer.SetPosition(1));
        EXPECT_TRUE(writer.WriteByte('x'));
        EXPECT_EQ(writer.GetPosition(), 2u);
        EXPECT_TRUE(writer.SetPosition(2));
        EXPECT_EQ(writer.GetFileName().GetFullPathName(), file.GetFullPathName());
    }
    EXPECT_EQ(zet::test::ReadWholeFile(file.GetFullPathName().ToStdString()), "1x34567");
}

TEST_F(FileStreamTest, FailedSeeksAndWritesAreReportedWithoutMovingBack)
{
    FileWriter writer(makeFile("out.bin", "abc"));
    // A seek to almost the largest offset fails, after which the position reads as the largest
    // value rather than the earlier 3.
    EXPECT_FALSE(writer.SetPosition(std::numeric_limits<unsigned long long>::max() - 1));
    EXPECT_EQ(writer.GetPosition(), std::numeric_limits<unsigned long long>::max());
    EXPECT_TRUE(writer.SetPosition(1));
    EXPECT_EQ(writer.GetPosition(), 1u);

    // Every write to this device fails: the position stays where it was.
    FileWriter full{File("/dev/full")};
    unsigned long long const start = full.GetPosition();
    EXPECT_FALSE(full.WriteInt(7));
    EXPECT_FALSE(full.WriteRepeatedByte(1, 10000));
    EXPECT_EQ(full.GetPosition(), start);
}

TEST_F(FileStreamTest, WriterCreatesItsFolderOrSaysWhyNot)
{
    // Both missing folders, a and b, are made when the writer opens.
    std::string const nested = dir / "a/b/out.bin";
    {
        FileWriter writer{File(nested)};
        EXPECT_TRUE(writer.WriteInt(1));
    }
    EXPECT_EQ(zet::test::ReadWholeFile(nested), bytes({1, 0, 0, 0}));

    zet::test::WriteWholeFile(dir / "blocker", "a file, not a folder");
    // When a path component is a file, the error names the file's folder, blocker/sub, rather than
    // the blocking file.
    EXPECT_EQ(zet::test::MessageOf([&] { FileWriter writer{File(dir / "blocker/sub/out.bin")}; }),
              "Couldnt create or write in folder \"" + (dir / "blocker/sub") + "\"");
}
