#include "zet/audiofiles/FrameAppender.h"
#include "support/FileContents.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace zet;

namespace
{
// Where each append's pieces end, what waits for the next frames and how often the header
// is written, in a file of mono frames that starts at its first byte: bytes past a unit
// end by less than a frame wait, the bytes held go first with the next frames, and the
// header is written once per second of frames, not once per piece.
TEST(FrameAppenderTest, PiecesEndAtUnitEndsAndTheHeaderFollowsOncePerSecond)
{
    struct Case
    {
        char const* name;
        int bits;
        double rate;
        unsigned long long unit;
        std::vector<unsigned long long> appends; // frames
        unsigned long long bytesInFile;
        unsigned long long heldBytes;
        int headerWrites;
        long long framesInHeader;
    };
    Case const cases[] = {
        {"frames as they come", 24, 48000, 0, {7}, 21, 0, 0, 0},
        {"a unit end passed by less than a frame", 24, 48000, 16, {6}, 16, 2, 0, 0},
        {"held bytes first, the next end held again", 24, 48000, 16, {6, 5}, 32, 1, 0, 0},
        {"a unit end passed by a frame or more", 24, 48000, 16, {7}, 21, 0, 0, 0},
        {"short of a unit end", 24, 48000, 64, {5}, 15, 0, 0, 0},
        {"ending on unit ends", 16, 48000, 16, {8, 8}, 32, 0, 0, 0},
        {"two and a half seconds in one append", 16, 4, 0, {10}, 20, 0, 2, 8},
        {"the same frame by frame", 16, 4, 0, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 20, 0, 2, 8},
        {"pieces cut at unit ends", 24, 4, 8, {10}, 30, 0, 3, 8},
    };
    zet::test::TemporaryDirectory const directory;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const path = directory / "frames";
        std::filesystem::remove(path);
        FileWriter file(File(path.c_str()), FileWriter::Opening::CreateNew);
        AudioFilesMetadata description;
        description.sampleRate = c.rate;
        description.numChannels = 1;
        description.bitsPerSample = c.bits;
        unsigned long long dataBytes = 0;
        int headerWrites = 0;
        FrameAppender appender(file, description, dataBytes, [&headerWrites] {
            ++headerWrites;
            return true;
        });
        appender.AlignWritesTo(c.unit);

        auto const frameBytes = static_cast<unsigned long long>(c.bits / 8);
        std::vector<unsigned char> given;
        for (unsigned long long const frames : c.appends)
        {
            std::vector<unsigned char> bytes(frames * frameBytes);
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<unsigned char>((given.size() + i) * 37 + 1); // a byte out of place shows
            ASSERT_TRUE(appender.Append(reinterpret_cast<char const*>(bytes.data()), frames));
            given.insert(given.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(dataBytes, c.bytesInFile);
        EXPECT_EQ(description.lengthInSamples, static_cast<long long>(c.bytesInFile / frameBytes));
        EXPECT_EQ(appender.GetHeldBytes(), c.heldBytes);
        EXPECT_EQ(headerWrites, c.headerWrites);
        EXPECT_EQ(appender.GetFramesInHeader(), c.framesInHeader);
        EXPECT_TRUE(zet::test::ReadAllBytes(path) ==
                    std::vector<unsigned char>(given.begin(), given.begin() + static_cast<long>(c.bytesInFile)));

        // The bytes held reach the file where they belong.
        ASSERT_TRUE(appender.Settle());
        EXPECT_EQ(appender.GetHeldBytes(), 0u);
        EXPECT_EQ(dataBytes, given.size());
        EXPECT_EQ(description.lengthInSamples, static_cast<long long>(given.size() / frameBytes));
        EXPECT_TRUE(zet::test::ReadAllBytes(path) == given);
    }
}
} // namespace
