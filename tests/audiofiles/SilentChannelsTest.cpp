#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/split/SilentChannels.h"
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace zet;
using namespace zet::split;

namespace
{
/** Where the chosen channels of a take of four first sound, and where the first of them is
    found: the earliest frame, and the lowest-numbered channel sounding there. */
struct SoundCase
{
    char const* name;
    std::map<unsigned int, unsigned int> firstSound; // 0-based channel: its first frame of sound
    std::vector<unsigned int> channels;              // chosen, 0-based
    unsigned long long frame;
    unsigned int output; // of the chosen channels
};

// 1,000 frames lie within the first read of either road: the channels of the cases below
// first sound in one read.
std::vector<SoundCase> const cases{
    {"the lower-numbered later", {{1, 1500}, {3, 1000}}, {0, 1, 2, 3}, 1000, 3},
    {"the lower-numbered later, among those chosen", {{0, 900}, {1, 1500}, {3, 1000}}, {1, 3}, 1000, 1},
    {"both at once", {{1, 1000}, {3, 1000}}, {0, 1, 2, 3}, 1000, 1},
    {"the lower-numbered first", {{1, 1000}, {3, 1500}}, {0, 1, 2, 3}, 1000, 1},
    {"none", {}, {0, 1, 2, 3}, 3000, 0},
};

/** 24-bit samples that are 0 until the channel's first sound, and never 0 from there on. */
std::vector<unsigned char> take(std::map<unsigned int, unsigned int> const& firstSound)
{
    return zet::test::PcmWav(4, 48000, 24, 3000, [&](unsigned int frame, unsigned int channel) -> std::int64_t {
        auto const start = firstSound.find(channel);
        return start != firstSound.end() && frame >= start->second ? 1000 + frame : 0;
    });
}

void expectFound(std::string const& path, SoundCase const& c)
{
    auto reader = AudioFileReader::CreateReaderFor(File(path.c_str()));
    ASSERT_NE(reader, nullptr);
    std::ostringstream out;
    BlockProgress progress(3000, 65536, out, ConsoleStyle::Plain());
    auto const found = SilentChannels::Find(*reader, c.channels, [&] { return File(path.c_str()); }, 65536, progress);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->frame, c.frame);
    EXPECT_EQ(found->output, c.output);
}

// Read as they are packed: a sample sounds where its bytes are not silence's.
TEST(SilentChannelsTest, FirstSoundIsTheEarliestFrameAndTheLowestChannelThereInPackedSamples)
{
    zet::test::TemporaryDirectory directory;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const path = directory / "take.wav";
        zet::test::WriteAllBytes(path, take(c.firstSound));
        expectFound(path, c);
    }
}

// Read as floats, from an input whose samples do not come packed (CAF, through libsndfile).
TEST(SilentChannelsTest, FirstSoundIsTheEarliestFrameAndTheLowestChannelThereInFloats)
{
    if (!SoundFileDecoder::IsAvailable())
        GTEST_SKIP() << "built without libsndfile";
    zet::test::TemporaryDirectory directory;
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const wav = directory / "take.wav";
        std::string const path = directory / "take.caf";
        zet::test::WriteAllBytes(wav, take(c.firstSound));
        std::filesystem::remove(path);
        auto const made = zet::test::RunProgram("/usr/bin/sox", {wav, path});
        ASSERT_EQ(made.status, 0) << made.err;
        auto reader = AudioFileReader::CreateReaderFor(File(path.c_str()));
        ASSERT_NE(reader, nullptr);
        ASSERT_FALSE(reader->GetPackedSampleEncoding().has_value());
        expectFound(path, c);
    }
}
} // namespace
