/*
 * Splits FLAC files into one mono FLAC file per channel and checks the outputs against what the
 * flac tool makes of them. Each test first clears the fixture's folder, then makes its input with
 * the flac tool or by editing encoded bytes, and runs the program on it. The first test covers
 * depths, rates, block sizes and channel counts, and compares decoded samples and stream
 * information. The second feeds streams whose format changes partway and expects a single named
 * refusal with nothing written, also through join and merge. The third checks that a stream with
 * no frames still gives valid outputs.
 */
#include "zet/audiofiles/formats/FlacFileReader.h"
#include "support/FileContents.h"
#include "support/FlacTool.h"
#include "support/RunInFolder.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>

// FLAC through libFLAC, judged by the flac tool: its decoding of the input and of each
// output, and its test of each output.
namespace
{

class FlacSplitTest : public zet::test::RunInFolder
{
protected:
    void SetUp() override
    {
        // Skips rather than fails when libFLAC is not built in or the flac tool is missing.
        if (!zet::FlacFileReader::IsAvailable() || !std::filesystem::exists(zet::test::FlacPath))
            GTEST_SKIP() << "libFLAC reads and writes FLAC, the flac tool makes and judges it";
    }

    void clear() const
    {
        // Empties the folder between cases, so outputs of an earlier case cannot satisfy or spoil
        // the checks of a later one, such as the listing that expects the input alone.
        std::filesystem::remove_all(directory.Path());
        std::filesystem::create_directory(directory.Path());
    }

    // Outputs are named from the input stem "take" and the 1-based channel number, so channel 2 is
    // "take_2.flac".
    std::string output(unsigned int channel) const { return directory / ("take_" + std::to_string(channel) + ".flac"); }
};

/** Every value of the depth in turn, its extremes first, so that each frame holds a spread. */
std::int64_t spread(unsigned int bits, unsigned int frame, unsigned int channel)
{
    // For example, 4 bits gives range 16: the maximum is 7, the minimum is -8, and every other
    // value falls in [-8, 7]. With 32 bits the shift still fits in std::int64_t.
    std::int64_t const range = std::int64_t{1} << bits;
    // Each channel meets its maximum and its minimum at frames set by its own index, so the
    // extremes of different channels fall on different frames. Frame 0 of channel 0 is the
    // maximum.
    if (frame % 101 == channel)
        return range / 2 - 1;
    if (frame % 103 == channel)
        return -range / 2;
    // The modulus keeps the value in [0, range), and subtracting half of the range makes it signed
    // at the given depth.
    return static_cast<std::int64_t>((frame * 7919ull + channel * 104729ull) % static_cast<unsigned long long>(range)) -
           range / 2;
}

struct Stream
{
    unsigned int bits;
    unsigned int channels;
    unsigned int rate;
    unsigned int blockSize;
};

TEST_F(FlacSplitTest, EveryDepthRateAndBlockSizeIsSplitExactlyAtItsOwnDepth)
{
    constexpr unsigned int frames = 10000;
    for (auto const& c : std::vector<Stream>{
             {4, 2, 8000, 1152},
             {5, 2, 44100, 4096},
             {8, 2, 44100, 192},
             {12, 3, 48000, 4096},
             {15, 2, 32000, 576},
             {16, 2, 96000, 16384},
             {20, 2, 48000, 4608},
             {24, 2, 192000, 4096},
             {31, 2, 48000, 1000},
             {32, 2, 48000, 4096},
             {16, 2, 1, 4096},       // the lowest rate
             {16, 2, 655351, 4096},  // beyond what a frame header codes: from the stream information
             {24, 2, 44100, 65535},  // the largest block the stream information holds
             {16, 8, 44100, 4096},
         })
    {
        SCOPED_TRACE(std::to_string(c.bits) + " bits, " + std::to_string(c.channels) + " channels, " +
                     std::to_string(c.rate) + " Hz, blocks of " + std::to_string(c.blockSize));
        clear();
        std::string const input = directory / "take.flac";
        ASSERT_TRUE(zet::test::MakeFlac(input, c.channels, c.rate, c.bits, frames,
                                        [&](unsigned int f, unsigned int ch) { return spread(c.bits, f, ch); },
                                        {"-b", std::to_string(c.blockSize)}));
        auto const reference = zet::test::DecodeWithFlac(input);
        // Whole bytes per sample, rounded up: 12 bits gives 2, 20 gives 3, and 31 gives 4. This
        // fixes the expected size of the decoded reference.
        unsigned int const bytesPerSample = (c.bits + 7) / 8;
        ASSERT_EQ(reference.size(), std::size_t{frames} * c.channels * bytesPerSample);

        auto const result = run({"-i", input});
        ASSERT_EQ(result.status, 0) << result.err;
        for (unsigned int channel = 1; channel <= c.channels; ++channel)
        {
            SCOPED_TRACE("channel " + std::to_string(channel));
            EXPECT_TRUE(zet::test::FlacTestPasses(output(channel)));
            auto const info = zet::test::ReadFlacStreamInfo(output(channel));
            EXPECT_EQ(info.bits, c.bits);
            EXPECT_EQ(info.rate, c.rate);
            EXPECT_EQ(info.channels, 1u);
            EXPECT_EQ(info.total, frames);
            // Each output must decode to exactly its channel's bytes in the reference. The channel
            // number passed in is 0-based.
            EXPECT_TRUE(zet::test::DecodeWithFlac(output(channel)) ==
                        zet::test::ChannelOf(reference, c.channels, channel - 1, bytesPerSample));
        }
    }
}

/** A FLAC file's bytes up to its first frame, and its frames. */
std::pair<std::vector<unsigned char>, std::vector<unsigned char>> splitAtFrames(std::vector<unsigned char> const& bytes)
{
    // Each metadata block header holds a last-block flag in the top bit of its first byte, then a
    // 24-bit big-endian length. For a STREAMINFO block of 34 bytes that is not the last, the first
    // step moves at from 4 to 42.
    std::size_t at = 4; // "fLaC"
    for (bool last = false; !last && at + 4 <= bytes.size();)
    {
        last = (bytes[at] & 0x80) != 0;
        at += 4 + (static_cast<std::size_t>(bytes[at + 1]) << 16 | bytes[at + 2] << 8 | bytes[at + 3]);
    }
    // Clamped so that a length running past the end cannot take the iterators out of range.
    at = std::min(at, bytes.size());
    return {{bytes.begin(), bytes.begin() + static_cast<long>(at)}, {bytes.begin() + static_cast<long>(at), bytes.end()}};
}

TEST_F(FlacSplitTest, FormatChangesAreRefusedByNameBeforeAnythingIsWritten)
{
    // Two encodes, the frames of the second following those of the first: 40,960 frames of
    // 16-bit stereo at 32 kHz, then frames of another rate, depth or channel count.
    constexpr unsigned int firstFrames = 40960;
    // Encodes with a fixed block size and no padding, reads the bytes back and deletes the file,
    // so that only files the test means to keep stay in the folder.
    auto const encode = [&](std::string const& name, unsigned int channels, unsigned int rate, unsigned int bits,
                            unsigned int frames) {
        std::string const path = directory / name;
        EXPECT_TRUE(zet::test::MakeFlac(path, channels, rate, bits, frames,
                                        [&](unsigned int f, unsigned int ch) { return spread(bits, f, ch); },
                                        {"-b", "4096", "--no-padding"}));
        auto bytes = zet::test::ReadAllBytes(path);
        std::filesystem::remove(path);
        return bytes;
    };
    // The result keeps the first encode's stream information and appends the second encode's
    // frames. The format therefore changes at sample 40960, which is ten whole blocks of 4096.
    auto const followedBy = [&](unsigned int channels, unsigned int rate, unsigned int bits) {
        auto bytes = encode("first.flac", 2, 32000, 16, firstFrames);
        auto const second = splitAtFrames(encode("second.flac", channels, rate, bits, 8192)).second;
        bytes.insert(bytes.end(), second.begin(), second.end());
        return bytes;
    };
    // Stream information that says 24 bits, over frames of 16: the depth's low four bits
    // are the top half of byte 21.
    auto contradicted = encode("first.flac", 2, 32000, 16, firstFrames);
    // FLAC stores the depth minus one in five bits, so 23 means 24. Its low four bits go here, and
    // the remaining high bit goes into the low bit of byte 20.
    contradicted[21] = static_cast<unsigned char>((contradicted[21] & 0x0F) | (23 & 0x0F) << 4);
    contradicted[20] = static_cast<unsigned char>(contradicted[20] | (23 >> 4));

    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
        std::string refusal;
    };
    // The case bytes are all built before the loop, so clear() inside it does not remove anything
    // they need.
    for (auto const& c : std::vector<Case>{
             {"rate", followedBy(2, 24000, 16), "its sample rate changes from 32000 to 24000 Hz at sample 40960."},
             {"depth", followedBy(2, 32000, 24), "its bit depth changes from 16 to 24 bits at sample 40960."},
             {"channels", followedBy(1, 32000, 16), "its channel count changes from 2 to 1 channels at sample 40960."},
             {"stream information", contradicted, "its bit depth changes from 24 to 16 bits at sample 0."},
         })
    {
        SCOPED_TRACE(c.name);
        clear();
        std::string const input = directory / "take.flac";
        zet::test::WriteAllBytes(input, c.bytes);
        auto const result = run({"-i", input});
        EXPECT_EQ(result.status, 1);
        // Exactly one message: the refusal is not repeated or followed by further errors.
        EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find("Cant split \"" + input + "\" file: " + c.refusal), std::string::npos) << result.err;
        std::vector<std::string> left;
        for (auto const& entry : std::filesystem::directory_iterator(directory.Path()))
            left.push_back(entry.path().filename().string());
        // Only the input is left, which shows that no output was started before the refusal.
        EXPECT_EQ(left, std::vector<std::string>{"take.flac"});

        // As the second piece of a join, the same refusal names the piece.
        if (std::string(c.name) == "stream information")
            continue;
        std::string const first = directory / "first.flac";
        zet::test::WriteAllBytes(first, encode("made.flac", 2, 32000, 16, firstFrames));
        // The valid file comes first, so the format change is met in the second piece, and the
        // refusal must name that piece and not the joined output.
        auto const joined = run({"--join", "-i", first, input});
        EXPECT_EQ(joined.status, 1);
        EXPECT_NE(joined.err.find("Cant join \"" + input + "\" file: " + c.refusal), std::string::npos) << joined.err;
        EXPECT_FALSE(std::filesystem::exists(directory / "first_1.flac"));
    }

    // Nor is a mono stream whose rate changes merged: it is refused before the output is
    // touched.
    clear();
    std::string const steady = directory / "steady.flac";
    std::string const changing = directory / "changing.flac";
    // The steady file holds as many frames as the changing one, but at a single rate, so only the
    // second input can cause the refusal.
    zet::test::WriteAllBytes(steady, encode("made.flac", 1, 32000, 16, firstFrames + 8192));
    auto changingBytes = encode("made.flac", 1, 32000, 16, firstFrames);
    auto const tail = splitAtFrames(encode("made.flac", 1, 24000, 16, 8192)).second;
    changingBytes.insert(changingBytes.end(), tail.begin(), tail.end());
    zet::test::WriteAllBytes(changing, changingBytes);
    std::string const merged = directory / "merged.flac";
    auto const result = run({"--merge", merged, "-i", steady, changing});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Cant merge \"" + changing +
                              "\" file: its sample rate changes from 32000 to 24000 Hz at sample 40960."),
              std::string::npos)
        << result.err;
    // The merged output must not exist at all, not even partly written.
    EXPECT_FALSE(std::filesystem::exists(merged));
}

TEST_F(FlacSplitTest, AnEmptyStreamGivesValidEmptyOutputs)
{
    // Stream information and no frame, as the flac tool writes for no samples (from raw
    // ones: it takes no WAV file without them).
    std::string const input = directory / "take.flac";
    std::string const raw = directory / "none.raw";
    zet::test::WriteAllBytes(raw, {});
    // Raw input needs its format spelled out in full: 3 channels of signed 24-bit little-endian
    // samples at 48000 Hz. With no samples, flac writes stream information and no frames.
    ASSERT_EQ(zet::test::RunProgram(zet::test::FlacPath, {"-s", "--force-raw-format", "--endian=little",
                                                          "--sign=signed", "--channels=3", "--bps=24",
                                                          "--sample-rate=48000", "-o", input, raw})
                  .status,
              0);
    std::filesystem::remove(raw);
    ASSERT_TRUE(zet::test::FlacTestPasses(input));
    auto const result = run({"-i", input});
    ASSERT_EQ(result.status, 0) << result.err;
    for (unsigned int channel = 1; channel <= 3; ++channel)
    {
        SCOPED_TRACE("channel " + std::to_string(channel));
        EXPECT_TRUE(zet::test::FlacTestPasses(output(channel)));
        auto const info = zet::test::ReadFlacStreamInfo(output(channel));
        // Each mono output keeps the input's depth and rate even though there are no samples to
        // carry them.
        EXPECT_EQ(info.bits, 24u);
        EXPECT_EQ(info.rate, 48000u);
        EXPECT_EQ(info.total, 0u);
        EXPECT_TRUE(zet::test::DecodeWithFlac(output(channel)).empty());
    }
}
} // namespace
