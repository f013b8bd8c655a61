/*
 * Runs the monofan executable on WAV files built in a temporary folder and checks its channel
 * choice, its leaving out of silent channels and its naming of outputs after iXML tracks. Each
 * check looks at the exit status, the messages, the set of files left in the folder and each
 * output's samples, compared with ffmpeg's decoding of the matching channel of the input. Each
 * test writes its input through write, runs the tool through run with a data home inside the test
 * folder, then compares filesIn with the expected names. expectChannel demands the whole channel,
 * while expectChannelStart accepts a nonempty prefix for runs that end early.
 */
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <signal.h>
#include <sys/resource.h>

// Splits of chosen channels, with silent channels left out and outputs named after their
// tracks, judged by ffmpeg's decoding of the input: each output holds exactly its channel,
// and what is not chosen leaves every file as it was.
namespace
{
// Path of the program under test, taken from a compile-time macro.
std::string const monofan = MONOFAN_EXECUTABLE;
// SetUp skips every test of the fixture when nothing exists at this path, since every sample check
// decodes with it.
std::string const ffmpeg = "/usr/bin/ffmpeg";
namespace fs = std::filesystem;

/** ffmpeg's decoding as 64-bit floats, channels interleaved; empty when it fails. */
std::vector<double> decode(std::string const& path)
{
    // -nostdin keeps ffmpeg off the test's standard input, -v error keeps warnings out of the way,
    // and "-f f64le -" writes raw little-endian doubles to standard output.
    auto const result = zet::test::RunProgram(ffmpeg, {"-nostdin", "-v", "error", "-i", path, "-f", "f64le", "-"});
    // A failing status gives zero samples, so callers can assert on emptiness; the integer
    // division drops a trailing partial double.
    std::vector<double> samples(result.status == 0 ? result.out.size() / sizeof(double) : 0);
    if (!samples.empty())
        std::memcpy(samples.data(), result.out.data(), samples.size() * sizeof(double));
    return samples;
}

std::vector<double> channelOf(std::vector<double> const& interleaved, unsigned int channels, unsigned int channel)
{
    std::vector<double> samples;
    // channel is 1-based: with 3 channels and channel 2, indices 1, 4, 7 and so on are taken until
    // the end of the vector.
    for (std::size_t at = channel - 1; at < interleaved.size(); at += channels)
        samples.push_back(interleaved[at]);
    return samples;
}

/** A sample that is never zero, different for every frame and channel. */
std::int64_t noise(unsigned int frame, unsigned int channel)
{
    // The arithmetic is unsigned, so large products wrap instead of overflowing. The remainder
    // minus 30000 lies in -30000 to 29999, which fits 16-bit samples. Frame 0 of channel 0 gives
    // -30000, and frame 0 of channel 1 gives 104729 % 60000 - 30000 = 14729.
    auto const value = static_cast<std::int64_t>((frame * 7919u + channel * 104729u) % 60000u) - 30000;
    // Zero becomes 1 so that a channel of noise never counts as silence for --skip-silent.
    return value == 0 ? 1 : value;
}

/** iXML with one track per entry: its INTERLEAVE_INDEX and NAME; no NAME when empty. */
std::string trackListIXml(std::vector<std::pair<unsigned int, std::string>> const& tracks)
{
    std::string list;
    // CHANNEL_INDEX and INTERLEAVE_INDEX both take the entry's index, so an index past the file's
    // channels describes a track the file lacks.
    for (auto const& [index, name] : tracks)
        list += "<TRACK><CHANNEL_INDEX>" + std::to_string(index) + "</CHANNEL_INDEX><INTERLEAVE_INDEX>" +
                std::to_string(index) + "</INTERLEAVE_INDEX>" + (name.empty() ? "" : "<NAME>" + name + "</NAME>") +
                "</TRACK>\n";
    // TRACK_COUNT is the number of entries, whatever their indices.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION><TRACK_LIST>"
           "<TRACK_COUNT>" +
           std::to_string(tracks.size()) + "</TRACK_COUNT>\n" + list + "</TRACK_LIST></BWFXML>\n";
}

/** A 16-bit 48 kHz WAV file of noise with the given iXML document. */
std::vector<unsigned char> wavWithIXml(unsigned int channels, unsigned int frames, std::string const& ixml)
{
    zet::test::ByteBuilder chunk;
    // Chunk id, then the 32-bit little-endian size of the text alone, then the text.
    chunk.Text("iXML").Le32(static_cast<std::uint32_t>(ixml.size())).Text(ixml);
    // RIFF chunks start on even offsets, so an odd-sized iXML gets one pad byte that its size
    // field does not count.
    if (ixml.size() % 2 != 0)
        chunk.Zeros(1);
    // Format chunk, then iXML, then the data, with 2 bytes per sample for 16 bits.
    return zet::test::Riff({zet::test::FormatChunk(1, static_cast<std::uint16_t>(channels), 48000, 16), chunk,
                            zet::test::DataChunk(zet::test::LittleEndianFrames(channels, 2, frames, noise))});
}

class ChannelChoiceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!fs::exists(ffmpeg))
            GTEST_SKIP() << "ffmpeg decodes the reference";
    }

    zet::test::ProgramResult run(std::vector<std::string> const& arguments, std::function<void()> const& beforeExec = {},
                                 std::function<void(pid_t)> const& whileRunning = {})
    {
        // Each run gets a data-home folder inside the test folder, which trashIsEmpty inspects.
        // The tests use beforeExec to set a limit for the program and whileRunning to signal it by
        // its pid.
        return zet::test::RunWithDataHome(monofan, directory / "data-home", arguments, beforeExec, whileRunning);
    }

    std::string write(std::string const& name, std::vector<unsigned char> const& bytes)
    {
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, bytes);
        return path;
    }

    /** The names of the files in folder (the test folder by default). */
    std::set<std::string> filesIn(std::string const& folder = {}) const
    {
        std::set<std::string> names;
        // Only regular files count, so data-home and output folders never appear in the expected
        // sets.
        for (auto const& entry : fs::directory_iterator(folder.empty() ? directory.Path() : folder))
            if (entry.is_regular_file())
                names.insert(entry.path().filename());
        return names;
    }

    /** Expects output to hold the first frames of channel (1-based) of input, at least one. */
    static void expectChannelStart(std::string const& input, unsigned int channels, unsigned int channel,
                                   std::string const& output)
    {
        // The reference is the whole channel of the input; the output may be shorter, as after a
        // run that stopped early.
        auto const reference = channelOf(decode(input), channels, channel);
        auto samples = decode(output);
        ASSERT_FALSE(samples.empty()) << output;
        // This size check keeps std::equal, which reads samples.size() values of the reference,
        // within range.
        ASSERT_LE(samples.size(), reference.size()) << output;
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), reference.begin())) << output;
    }

    /** Expects output to hold exactly channel (1-based) of input. */
    static void expectChannel(std::string const& input, unsigned int channels, unsigned int channel,
                              std::string const& output)
    {
        auto const reference = decode(input);
        // Without this check, an empty output would pass against an empty reference.
        ASSERT_FALSE(reference.empty()) << input;
        auto const samples = decode(output);
        // An input of F frames must give exactly F samples per output: 3000 frames of 12 channels
        // decode to 36000 values, so each output holds 3000.
        ASSERT_EQ(samples.size(), reference.size() / channels) << output;
        EXPECT_TRUE(samples == channelOf(reference, channels, channel)) << output;
    }

    bool trashIsEmpty() const
    {
        // Files moved to the trash under the data home would land here; a missing folder counts as
        // empty.
        fs::path const files = fs::path(directory.Path()) / "data-home" / "Trash" / "files";
        return !fs::exists(files) || fs::is_empty(files);
    }

    // A fresh folder for each test, holding inputs, outputs and the data home.
    zet::test::TemporaryDirectory directory;
};

TEST_F(ChannelChoiceTest, ChosenChannelsKeepTheirNumbers)
{
    auto const input = write("take.wav", zet::test::PcmWav(12, 48000, 24, 3000, noise));
    // A single channel, a range and the last channel of 12.
    auto const result = run({"--channels", "2,4-5,12", "-i", input});
    ASSERT_EQ(result.status, 0) << result.err;
    // Outputs are numbered by channel, not by position in the list, and unchosen channels leave no
    // file.
    EXPECT_EQ(filesIn(), (std::set<std::string>{"take.wav", "take_2.wav", "take_4.wav", "take_5.wav", "take_12.wav"}));
    for (unsigned int channel : {2u, 4u, 5u, 12u})
        expectChannel(input, 12, channel, directory / ("take_" + std::to_string(channel) + ".wav"));
    EXPECT_EQ(result.out.find("take_1.wav"), std::string::npos);
}

TEST_F(ChannelChoiceTest, AListThatCannotBeSplitStopsBeforeAnyOutput)
{
    struct Case
    {
        char const* list;
        char const* message;
    };
    // Out-of-range lists name the first channel past the input's 8, whether it is given alone or
    // as the end of a range. Malformed lists are refused before anything is written: an empty
    // list, a zero, a leading zero, empty items, a reversed or open range, spaces, other
    // separators, words and a number too large.
    Case const cases[] = {
        {"3,9", "Cant split channel 9 of"},
        {"2-20", "Cant split channel 9 of"},
        {"", "Invalid channel list \"\""},
        {"0", "Invalid channel list"},
        {"02", "Invalid channel list"},
        {"2,", "Invalid channel list"},
        {",2", "Invalid channel list"},
        {"5-3", "Invalid channel list"},
        {"1-", "Invalid channel list"},
        {"1--3", "Invalid channel list"},
        {"-2", "Invalid channel list"},
        {"2;3", "Invalid channel list"},
        {"two", "Invalid channel list"},
        {"1 ,2", "Invalid channel list"},
        {"99999999999", "Invalid channel list"},
    };
    auto const input = write("take.wav", zet::test::PcmWav(8, 48000, 16, 100, noise));
    // Kept to prove that no case alters the input.
    auto const before = zet::test::ReadAllBytes(input);
    for (Case const& c : cases)
    {
        auto const result = run({"-i", input, "--channels", c.list});
        EXPECT_EQ(result.status, 1) << c.list;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << c.list << ": " << result.err;
        // Only the input is left after each case, so a refused list creates no partial output.
        EXPECT_EQ(filesIn(), std::set<std::string>{"take.wav"}) << c.list;
    }
    EXPECT_TRUE(zet::test::ReadAllBytes(input) == before);
}

/** Channels that stay silent, start late or sound from the start, on the road that moves
    packed bytes (24-bit; unsigned 8-bit and µ-law, whose silence is 0x80 and 0xFF in every
    byte) and on the float road (32-bit integers, whose samples here keep within the 24 bits
    that road carries). */
struct SilenceCase
{
    char const* name;
    std::uint16_t formatTag; // 1: PCM, 7: µ-law
    // With formatTag 7, 8 bits means one µ-law code per sample.
    unsigned int bits;
    std::int64_t silence; // the raw sample of silence
};

// Gives each parameter its name in googletest's messages.
void PrintTo(SilenceCase const& c, std::ostream* out)
{
    *out << c.name;
}

class SilentChannels : public ChannelChoiceTest, public testing::WithParamInterface<SilenceCase>
{
};

TEST_P(SilentChannels, AreLeftOutAndTheirNamesLeftAlone)
{
    // Channel 1 first sounds in the first block read, 5 and 3 in later ones; 2 and 4 never.
    std::map<unsigned int, unsigned int> const firstSound{{1, 40000}, {3, 100000}, {5, 70000}};
    SilenceCase const& c = GetParam();
    auto const sample = [&](unsigned int frame, unsigned int channel) -> std::int64_t {
        // firstSound is keyed by 1-based channel, while the generator receives 0-based ones.
        auto const start = firstSound.find(channel + 1);
        // Channels 2 and 4 have no entry and stay silent for all frames; the others stay silent
        // until their start frame.
        if (start == firstSound.end() || frame < start->second)
            return c.silence;
        std::int64_t const value = noise(frame, channel);
        if (c.bits == 8) // a byte other than silence's
            return (value & 0xFF) == c.silence ? c.silence ^ 1 : value & 0xFF;
        // Shifting by 8 bits keeps the noise within signed 24 bits (30000 x 256 = 7,680,000) with
        // a zero low byte.
        return c.bits == 32 ? value * 256 : value;
    };
    constexpr unsigned int frames = 150000;
    // PCM cases go through PcmWav; µ-law needs its own format tag and one byte per sample.
    auto const input =
        write("show.wav", c.formatTag == 1
                              ? zet::test::PcmWav(5, 48000, c.bits, frames, sample)
                              : zet::test::Riff({zet::test::FormatChunk(c.formatTag, 5, 48000, 8),
                                                 zet::test::DataChunk(zet::test::LittleEndianFrames(5, 1, frames, sample))}));
    // A file of another take, named like a silent channel's output.
    std::vector<unsigned char> const otherTake(1000, 7);
    // This file sits where silent channel 2's output would go.
    write("show_2.wav", otherTake);

    auto const result = run({"-i", input, "--skip-silent"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Silent channel left out : 2\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Silent channel left out : 4\n"), std::string::npos) << result.out;
    // show_2.wav is listed because it is the other take, not an output.
    EXPECT_EQ(filesIn(), (std::set<std::string>{"show.wav", "show_1.wav", "show_2.wav", "show_3.wav", "show_5.wav"}));
    // Byte for byte: the silent channel neither overwrote it nor moved it to the trash.
    EXPECT_TRUE(zet::test::ReadAllBytes(directory / "show_2.wav") == otherTake);
    EXPECT_TRUE(trashIsEmpty());
    for (unsigned int channel : {1u, 3u, 5u})
        expectChannel(input, 5, channel, directory / ("show_" + std::to_string(channel) + ".wav"));
}

// One run for each road, each named after its case.
INSTANTIATE_TEST_SUITE_P(Roads, SilentChannels,
                         testing::Values(SilenceCase{"PackedBytes", 1, 24, 0}, SilenceCase{"UnsignedBytes", 1, 8, 0x80},
                                         SilenceCase{"MuLawCodes", 7, 8, 0xFF}, SilenceCase{"FloatSamples", 1, 32, 0}),
                         [](auto const& info) { return std::string(info.param.name); });

/** Channel 1 sounds from the start, 2 never, 3 from late on. */
std::int64_t lateSecondSound(unsigned int frame, unsigned int channel)
{
    // Channels here are 0-based: 0 is channel 1, and 2 is channel 3 from frame 100000.
    return channel == 0 || (channel == 2 && frame >= 100000) ? noise(frame, channel) : 0;
}

TEST_F(ChannelChoiceTest, AFileSizeLimitEndsASplitThatLeavesOutSilence)
{
    // Room for the first block in which the outputs gather, not for the whole.
    auto const input = write("take.wav", zet::test::PcmWav(3, 48000, 16, 600000, lateSecondSound));
    // The limit caps the program's file writes at 400000 bytes, while each mono output needs
    // 600000 x 2 = 1.2 million bytes of samples.
    auto const result = run({"-i", input, "--skip-silent"}, [] {
        rlimit const limit{400000, 400000};
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(result.status, 1);
    std::string const writeError = "Error writing \"" + (directory / "take_");
    EXPECT_NE(result.err.find(writeError), std::string::npos) << result.err;
    // Channel 2 is silent throughout, so it never gets a file.
    EXPECT_FALSE(fs::exists(directory / "take_2.wav"));
    expectChannelStart(input, 3, 1, directory / "take_1.wav");
    // Channel 3 sounds only from frame 100000, so whether its file exists depends on where the
    // writes stopped.
    if (fs::exists(directory / "take_3.wav"))
        expectChannelStart(input, 3, 3, directory / "take_3.wav");
}

TEST_F(ChannelChoiceTest, AStopSignalLeavesOutWhatHasNotSoundedYet)
{
    // 8 million frames make the run last long enough to be signalled midway; channel 3 sounds only
    // in its last 100000 frames.
    auto const input = write("long.wav", zet::test::PcmWav(3, 48000, 16, 8000000, [](unsigned int frame, unsigned int channel) {
        return channel == 0 || (channel == 2 && frame >= 7900000) ? noise(frame, channel) : 0;
    }));
    bool signalled = false;
    // The callback may be called many times; signalled makes it send SIGTERM once, as soon as
    // channel 1's output appears.
    auto const result = run({"-i", input, "--skip-silent"}, {}, [&](pid_t child) {
        if (!signalled && fs::exists(directory / "long_1.wav"))
        {
            kill(child, SIGTERM);
            signalled = true;
        }
    });
    EXPECT_EQ(result.status, 128 + SIGTERM);
    expectChannelStart(input, 3, 1, directory / "long_1.wav");
    // Channel 2 never sounds, and channel 3 had not sounded when the signal came, so neither
    // leaves a file.
    EXPECT_FALSE(fs::exists(directory / "long_2.wav"));
    EXPECT_FALSE(fs::exists(directory / "long_3.wav"));
}

TEST_F(ChannelChoiceTest, AnInputOfSilenceOnlyGivesNoOutput)
{
    auto const input = write("room.wav", zet::test::PcmWav(3, 48000, 16, 5000, [](unsigned int, unsigned int) { return 0; }));
    // Channel 2 is not chosen, so only channels 1 and 3 are reported, in channel order.
    auto const result = run({"-i", input, "--skip-silent", "--channels", "1,3"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Silent channel left out : 1\nSilent channel left out : 3\n"), std::string::npos)
        << result.out;
    // A run whose chosen channels are all silent still exits with 0 and writes nothing.
    EXPECT_EQ(filesIn(), std::set<std::string>{"room.wav"});
}

TEST_F(ChannelChoiceTest, TrackNamesNameTheOutputs)
{
    // Channels 2 and 3 share a name, 4 has none, and 5 holds a colon.
    auto const input = write("sc1.wav", wavWithIXml(5, 3000, trackListIXml({{1, "Boom"}, {2, "Lav/2"}, {3, "Lav/2"},
                                                                          {4, ""}, {5, "Mix: L"}})));
    auto const result = run({"--track-names", "-i", input});
    ASSERT_EQ(result.status, 0) << result.err;
    // '/' and ':' become '_' while the space stays; the shared Lav_2 gets each channel's number
    // appended, and the unnamed channel falls back to its number.
    std::vector<std::string> const names{"sc1_Boom.wav", "sc1_Lav_2_2.wav", "sc1_Lav_2_3.wav", "sc1_4.wav",
                                         "sc1_Mix_ L.wav"};
    EXPECT_EQ(filesIn(), (std::set<std::string>{"sc1.wav", names[0], names[1], names[2], names[3], names[4]}));
    for (unsigned int channel = 1; channel <= 5; ++channel)
        expectChannel(input, 5, channel, directory / names[channel - 1]);
}

TEST_F(ChannelChoiceTest, TrackNamesAreMadeFitForEveryFileSystem)
{
    struct Case
    {
        std::vector<std::pair<unsigned int, std::string>> tracks;
        std::set<std::string> outputs;
    };
    std::vector<Case> const cases{
        // Refused characters, spaces and dots at the ends, references and a name left empty.
        {{{1, " .Boom?. "}, {2, "a&lt;b&amp;c&#x41;"}, {3, " .. "}}, {"t_Boom_.wav", "t_a_b&cA.wav", "t_3.wav"}},
        // Names that differ only in case fall back to their numbers too.
        {{{1, "Lav"}, {2, "LAV"}, {3, "Boom"}}, {"t_Lav_1.wav", "t_LAV_2.wav", "t_Boom.wav"}},
        // Text in a CDATA section, around a comment, and beside a child element.
        {{{1, "<![CDATA[Boom <1>]]>"}, {2, "Lav<!-- spare -->1"}, {3, "Mix<SUB>L</SUB>"}},
         {"t_Boom _1_.wav", "t_Lav1.wav", "t_3.wav"}},
        // Tracks in another order, of a channel the file lacks, and without any name.
        {{{3, "Boom"}, {1, "Mix"}, {7, "Lost"}}, {"t_Mix.wav", "t_2.wav", "t_Boom.wav"}},
    };
    for (Case const& c : cases)
    {
        // Recreating the folder clears the previous case's outputs and data home.
        fs::remove_all(directory.Path());
        fs::create_directory(directory.Path());
        auto const input = write("t.wav", wavWithIXml(3, 100, trackListIXml(c.tracks)));
        auto const result = run({"-i", input, "--track-names"});
        ASSERT_EQ(result.status, 0) << result.err;
        auto expected = c.outputs;
        expected.insert("t.wav");
        EXPECT_EQ(filesIn(), expected);
    }
}

TEST_F(ChannelChoiceTest, TrackNamesThatStillMeetStopTheInputBeforeAnyOutput)
{
    // Lav on channels 2 and 3 is shared, so they become Lav_2 and Lav_3, and Lav_2 then meets
    // channel 1's own name.
    auto const input = write("t.wav", wavWithIXml(3, 100, trackListIXml({{1, "Lav_2"}, {2, "Lav"}, {3, "Lav"}})));
    auto const result = run({"-i", input, "--track-names"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("channels 1 and 2 would both be written to \"t_Lav_2.wav\""), std::string::npos)
        << result.err;
    EXPECT_EQ(filesIn(), std::set<std::string>{"t.wav"});

    // Only the outputs to be written must differ.
    ASSERT_EQ(run({"-i", input, "--track-names", "--channels", "2"}).status, 0);
    // With only channel 2 chosen, its output still carries the _2 suffix because shared names are
    // judged over all tracks, but the channel-1 name it meets is not written.
    EXPECT_EQ(filesIn(), (std::set<std::string>{"t.wav", "t_Lav_2.wav"}));
}

// A name longer than the file system takes fails when the file is created: every name
// is measured first, so that nothing has gone to the trash by then.
TEST_F(ChannelChoiceTest, NamesThatCannotBeMadeStopTheInputBeforeAnythingMoves)
{
    // "lg_", 300 bytes and ".wav" make 307 bytes.
    std::string const longName(300, 'L');
    std::string const longStem(249, 'S'); // "_1.wav" to "_9.wav" fit in 255 bytes, "_10.wav" does not
    struct Case
    {
        char const* name;
        std::string input;
        std::vector<unsigned char> bytes;
        std::vector<std::string> options;
        std::string existingOutput; // none where its own name would be too long for the trash
        std::string tooLong;
        unsigned int nameLength;
    };
    for (auto const& c : std::vector<Case>{
             {"a track name", "lg.wav", wavWithIXml(3, 100, trackListIXml({{1, "a"}, {2, "b"}, {3, longName}})),
              {"--track-names"}, "lg_a.wav", "lg_" + longName + ".wav", 307},
             {"an input name with ten channels", longStem + ".wav", zet::test::PcmWav(10, 48000, 16, 100, noise), {},
              "", longStem + "_10.wav", 256},
         })
    {
        SCOPED_TRACE(c.name);
        auto const input = write(c.input, c.bytes);
        std::set<std::string> before{c.input};
        if (!c.existingOutput.empty())
        {
            // An existing output that the run would replace; it must keep its content when the run
            // stops.
            write(c.existingOutput, {'o', 'l', 'd'});
            before.insert(c.existingOutput);
        }
        std::vector<std::string> arguments{"-i", input};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());

        auto const result = run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
        // The message gives the full path, the name's length in bytes and the folder's 255-byte
        // limit.
        EXPECT_NE(result.err.find("Cant write \"" + (directory / c.tooLong) + "\" file: its name is " +
                                  std::to_string(c.nameLength) + " bytes long, and \"" + directory.Path() +
                                  "\" takes names of 255 bytes at most.\n"),
                  std::string::npos)
            << result.err;
        // No move to the trash is reported, since every name is measured before any existing
        // output moves.
        EXPECT_EQ(result.out.find("Moved to trash"), std::string::npos) << result.out;
        EXPECT_EQ(filesIn(), before);
        if (!c.existingOutput.empty())
        {
            EXPECT_EQ(zet::test::ReadWholeFile(directory / c.existingOutput), "old");
        }
        EXPECT_TRUE(trashIsEmpty());
        // Clears the data home and every file so the next case starts from an empty folder;
        // data-home is removed by itself because filesIn lists only regular files.
        fs::remove_all(directory / "data-home");
        for (auto const& name : filesIn())
            fs::remove(directory / name);
    }
}

TEST_F(ChannelChoiceTest, OptionsCombineWithSeveralInputsAndAnOutputFolder)
{
    std::string const folder = directory / "out";
    fs::create_directory(folder);
    // Four channels but iXML for only three; with --channels 1-2, only Boom and "Lav 1" are
    // written, with the space kept.
    auto const named = write("sc1.wav", wavWithIXml(4, 2000, trackListIXml({{1, "Boom"}, {2, "Lav 1"}, {3, "Lav 2"}})));
    // Channel 2 silent, 3 not chosen.
    auto const plain = write("sc2.wav", zet::test::PcmWav(3, 48000, 16, 2000, [](unsigned int frame, unsigned int channel) {
        return channel == 1 ? 0 : noise(frame, channel);
    }));
    auto const result =
        run({"--track-names", "-i", named, "--skip-silent", plain, "--channels", "1-2", "-o", folder});
    ASSERT_EQ(result.status, 0) << result.err;
    // sc2's channel 2 is silent and left out, and its channel 3 is not chosen.
    EXPECT_EQ(filesIn(folder), (std::set<std::string>{"sc1_Boom.wav", "sc1_Lav 1.wav", "sc2_1.wav"}));
    EXPECT_NE(result.out.find("Silent channel left out : 2\n"), std::string::npos) << result.out;
    expectChannel(named, 4, 1, folder + "/sc1_Boom.wav");
    expectChannel(named, 4, 2, folder + "/sc1_Lav 1.wav");
    expectChannel(plain, 3, 1, folder + "/sc2_1.wav");
}

TEST_F(ChannelChoiceTest, AnEarlierNamedOutputAmongTheInputsIsReplacedNotSplit)
{
    auto const input = write("sc1.wav", wavWithIXml(2, 2000, trackListIXml({{1, "Boom"}, {2, "Lav"}})));
    // The first run leaves sc1_Boom.wav and sc1_Lav.wav beside the input.
    ASSERT_EQ(run({"--track-names", "-i", input}).status, 0);
    // A shell's *.wav names the earlier outputs too.
    auto const result = run({"--track-names", "-i", input, directory / "sc1_Boom.wav", directory / "sc1_Lav.wav"});
    ASSERT_EQ(result.status, 0) << result.err;
    // An input that is an earlier output of another input of the run is reported as not split
    // instead of being split into outputs of its own.
    EXPECT_NE(result.out.find("Not split : \"" + (directory / "sc1_Boom.wav") + "\""), std::string::npos)
        << result.out;
    // No new file appears, and the rewritten outputs hold the channels again.
    EXPECT_EQ(filesIn(), (std::set<std::string>{"sc1.wav", "sc1_Boom.wav", "sc1_Lav.wav"}));
    expectChannel(input, 2, 1, directory / "sc1_Boom.wav");
    expectChannel(input, 2, 2, directory / "sc1_Lav.wav");
}

TEST_F(ChannelChoiceTest, AnotherInputNamedLikeANamedOutputIsKept)
{
    auto const input = write("sc1.wav", wavWithIXml(2, 2000, trackListIXml({{1, "Boom"}, {2, "Lav"}})));
    // Another recording that happens to hold an output's name.
    auto const other = write("sc1_Boom.wav", zet::test::PcmWav(3, 48000, 16, 500, noise));
    auto const before = zet::test::ReadAllBytes(other);
    // This input has no iXML of its own, yet its name equals one of sc1's outputs.
    auto const result = run({"--track-names", "-i", input, other});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("it is the input \"" + other + "\" of this run"), std::string::npos) << result.err;
    // The run refuses to overwrite an input of the same run, so its bytes stay as they were.
    EXPECT_TRUE(zet::test::ReadAllBytes(other) == before);
    EXPECT_TRUE(trashIsEmpty());
}
} // namespace
