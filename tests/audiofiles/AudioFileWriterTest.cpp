/*
 * Tests the format-independent AudioFileWriter. It covers choosing a writer by extension and
 * checking rate and depth, turning floats into the integers that format writers receive, splitting
 * writes into blocks, and reporting failures. It also checks that headers stay consistent with the
 * bytes on disk during writing, cutting back, aligned writes and size limits. RecordingWriter is a
 * minimal subclass that records each block it receives, so the conversion tests inspect values
 * instead of file bytes. The file-level tests write real WAV, AIFF and AIFC files (and FLAC, W64
 * and CAF when libsndfile is present), read their size fields with containerSize and
 * dataChunkSize, and read them back.
 */
#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/formats/FlacFileReader.h"
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "zet/containers/AudioBuffer.h"
#include "support/FileContents.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryDirectory.h"
#include "zet/utils/ConsoleLog.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

using namespace zet;

namespace
{
/** Records what the framework hands to a format writer. */
class RecordingWriter : public AudioFileWriter
{
public:
    // The metadata fields are set directly, since no factory picks this writer. writeSamples uses
    // numChannels to walk the channel arrays.
    RecordingWriter(File const& file, unsigned int numChannels, bool floatingPoint) : AudioFileWriter(file)
    {
        metadata.numChannels = static_cast<int>(numChannels);
        metadata.isFloatingPoint = floatingPoint;
    }

    String GetDefaultFileExtensionForThisFormat() const override { return String(".rec"); }

    // blockLengths gets one entry per writeSamples call. values gathers each channel's ints in
    // call order, and these hold float bit patterns when the output is floating point.
    std::vector<unsigned long long> blockLengths;
    std::vector<std::vector<int>> values; // per channel
    // failFromNow makes every later writeSamples call fail and sets the base class's failed flag.
    // finishSucceeds is what completeFile returns, and finishCalls counts how often it was
    // reached.
    bool failFromNow = false;
    bool finishSucceeds = true;
    int finishCalls = 0;

protected:
    bool writeSamples(int const** samples, unsigned long long numSamples) override
    {
        // The framework passes one pointer per channel, followed by a null pointer.
        EXPECT_EQ(samples[metadata.numChannels], nullptr);
        blockLengths.push_back(numSamples);
        values.resize(static_cast<std::size_t>(metadata.numChannels));
        for (int channel = 0; channel < metadata.numChannels; ++channel)
            values[channel].insert(values[channel].end(), samples[channel], samples[channel] + numSamples);
        failed = failed || failFromNow;
        return !failFromNow;
    }
    bool writeHeader() override { return true; }
    bool completeFile() override
    {
        ++finishCalls;
        return finishSucceeds;
    }
};

/** The format writers, with the header size each writes for a mono integer output. */
struct FormatCase
{
    char const* name;
    unsigned long long headerSize;
};
// Used by the tests that place a file size limit at or just past a format's header.
std::vector<FormatCase> const formats = {{"out.wav", 104}, {"out.aiff", 54}, {"out.aifc", 86}};

/** The FORM or RIFF size field of the file: its bytes 4 to 7 in the container's byte order. */
unsigned long long containerSize(std::vector<unsigned char> const& bytes)
{
    // A file too short for the size field gives 0 instead of a read past the end.
    if (bytes.size() < 8)
        return 0;
    // An AIFF file starts with FORM and stores sizes big-endian; otherwise the RIFF little-endian
    // order applies. For an AIFF size field of 00 00 00 30 the loop builds 48.
    bool const bigEndian = bytes[0] == 'F';
    unsigned long long size = 0;
    for (int i = 0; i < 4; ++i)
        size |= static_cast<unsigned long long>(bytes[static_cast<std::size_t>(bigEndian ? 7 - i : 4 + i)]) << (8 * i);
    return size;
}

/** The frames that the file's header describes, as our reader sees them. */
/** The frames that the file's header counts, whatever the file holds past them. */
long long framesDescribed(File const& file)
{
    auto reader = AudioFileReader::CreateReaderFor(file);
    if (reader == nullptr)
        return -1;
    // When the reader lists the file as miscounted, the count from its header is taken from that
    // entry, not the length the reader reports.
    auto const miscounted = reader->GetMiscountedFiles();
    return miscounted.empty() ? reader->GetLengthInSamples() : static_cast<long long>(miscounted[0].counted);
}

class AudioFileWriterTest : public testing::Test
{
protected:
    // Routes ConsoleLog to standard error, where raisedMessage captures the text printed for an
    // exception.
    void SetUp() override { ConsoleLog::SetNotificationType(ConsoleLog::NotificationType::StandardError); }

    File fileNamed(std::string const& name) const { return File((directory / name).c_str()); }

    /** The message printed by the exception that the call raises. */
    template <typename Call>
    std::string raisedMessage(Call&& call)
    {
        // The capture starts before the call and is always read back afterwards, even when nothing
        // is thrown, so later tests see a normal stream.
        testing::internal::CaptureStderr();
        EXPECT_THROW(call(), Exception);
        return testing::internal::GetCapturedStderr();
    }

    zet::test::TemporaryDirectory directory;
};

TEST_F(AudioFileWriterTest, WriterIsChosenByExtensionAndChecksRateAndDepth)
{
    struct Case
    {
        char const* name;
        double rate;
        int bits;
        std::string message; // empty: a writer of this format is made
        char const* format = "";
        bool isFloatingPoint = false;
    };
    // Messages quote the full path, so each expected message is built from the temporary
    // directory's path.
    std::string const dir = directory.Path();
    std::vector<Case> cases = {
        {"x.mp3", 48000, 16, "MP3 encoding is not supported. Cannot write file \"" + dir + "/x.mp3\""},
        {"x.mp2", 48000, 16, "MPEG audio encoding is not supported. Cannot write file \"" + dir + "/x.mp2\""},
        {"x.MPA", 44100, 16, "MPEG audio encoding is not supported. Cannot write file \"" + dir + "/x.MPA\""},
        {"x.mp1", 32000, 16, "MPEG audio encoding is not supported. Cannot write file \"" + dir + "/x.mp1\""},
        {"x.m2a", 24000, 16, "MPEG audio encoding is not supported. Cannot write file \"" + dir + "/x.m2a\""},
        {"x.ogg", 48000, 16, "Ogg Vorbis encoding is not supported. Cannot write file \"" + dir + "/x.ogg\""},
        {"x.OGA", 48000, 32, "Ogg Vorbis encoding is not supported. Cannot write file \"" + dir + "/x.OGA\""},
        {"x.opus", 48000, 32, "Opus encoding is not supported. Cannot write file \"" + dir + "/x.opus\""},
        {"x.m4a", 48000, 16, "Cannot determine file type \"" + dir + "/x.m4a\""},
        {"x.wav", 48000, 12, "Invalid bits depth : 12"},
        {"x.wav", 8000, 12, "Invalid bits depth : 12"},
        // Rates that no header holds: not a whole number, none, beyond an int, and beyond
        // WAV's 32-bit bytes a second.
        {"x.wav", 44100.5, 24, "Invalid samplerate : 44100.5"},
        {"x.wav", 0, 16, "Invalid samplerate : 0"},
        {"x.aiff", 4294967296.0, 16, "Invalid samplerate : 4294967296"},
        {"x.wav", 2000000000, 24, "Invalid samplerate : 2000000000"},
        {"x.aif", 48000, 12, "Invalid bits depth : 12"},
        {"OUT.WAV", 44100, 16, "", "WAV File"},
        {"a.bwf", 4410, 8, "", "WAV File"},
        {"b.amb", 8820, 32, "", "WAV File"},
        {"c.uhj", 384000, 24, "", "WAV File"},
        {"d.bw64", 352800, 16, "", "WAV File"},
        {"g.rf64", 48000, 24, "", "WAV File"},
        {"h.WAVE", 48000, 24, "", "WAV File"},
        {"i.aifc", 48000, 24, "", "AIFF File"},
        {"OUT.AIFF", 44100, 16, "", "AIFF File"},
        {"e.aif", 4410, 8, "", "AIFF File"},
        {"f.Aif", 384000, 32, "", "AIFF File"},
        // Any whole rate the header holds.
        {"j.wav", 8000, 16, "", "WAV File"},
        {"k.wav", 24000, 24, "", "WAV File"},
        {"l.wav", 64000, 32, "", "WAV File"},
        {"m.aiff", 16000, 16, "", "AIFF File"},
        {"n.aifc", 12000, 8, "", "AIFF File"},
    };
    // The FLAC cases depend on the build: the native FLAC writer, else libsndfile, else no FLAC
    // writer at all, each with its own depth and rate limits. 1048575 is the largest rate a 20-bit
    // field holds.
    if (FlacFileReader::IsAvailable())
        cases.insert(cases.end(), {
            // libFLAC writes integers of 4 to 32 bits, at any rate of FLAC's 20-bit field.
            {"g.flac", 4410, 8, "", "FLAC File"},
            {"h.FLAC", 384000, 24, "", "FLAC File"},
            {"o.flac", 48000, 32, "", "FLAC File"},
            {"p.flac", 8000, 4, "", "FLAC File"},
            {"q.flac", 1048575, 12, "", "FLAC File"},
            {"r.flac", 1, 20, "", "FLAC File"},
            {"x.flac", 48000, 32, "Invalid bits depth : 32", "", true},
            {"x.flac", 48000, 3, "Invalid bits depth : 3"},
            {"x.flac", 48000, 33, "Invalid bits depth : 33"},
            {"x.flac", 1048576, 16, "Invalid samplerate : 1048576"},
            {"x.flac", 44100.5, 16, "Invalid samplerate : 44100.5"},
        });
    else if (SoundFileDecoder::IsAvailable())
        cases.insert(cases.end(), {
            {"g.flac", 4410, 8, "", "FLAC File"},
            {"h.FLAC", 384000, 24, "", "FLAC File"},
            {"x.flac", 48000, 32, "Invalid bits depth : 32"}, // libsndfile's FLAC holds up to 24-bit integers
            {"x.flac", 48000, 32, "Invalid bits depth : 32", "", true},
            {"x.flac", 48000, 12, "Invalid bits depth : 12"},
            {"k.flac", 16000, 16, "", "FLAC File"},
            {"x.flac", 1048576, 16, "Invalid samplerate : 1048576"}, // beyond FLAC's 20-bit field
        });
    // W64 and CAF come only through libsndfile, and W64 also accepts 32-bit float output.
    if (SoundFileDecoder::IsAvailable())
        cases.insert(cases.end(), {
            {"i.w64", 352800, 32, "", "W64 File", true},
            {"l.w64", 8000, 16, "", "W64 File"},
            {"m.caf", 12000, 24, "", "CAF File"},
            {"j.caf", 8820, 16, "", "CAF File"},
            {"x.caf", 48000, 20, "Invalid bits depth : 20"},
        });
    if (!FlacFileReader::IsAvailable() && !SoundFileDecoder::IsAvailable())
        cases.push_back({"x.flac", 48000, 16, "Cannot determine file type \"" + dir + "/x.flac\""});
    // A success case must give a writer with the expected format name. A failure case must raise,
    // print the expected message and leave no file behind. Extensions match regardless of case, as
    // OUT.WAV, x.MPA and f.Aif show.
    for (auto const& c : cases)
    {
        if (c.message.empty())
        {
            auto writer =
                AudioFileWriter::CreateWriterFor(fileNamed(c.name), c.rate, 2, c.bits, false, c.isFloatingPoint);
            ASSERT_NE(writer, nullptr) << c.name;
            EXPECT_EQ(writer->GetFormatName(), c.format) << c.name;
            continue;
        }
        auto const printed = raisedMessage([&] {
            AudioFileWriter::CreateWriterFor(fileNamed(c.name), c.rate, 2, c.bits, false, c.isFloatingPoint);
        });
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        EXPECT_FALSE(std::filesystem::exists(directory / c.name)) << c.name;
    }
    // A default File has no path, and the factory returns null for it instead of raising.
    EXPECT_EQ(AudioFileWriter::CreateWriterFor(File(), 44100, 1, 16, false), nullptr);
}

TEST_F(AudioFileWriterTest, ExistingOutputIsRefusedWithoutOverwrite)
{
    File const existing = fileNamed("taken.wav");
    // A three-byte file already sits at the path, and after the refusal it must still be three
    // bytes long.
    zet::test::WriteAllBytes(existing.GetFullPathName().ToStdString(), {1, 2, 3});
    auto const printed =
        raisedMessage([&] { AudioFileWriter::CreateWriterFor(existing, 48000, 1, 16, false); });
    EXPECT_NE(printed.find("File already exists \"" + existing.GetFullPathName().ToStdString() + "\""),
              std::string::npos);
    EXPECT_EQ(zet::test::ReadAllBytes(existing.GetFullPathName().ToStdString()).size(), 3u);
}

TEST_F(AudioFileWriterTest, FloatsBecomeClippedRoundedIntegers)
{
    RecordingWriter writer(fileNamed("values.rec"), 1, false);
    // Each float is scaled by 2^31 and clipped to the int range. 1.0 overflows to INT_MAX and -3.0
    // clips to INT_MIN. 0.99999994 (1 - 2^-24) becomes 2^31 - 128 = 2147483520, and 2^-16 becomes
    // 32768.
    std::vector<float> const samples = {1.0f, 1.5f, -1.0f, -3.0f, 0.5f, 0.0f, -0.5f, 0.99999994f, 1.0f / 65536.0f};
    AudioBuffer buffer(1, samples.size());
    std::copy(samples.begin(), samples.end(), buffer.GetWritePointer(0));
    // true asks for a failure to be raised; this call must succeed anyway.
    ASSERT_TRUE(writer.WriteSamples(buffer, 0, samples.size(), true));
    EXPECT_EQ(writer.values[0], (std::vector<int>{INT_MAX, INT_MAX, INT_MIN, INT_MIN, 1073741824, 0, -1073741824,
                                                  2147483520, 32768}));
}

TEST_F(AudioFileWriterTest, FloatOutputPassesBitsUnchangedInOneCall)
{
    // With float output the ints received carry each float's bits. All 10000 frames arrive in one
    // block, although integer output would split them at 8192.
    RecordingWriter writer(fileNamed("float.rec"), 2, true);
    AudioBuffer buffer(2, 20000);
    buffer.GetWritePointer(1)[19999] = 3.5f;
    // Writing starts at frame 10000, so the last frame written is buffer frame 19999, set to 3.5
    // in channel 1. memcpy reads its bits back as a float.
    ASSERT_TRUE(writer.WriteSamples(buffer, 10000, 10000, false));
    EXPECT_EQ(writer.blockLengths, (std::vector<unsigned long long>{10000}));
    float last;
    std::memcpy(&last, &writer.values[1].back(), sizeof(last));
    EXPECT_EQ(last, 3.5f);
}

TEST_F(AudioFileWriterTest, IntegerOutputGoesInBlocksOf8192Frames)
{
    struct Case
    {
        unsigned long long frames;
        std::vector<unsigned long long> blocks;
    };
    // 20000 frames split as 8192 + 8192 + 3616. Exactly 8192 is one block, 8193 leaves a block of
    // 1, and 0 frames makes no call.
    for (auto const& c : {Case{20000, {8192, 8192, 3616}}, Case{8192, {8192}}, Case{8193, {8192, 1}}, Case{0, {}}})
    {
        // A file of its own each: outputs are created new.
        RecordingWriter writer(fileNamed("blocks" + std::to_string(c.frames) + ".rec"), 2, false);
        AudioBuffer buffer(2, c.frames + 1);
        // Channel 1 frame i holds i / 65536, which becomes i * 32768. Writing starts at frame 1,
        // so the last value received is frames * 32768, which shows the start offset is applied;
        // 20000 * 32768 stays below INT_MAX.
        for (unsigned long long i = 0; i <= c.frames; ++i)
            buffer.GetWritePointer(1)[i] = static_cast<float>(i) / 65536.0f;
        ASSERT_TRUE(writer.WriteSamples(buffer, 1, c.frames, false));
        EXPECT_EQ(writer.blockLengths, c.blocks) << c.frames;
        if (c.frames > 0)
        {
            EXPECT_EQ(writer.values[1].back(), static_cast<int>(c.frames) * 32768) << c.frames;
        }
    }
}

TEST_F(AudioFileWriterTest, AFailedBlockFailsTheCallAndRaisesOnlyWhenAsked)
{
    RecordingWriter writer(fileNamed("failing.rec"), 1, false);
    writer.failFromNow = true;
    AudioBuffer buffer(1, 10000);
    // 10000 frames make blocks of 8192 and 1808. The first fails, yet the second is still passed
    // on, and the call returns false without raising.
    EXPECT_FALSE(writer.WriteSamples(buffer, 0, 10000, false));
    EXPECT_EQ(writer.blockLengths.size(), 2u); // the later block is still offered
    // With raising asked for, the failure throws and prints the file's full path.
    auto const printed = raisedMessage([&] { writer.WriteSamples(buffer, 0, 10, true); });
    EXPECT_NE(printed.find("Error writing file \"" + directory.Path() + "/failing.rec\""),
              std::string::npos)
        << printed;
}

TEST_F(AudioFileWriterTest, FinishReportsOnceWhetherTheFileHoldsEverything)
{
    struct Case
    {
        char const* name;
        bool writeFails;
        bool finishSucceeds;
        bool expected;
    };
    for (auto const& c : {Case{"complete", false, true, true}, Case{"unfinished", false, false, false},
                          Case{"short", true, true, false}})
    {
        RecordingWriter writer(fileNamed(std::string(c.name) + ".rec"), 1, false);
        writer.failFromNow = c.writeFails;
        writer.finishSucceeds = c.finishSucceeds;
        AudioBuffer buffer(1, 10);
        writer.WriteSamples(buffer, 0, 10, false);
        // Finish returns false when completeFile fails and also when an earlier write failed. A
        // second Finish repeats the first result although finishSucceeds was flipped, and
        // completeFile runs only once.
        EXPECT_EQ(writer.Finish(), c.expected) << c.name;
        writer.finishSucceeds = !c.finishSucceeds;
        EXPECT_EQ(writer.Finish(), c.expected) << c.name;
        EXPECT_EQ(writer.finishCalls, 1) << c.name;
    }
}

TEST_F(AudioFileWriterTest, WithoutRoomForThePadByteTheLastOddFrameGoes)
{
    for (auto const& format : formats)
    {
        SCOPED_TRACE(format.name);
        File const file = fileNamed(format.name);
        auto writer = AudioFileWriter::CreateWriterFor(file, 48000, 1, 24, true);
        ASSERT_NE(writer, nullptr);
        AudioBuffer buffer(1, 3);
        {
            // In 24-bit mono, 3 frames take 9 bytes plus a pad byte, 10 in all. The limit admits
            // the 9 but not the pad, so WriteSamples succeeds and Finish fails.
            zet::test::ScopedFileSizeLimit const limit(format.headerSize + 9); // one byte short of the pad
            ASSERT_TRUE(writer->WriteSamples(buffer, 0, 3, false));
            EXPECT_FALSE(writer->Finish());
        }
        // The limit was lifted at the end of the block, before the writer is destroyed.
        writer.reset();
        auto const bytes = zet::test::ReadAllBytes(file.GetFullPathName().ToStdString());
        // The third frame is dropped so the data is even (6 bytes, no pad), and both the size
        // field and the header count agree on 2 frames.
        EXPECT_EQ(bytes.size(), format.headerSize + 6);
        EXPECT_EQ(containerSize(bytes), bytes.size() - 8);
        EXPECT_EQ(framesDescribed(file), 2);
    }
}

TEST_F(AudioFileWriterTest, CutBackKeepsTheFirstFramesBehindAnHonestHeader)
{
    // 24-bit mono: an odd count of frames takes a pad byte; FLAC cuts between its frames.
    constexpr unsigned long long written = 20000;
    constexpr unsigned long long wanted = 12345;
    struct Case
    {
        char const* name;
        bool needsEncoder;
    };
    for (auto const& c : {Case{"cut.wav", false}, Case{"cut.aiff", false}, Case{"cut.aifc", false},
                          Case{"cut.flac", true}, Case{"cut.w64", true}, Case{"cut.caf", true}})
    {
        if (c.needsEncoder && !SoundFileDecoder::IsAvailable())
            continue;
        SCOPED_TRACE(c.name);
        File const file = fileNamed(c.name);
        auto writer = AudioFileWriter::CreateWriterFor(file, 48000, 1, 24, true);
        ASSERT_NE(writer, nullptr);
        AudioBuffer samples(1, written);
        for (unsigned long long i = 0; i < written; ++i)
            samples.GetWritePointer(0)[i] = static_cast<float>(static_cast<int>(i % 4001) - 2000) / 4096.0f;
        ASSERT_TRUE(writer->WriteSamples(samples, 0, written, false));
        // The cut point lies at or below the frames wanted and less than 4096 frames below them.
        unsigned long long const kept = writer->GetCutPointWithin(wanted);
        EXPECT_GT(kept, wanted - 4096);
        EXPECT_LE(kept, wanted);
        EXPECT_TRUE(writer->CutBackTo(kept));
        // After cutting back, further writes are refused.
        EXPECT_FALSE(writer->WriteSamples(samples, 0, 1, false));
        writer.reset();

        auto reader = AudioFileReader::CreateReaderFor(file);
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->GetLengthInSamples(), static_cast<long long>(kept));
        AudioBuffer readBack(1, kept);
        ASSERT_TRUE(reader->ReadSamples(readBack, 0, kept, 0));
        EXPECT_EQ(std::memcmp(readBack.GetReadPointer(0), samples.GetReadPointer(0), kept * sizeof(float)), 0);
        // containerSize reads only RIFF and FORM size fields, so only the three formats written
        // without libsndfile are checked.
        if (!c.needsEncoder)
        {
            auto const bytes = zet::test::ReadAllBytes(file.GetFullPathName().ToStdString());
            EXPECT_EQ(containerSize(bytes), bytes.size() - 8);
        }
    }
}

TEST_F(AudioFileWriterTest, HeaderOnDiskLagsAtMostOneSecondBehindTheWriting)
{
    struct Case
    {
        char const* name;
        double rate;
        int bits;
        unsigned long long framesPerCall;
        unsigned long long headerSize;
    };
    // Float output takes each call in one piece: at 4410 Hz one call holds many seconds.
    for (auto const& c : {Case{"a.wav", 48000, 16, 65536, 104}, Case{"b.wav", 4410, 32, 65536, 116},
                          Case{"c.aiff", 44100, 24, 8191, 54}, Case{"d.aifc", 8820, 8, 30001, 86}})
    {
        SCOPED_TRACE(c.name);
        File const file = fileNamed(c.name);
        auto writer = AudioFileWriter::CreateWriterFor(file, c.rate, 1, c.bits, true);
        ASSERT_NE(writer, nullptr);
        AudioBuffer buffer(1, c.framesPerCall);
        auto const oneSecond = static_cast<long long>(c.rate);
        long long written = 0;
        while (written < 5 * oneSecond)
        {
            ASSERT_TRUE(writer->WriteSamples(buffer, 0, c.framesPerCall, false));
            written += static_cast<long long>(c.framesPerCall);
            // After each call the header on disk must count no more frames than were written and
            // at most one second's worth fewer. The container size must match the frames it
            // counts, plus a pad byte for odd data.
            long long const described = framesDescribed(file);
            EXPECT_LE(described, written);
            EXPECT_GE(described, written - oneSecond) << "after " << written << " frames";
            // For example, at 24 bits, 8191 frames described would give 24573 data bytes, an odd
            // count, so the expected container size is 54 - 8 + 24573 + 1.
            auto const dataBytes = static_cast<unsigned long long>(described * c.bits / 8);
            EXPECT_EQ(containerSize(zet::test::ReadAllBytes(file.GetFullPathName().ToStdString())),
                      c.headerSize - 8 + dataBytes + (dataBytes & 1));
        }
        // Finish brings the header up to every frame written.
        EXPECT_TRUE(writer->Finish());
        EXPECT_EQ(framesDescribed(file), written);
    }
}

// Disk space is set aside ahead of the writes only within the frames a file is to take, so
// that outputs that fit on a disk together never run out of room for what others set aside.
TEST_F(AudioFileWriterTest, SpaceSetAsideStaysWithinTheFramesExpected)
{
    constexpr unsigned long long allocationUnit = 64 << 10; // the largest that file systems here use
    auto const allocated = [](std::string const& path) {
        struct stat status
        {
        };
        EXPECT_EQ(stat(path.c_str(), &status), 0);
        // stat counts st_blocks in 512-byte units, so this is the space the file takes on disk.
        return static_cast<unsigned long long>(status.st_blocks) * 512;
    };
    struct Case
    {
        char const* name;
        unsigned long long expectedFrames; // 0: none told
        unsigned long long mostAllocated;
    };
    // 10 seconds of 24-bit mono take 1.44 MB, less than one step set aside (2 MiB).
    constexpr unsigned long long frames = 480000;
    // With an expected count, the space may reach the whole file's size: the header plus 3 bytes a
    // frame. With none told, it may not pass the bytes written. The bound is rounded up to the
    // allocation unit, e.g. 104 + 1440000 = 1440104 rounds up to 22 * 65536 = 1441792.
    for (auto const& c : {Case{"expected.wav", frames, 104 + 3 * frames}, Case{"unknown.wav", 0, 0},
                          Case{"expected.aiff", frames, 54 + 3 * frames}})
    {
        SCOPED_TRACE(c.name);
        std::string const path = directory / c.name;
        auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 48000, 1, 24, true);
        ASSERT_NE(writer, nullptr);
        writer->ExpectFrames(c.expectedFrames);
        AudioBuffer second(1, 48000);
        for (unsigned long long written = 0; written < frames; written += 48000)
        {
            ASSERT_TRUE(writer->WriteSamples(second, 0, 48000, false));
            auto const size = std::filesystem::file_size(path);
            // Space for bytes already written is always allowed, so the bound is the larger of the
            // two.
            unsigned long long const most = std::max<unsigned long long>(c.mostAllocated, size);
            EXPECT_LE(allocated(path), (most + allocationUnit - 1) / allocationUnit * allocationUnit)
                << "after " << written + 48000 << " frames";
        }
        EXPECT_TRUE(writer->Finish());
    }
}

/** Gives every frame of mono samples its own value, so that a frame out of place shows. */
void makeDistinct(AudioBuffer& samples)
{
    // 7919 shares no factor with the prime 65521, so i * 7919 % 65521 differs across any 65521
    // consecutive frames. Subtracting 32760 and dividing by 32768 keeps every value between -1 and
    // 1.
    for (unsigned long long i = 0; i < samples.GetNumSamples(); ++i)
        samples.GetWritePointer(0)[i] = static_cast<float>(static_cast<int>(i * 7919 % 65521) - 32760) / 32768.0f;
}

/** The size field of the chunk of sample data that ends a header of headerSize bytes: WAV's
    data chunk, or AIFF's SSND chunk without its offset and block size fields. */
unsigned long long dataChunkSize(std::vector<unsigned char> const& bytes, unsigned long long headerSize)
{
    // bytes must hold at least headerSize bytes.
    bool const bigEndian = bytes[0] == 'F';
    // WAV's data size is the header's last 4 bytes, little-endian. AIFF's SSND size sits 12 bytes
    // before the end, ahead of the offset and block size fields, and counts those 8 bytes, so they
    // are subtracted. For a 54-byte AIFF header the field is bytes 42 to 45.
    std::size_t const field = headerSize - (bigEndian ? 12 : 4);
    unsigned long long size = 0;
    for (std::size_t i = 0; i < 4; ++i)
        size |= static_cast<unsigned long long>(bytes[field + (bigEndian ? 3 - i : i)]) << (8 * i);
    return bigEndian ? size - 8 : size;
}

/** Frames from the writer's next position on whose bytes end just past the unitsAhead-th
    end of a unit, as the blocks of a split end. */
unsigned long long framesToUnitEnd(AudioFileWriter const& writer, unsigned long long unit, int bits,
                                   unsigned long long unitsAhead)
{
    // The next frame position is a byte offset in the file with the header included, as the
    // aligned-write test checks.
    unsigned long long const start = writer.GetNextFramePosition();
    unsigned long long const unitEnd = (start / unit + unitsAhead) * unit;
    auto const frameBytes = static_cast<unsigned long long>(bits / 8);
    // The division rounds up to whole frames, so the bytes end at the unit end or up to frameBytes
    // - 1 past it. From byte 104 with unit 65536 and 3-byte frames: (65432 + 2) / 3 = 21811
    // frames, ending at byte 65537.
    return (unitEnd - start + frameBytes - 1) / frameBytes;
}

// Writes aligned to a unit end where a unit ends whenever the frames given pass one by less
// than a frame, hold the rest back, and keep a header that describes only whole frames in
// the file and at most a second less; the finished file is the one written as frames come.
TEST_F(AudioFileWriterTest, AlignedWritesEndWhereUnitsEndBehindAnHonestHeaderAndGiveTheSameFile)
{
    struct Case
    {
        char const* name;
        double rate;
        int bits;
        unsigned long long unit;
        unsigned long long headerSize;
    };
    for (auto const& c : {Case{"a.wav", 48000, 24, 65536, 104}, Case{"b.aiff", 44100, 24, 131072, 54},
                          Case{"c.wav", 48000, 16, 32768, 104}, Case{"d.aifc", 8000, 8, 4096, 86},
                          Case{"e.wav", 48000, 32, 131072, 116}})
    {
        SCOPED_TRACE(c.name);
        AudioBuffer samples(1, 8 * static_cast<unsigned long long>(c.rate));
        makeDistinct(samples);
        auto const frameBytes = static_cast<unsigned long long>(c.bits / 8);
        auto const oneSecond = static_cast<unsigned long long>(c.rate);
        std::string const path = directory / c.name;
        auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), c.rate, 1, c.bits, true);
        ASSERT_NE(writer, nullptr);
        writer->AlignWritesTo(c.unit);
        unsigned long long taken = 0;
        // The loop stops while at least two seconds of input remain, so every call's frames fit in
        // the buffer.
        for (unsigned long long call = 0; taken + 2 * oneSecond < samples.GetNumSamples(); ++call)
        {
            // Every third call ends anywhere, as the last block of an input does.
            bool const linedUp = call % 3 != 2;
            // Lined-up calls end one or two units ahead in turn. The others take 1000 + call
            // frames and end at no particular place.
            unsigned long long const frames =
                linedUp ? framesToUnitEnd(*writer, c.unit, c.bits, 1 + call % 2) : 1000 + call;
            ASSERT_TRUE(writer->WriteSamples(samples, taken, frames, false));
            taken += frames;
            // The position counts held-back bytes too, so it always equals the header plus every
            // frame taken.
            EXPECT_EQ(writer->GetNextFramePosition(), c.headerSize + taken * frameBytes);

            auto const bytes = zet::test::ReadAllBytes(path);
            if (linedUp)
            {
                // A lined-up call's bytes end less than a frame past a unit end, and that
                // remainder is held back, so the file ends exactly on a unit boundary.
                EXPECT_EQ(bytes.size() % c.unit, 0u) << bytes.size() << " bytes after " << taken << " frames";
            }
            // Less than one frame's bytes may be held back at any time.
            EXPECT_GE(bytes.size(), c.headerSize + taken * frameBytes - (frameBytes - 1));
            // The described data must be whole frames, lie within the file, lag at most one second
            // behind, and agree with the container size plus pad.
            unsigned long long const described = dataChunkSize(bytes, c.headerSize);
            EXPECT_EQ(described % frameBytes, 0u);
            EXPECT_LE(c.headerSize + described, bytes.size());
            EXPECT_GE(described + oneSecond * frameBytes, taken * frameBytes) << "after " << taken << " frames";
            EXPECT_EQ(containerSize(bytes), c.headerSize - 8 + described + (described & 1));
        }
        EXPECT_TRUE(writer->Finish());
        EXPECT_EQ(writer->GetLengthInSamples(), static_cast<long long>(taken));

        // The same frames written in one unaligned call must give a byte-identical file.
        std::string const asTheyCome = directory / (std::string("plain-") + c.name);
        auto plain = AudioFileWriter::CreateWriterFor(File(asTheyCome.c_str()), c.rate, 1, c.bits, true);
        ASSERT_TRUE(plain->WriteSamples(samples, 0, taken, false));
        EXPECT_TRUE(plain->Finish());
        EXPECT_TRUE(zet::test::ReadAllBytes(path) == zet::test::ReadAllBytes(asTheyCome));
    }
}

// A write that fails after bytes were held back still gets them into the file where it has
// room: the file then keeps every frame taken before, otherwise every whole one; either way
// behind a header that says so, and cut back to what it holds.
TEST_F(AudioFileWriterTest, AFailedAlignedWriteKeepsTheFramesTakenBeforeThatFitTheFile)
{
    constexpr unsigned long long unit = 65536;
    constexpr unsigned long long headerSize = 104;
    struct Case
    {
        char const* name;
        unsigned long long limitPastUnitEnd;
        unsigned long long framesLost;
    };
    for (auto const& c : {Case{"room.wav", 100, 0}, Case{"full.wav", 0, 1}})
    {
        SCOPED_TRACE(c.name);
        AudioBuffer samples(1, 96000);
        makeDistinct(samples);
        std::string const path = directory / c.name;
        auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 48000, 1, 24, true);
        ASSERT_NE(writer, nullptr);
        writer->AlignWritesTo(unit);
        // 104 + 3 * 21811 passes the first unit's end by one byte, which waits.
        unsigned long long const taken = framesToUnitEnd(*writer, unit, 24, 1);
        ASSERT_EQ(headerSize + 3 * taken, unit + 1);
        ASSERT_TRUE(writer->WriteSamples(samples, 0, taken, false));
        {
            // room leaves 100 bytes past the unit end, enough for the held byte. full stops
            // exactly at the unit end, so the held byte never lands and the last frame taken stays
            // incomplete.
            zet::test::ScopedFileSizeLimit const limit(unit + c.limitPastUnitEnd);
            EXPECT_FALSE(writer->WriteSamples(samples, taken, 30000, false));
        }
        // room keeps every frame taken; full loses the incomplete one.
        unsigned long long const kept = writer->GetCutPointWithin(taken);
        EXPECT_EQ(kept, taken - c.framesLost);
        EXPECT_TRUE(writer->CutBackTo(kept));
        writer.reset();

        auto reader = AudioFileReader::CreateReaderFor(File(path.c_str()));
        ASSERT_NE(reader, nullptr);
        ASSERT_EQ(reader->GetLengthInSamples(), static_cast<long long>(kept));
        AudioBuffer readBack(1, kept);
        ASSERT_TRUE(reader->ReadSamples(readBack, 0, kept, 0));
        for (unsigned long long i = 0; i < kept; ++i)
            ASSERT_NEAR(readBack.GetReadPointer(0)[i], samples.GetReadPointer(0)[i], 1.0 / (1 << 23)) << i;
        auto const bytes = zet::test::ReadAllBytes(path);
        // 21811 kept frames are an odd count and take a pad byte; 21810 are even and take none.
        EXPECT_EQ(bytes.size(), headerSize + 3 * kept + (kept & 1));
        EXPECT_EQ(containerSize(bytes), bytes.size() - 8);
    }
}

TEST_F(AudioFileWriterTest, FileThatCannotTakeItsHeaderIsRemoved)
{
    for (auto const& format : formats)
    {
        SCOPED_TRACE(format.name);
        File const file = fileNamed(format.name);
        {
            // The limit is one byte short of the header, so creation returns null instead of
            // raising, and the partial file must be removed.
            zet::test::ScopedFileSizeLimit const limit(format.headerSize - 1);
            EXPECT_EQ(AudioFileWriter::CreateWriterFor(file, 48000, 1, 16, true), nullptr);
        }
        EXPECT_FALSE(file.ExistsAsFile());
    }
}
} // namespace
