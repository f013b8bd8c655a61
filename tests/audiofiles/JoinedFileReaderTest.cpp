/*
 * Writes three-channel WAV pieces that continue one session's samples, joins them with
 * JoinedFileReader and compares what it reads with sessionSample. Reads cross piece boundaries,
 * including empty pieces. The packed-frame path is offered only when all pieces store samples the
 * same way. A piece changed after the join was built must fail its read and be reported by
 * GetPieceLastRead. Construction refuses pieces whose bext time references do not run on, and a
 * file given twice.
 */
#include "zet/audiofiles/split/JoinedFileReader.h"
#include "zet/audiofiles/formats/WavFormat.h"
#include "zet/containers/AudioBuffer.h"
#include "support/FileContents.h"
#include "support/RaisedMessage.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

using namespace zet;
using namespace zet::split;

namespace
{
// Three channels let the interleaving checks tell a swapped channel from a right one.
constexpr unsigned int numChannels = 3;

/** The 16-bit sample of channel in frame of the whole session: the pieces hold it in turn. */
std::int16_t sessionSample(unsigned int frame, unsigned int channel)
{
    // Differs per frame and channel, so a misplaced sample shows. For example, frame 2 of channel
    // 1 is 74 + 1000 - 500 = 574. For the frames used here, every value stays well inside 16 bits.
    return static_cast<std::int16_t>(frame * 37 + channel * 1000 - 500);
}

/** A bext chunk holding only a time reference. */
zet::test::ByteBuilder bext(std::uint64_t timeReference)
{
    zet::test::ByteBuilder chunk;
    // The body is 602 bytes: 338 zeros, the 64-bit time reference at offset 338, then 602 - 346 =
    // 256 zeros to fill it out.
    chunk.Text("bext").Le32(602).Zeros(338).Le64(timeReference).Zeros(602 - 346);
    return chunk;
}

class JoinedFileReaderTest : public testing::Test
{
protected:
    /** A piece of frames session frames from first, 16 bits in 2 bytes or in the high bytes
        of 4-byte containers, with a bext when timed. */
    std::string piece(std::string const& name, unsigned int first, unsigned int frames, bool wideContainers = false,
                      std::optional<std::uint64_t> timeReference = std::nullopt)
    {
        // In 4-byte containers the 16-bit value is multiplied by 65536 so it lands in the two high
        // bytes. For example, -500 is stored as -32768000. Both layouts should still read as the
        // same sample.
        auto const sample = [first, wideContainers](unsigned int frame, unsigned int channel) -> std::int64_t {
            std::int64_t const value = sessionSample(first + frame, channel);
            return wideContainers ? value * 65536 : value;
        };
        std::vector<zet::test::ByteBuilder> chunks;
        // When a time reference is given, the bext chunk goes ahead of fmt.
        if (timeReference.has_value())
            chunks.push_back(bext(*timeReference));
        // Wide pieces use an extensible format with 32-bit containers and 16 valid bits. The
        // others use plain PCM, tag 1, with 2-byte samples.
        chunks.push_back(wideContainers ? zet::test::ExtensibleFormatChunk(numChannels, 48000, 32, pcmFormat, 16)
                                        : zet::test::FormatChunk(1, numChannels, 48000, 16));
        chunks.push_back(
            zet::test::DataChunk(zet::test::LittleEndianFrames(numChannels, wideContainers ? 4 : 2, frames, sample)));
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, zet::test::Riff(chunks));
        return path;
    }

    // Keeps the paths in the given order, which is the order the pieces are joined in.
    static FileArray filesOf(std::vector<std::string> const& paths)
    {
        FileArray files;
        for (auto const& path : paths)
            files.PushBack(File(path.c_str()));
        return files;
    }

    zet::test::TemporaryDirectory directory;
};

/** Every window of frames reads as the session holds them, on both roads where the pieces
    offer the packed one. */
void expectEveryWindowReadsTheSession(JoinedFileReader& reader, unsigned int length)
{
    // Starts run from 0 to the length, and counts run until a window ends two frames past the end.
    // For a length of 17, start 17 reads one or two frames that are entirely past the end.
    ASSERT_EQ(reader.GetLengthInSamples(), length);
    auto const packed = reader.GetPackedSampleEncoding();
    for (unsigned int start = 0; start <= length; ++start)
        for (unsigned int count = 1; start + count <= length + 2; ++count)
        {
            SCOPED_TRACE("frames " + std::to_string(start) + " + " + std::to_string(count));
            AudioBuffer buffer(numChannels, count);
            // ReadSamples must succeed even past the end and fill the missing frames with zeros.
            ASSERT_TRUE(reader.ReadSamples(buffer, 0, count, start));
            for (unsigned int frame = 0; frame < count; ++frame)
                for (unsigned int channel = 0; channel < numChannels; ++channel)
                {
                    // Past the end, as from one file: silence.
                    float const expected =
                        start + frame < length ? sessionSample(start + frame, channel) / 32768.0f : 0.0f;
                    ASSERT_EQ(buffer.GetReadPointer(channel)[frame], expected);
                }
            if (!packed.has_value())
                continue;
            std::vector<std::int16_t> frames(count * numChannels);
            // Unlike ReadSamples, a packed read must fail when the window passes the end, and
            // succeed otherwise.
            bool const read = reader.ReadPackedFrames(reinterpret_cast<char*>(frames.data()), count, start);
            ASSERT_EQ(read, start + count <= length);
            // Packed frames are interleaved, so element at holds frame at / 3 and channel at % 3.
            for (unsigned int at = 0; read && at < frames.size(); ++at)
                ASSERT_EQ(frames[at], sessionSample(start + at / numChannels, at % numChannels));
        }
}

// The pieces hold 5, 0, 7, 1 and 4 frames, 17 in total. The second piece is empty and the fourth
// holds a single frame.
TEST_F(JoinedFileReaderTest, ReadsCrossEveryBoundaryAndPassOverEmptyPieces)
{
    JoinedFileReader reader(filesOf({piece("a.wav", 0, 5), piece("b.wav", 5, 0), piece("c.wav", 5, 7),
                                     piece("d.wav", 12, 1), piece("e.wav", 13, 4)}));
    EXPECT_EQ(reader.GetNumPieces(), 5u);
    ASSERT_TRUE(reader.GetPackedSampleEncoding().has_value());
    expectEveryWindowReadsTheSession(reader, 17);
}

// Only the middle piece uses 4-byte containers. That alone removes the packed encoding, while
// sample reads still cover all 14 frames.
TEST_F(JoinedFileReaderTest, PiecesThatStoreTheirSamplesDifferentlyAreReadAsSamplesOnly)
{
    JoinedFileReader reader(filesOf({piece("a.wav", 0, 6), piece("b.wav", 6, 5, true), piece("c.wav", 11, 3)}));
    EXPECT_FALSE(reader.GetPackedSampleEncoding().has_value());
    expectEveryWindowReadsTheSession(reader, 14);
}

// The second piece is changed after the reader was built. A 10-frame read from 0 stays in the
// first piece and succeeds. The 30-frame read, and the packed read of frames 5 to 16, reach the
// second piece and must fail and name it.
TEST_F(JoinedFileReaderTest, APieceThatIsNoLongerTheOneCheckedFailsItsReadAndIsNamed)
{
    struct Case
    {
        char const* name;
        std::function<void(std::string const&)> change;
    };
    // The replacement has the same format and 10 frames, but its samples start at session frame
    // 100, so it matches the original only in format and length.
    for (auto const& c : std::vector<Case>{
             {"shrunk", [](std::string const& path) { std::filesystem::resize_file(path, 44 + 6 * 3); }},
             {"replaced by another file of its format and length",
              [this](std::string const& path) { std::filesystem::rename(piece("other.wav", 100, 10), path); }},
             {"removed", [](std::string const& path) { std::filesystem::remove(path); }},
         })
    {
        SCOPED_TRACE(c.name);
        std::string const second = piece("b.wav", 10, 10);
        JoinedFileReader reader(filesOf({piece("a.wav", 0, 10), second, piece("c.wav", 20, 10)}));
        c.change(second);
        AudioBuffer buffer(numChannels, 30);
        EXPECT_TRUE(reader.ReadSamples(buffer, 0, 10, 0));
        EXPECT_FALSE(reader.ReadSamples(buffer, 0, 30, 0));
        EXPECT_EQ(reader.GetPieceLastRead().GetFullPathName().ToStdString(), second);
        std::vector<char> frames(30 * numChannels * 2);
        EXPECT_FALSE(reader.ReadPackedFrames(frames.data(), 12, 5));
        EXPECT_EQ(reader.GetPieceLastRead().GetFullPathName().ToStdString(), second);
    }
}

// Each piece holds 10 frames, so each timed piece should start 10 samples after the one before,
// counted within a day of 48000 Hz samples. For example, samplesPerDay - 10 + 10 wraps to 0 over
// midnight. All-zero references are accepted, a piece without bext is not checked, and a jump of
// one extra sample, or of a whole day, is refused.
TEST_F(JoinedFileReaderTest, TimeReferencesMustRunOnWherePiecesCarryThem)
{
    constexpr std::uint64_t samplesPerDay = 48000ULL * 86400;
    struct Case
    {
        char const* name;
        std::vector<std::optional<std::uint64_t>> timeReferences; // of pieces of 10 frames
        std::optional<std::string> refusedPiece;
    };
    for (auto const& c : std::vector<Case>{
             {"contiguous", {1000, 1010, 1020}, std::nullopt},
             {"all zero, from a recorder without a clock", {0, 0, 0}, std::nullopt},
             {"over midnight", {samplesPerDay - 10, 0, 10}, std::nullopt},
             {"one piece without bext", {1000, std::nullopt, 1020}, std::nullopt},
             {"a gap", {1000, 1010, 1021}, "c.wav"},
             {"the day before", {1000, 1010, 1000 + samplesPerDay}, "c.wav"},
             {"the same start twice", {1000, 1000, 1010}, "b.wav"},
         })
    {
        SCOPED_TRACE(c.name);
        std::vector<std::string> paths;
        for (unsigned int i = 0; i < c.timeReferences.size(); ++i)
            paths.push_back(
                piece(std::string(1, static_cast<char>('a' + i)) + ".wav", 10 * i, 10, false, c.timeReferences[i]));
        // MessageOf gives the message raised by the constructor, or nullopt when it raises none.
        auto const message = zet::test::MessageOf([&] { JoinedFileReader reader(filesOf(paths)); });
        if (!c.refusedPiece.has_value())
            EXPECT_EQ(message, std::nullopt);
        else
            EXPECT_TRUE(message.has_value() && message->starts_with("Cant join \"" + (directory / *c.refusedPiece) +
                                                                    "\" file: its time reference"))
                << message.value_or("");
    }
}

// The third piece is the same file as the first. The refusal names it, even though the piece
// between them is valid.
TEST_F(JoinedFileReaderTest, APieceGivenTwiceIsRefused)
{
    std::string const first = piece("a.wav", 0, 10);
    auto const message = zet::test::MessageOf([&] {
        JoinedFileReader reader(filesOf({first, piece("b.wav", 10, 3), first}));
    });
    EXPECT_EQ(message, "Cant join \"" + first + "\" file: it is already a piece of this join.");
}
} // namespace
