/*
 * Tests the program's --join mode end to end. Each test writes a recorder's session of RIFF pieces
 * with the WavBuilder helpers, runs the program in a temporary folder through RunInFolder's run,
 * and checks the exit status, the printed messages and the files left behind. Outputs are named
 * after the first piece with a channel suffix. Their audio is judged by sox: the pieces decoded
 * one after another must equal the outputs decoded side by side with -M. Refused joins must leave
 * the folder and the trash as they were. LongJoinTest acts on a running join through run's
 * callbacks to test read errors, signals and file size limits.
 */
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "zet/audiofiles/formats/WavFileReader.h"
#include "support/FileContents.h"
#include "support/RunInFolder.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

using zet::test::ByteBuilder;
using zet::test::ProgramResult;
namespace fs = std::filesystem;

// Sessions that a recorder cut into pieces, joined with --join: the outputs are judged by
// sox, which concatenates the pieces for the reference.
namespace
{
// Every test in this file skips in SetUp when sox is not at this path, since it provides the
// reference.
std::string const sox = "/usr/bin/sox";

// A time reference past 32 bits: 10:00 on the second day, at 48 kHz.
constexpr std::uint64_t sessionStart = 48000ULL * 3600 * 34;

/** A bext chunk whose time reference is timeReference, with a recorder's history line. */
ByteBuilder bextChunk(std::uint64_t timeReference)
{
    // The recorder's history line is expected again, ahead of the join's own line, in the coding
    // history of every output (see the first test).
    return zet::test::BextChunk(timeReference, "A=PCM,F=48000,W=24,M=multitrack,T=recorder\r\n");
}

// The layout of one piece. It defaults to the recorder's 4 channels of 24 bits at 48 kHz, and has
// no bext chunk unless timeReference is set.
struct Piece
{
    unsigned int channels = 4;
    unsigned int bits = 24;
    // Zero frames has a second use in PiecesThatAreNotOneRecordingAreRefusedWithNothingWritten: it
    // marks the cases that write no valid second piece.
    unsigned int frames = 0;
    std::optional<std::uint64_t> timeReference;
    unsigned int rate = 48000;
};

/** A recorder's piece: noise that differs from piece to piece by seed, in integers of the
    piece's bits; 32-bit ones hold a 24-bit converter's samples, as console cards store them. */
std::vector<unsigned char> pieceBytes(Piece const& piece, unsigned int seed)
{
    // Whole bytes per sample, so 24 bits gives 3-byte samples and 32 bits gives 4.
    unsigned int const bytes = piece.bits / 8;
    auto const sample = [&](unsigned int frame, unsigned int channel) -> std::int64_t {
        // The frame, channel and seed are mixed with fixed multipliers in 32-bit unsigned
        // arithmetic, which wraps. Every sample therefore depends on all three, and each piece is
        // told apart by its seed.
        auto const noise =
            static_cast<std::uint32_t>((frame * 7919u + channel * 104729u + seed * 15485863u) * 2654435761u);
        // For 32-bit pieces the low byte is cleared, so only the top 24 bits carry signal. Other
        // depths pass the full 32-bit value, and LittleEndianFrames is left to fit it into the
        // piece's bytes.
        return piece.bits == 32 ? static_cast<std::int32_t>(noise & 0xFFFFFF00u) : static_cast<std::int64_t>(noise);
    };
    std::vector<ByteBuilder> chunks;
    // Untimed pieces carry no bext chunk at all, rather than a zero time reference.
    if (piece.timeReference.has_value())
        chunks.push_back(bextChunk(*piece.timeReference));
    // More than two channels get a WAVE_FORMAT_EXTENSIBLE fmt chunk, as a multitrack recorder
    // writes; mono and stereo get the plain PCM chunk (format tag 1). The fixed offset used in the
    // cut-short test depends on this choice.
    chunks.push_back(piece.channels > 2
                         ? zet::test::ExtensibleFormatChunk(static_cast<std::uint16_t>(piece.channels), piece.rate,
                                                            static_cast<std::uint16_t>(piece.bits), zet::pcmFormat)
                         : zet::test::FormatChunk(1, static_cast<std::uint16_t>(piece.channels), piece.rate,
                                                  static_cast<std::uint16_t>(piece.bits)));
    // The chunks are written in order: bext first (when present), then fmt, then data.
    chunks.push_back(zet::test::DataChunk(zet::test::LittleEndianFrames(piece.channels, bytes, piece.frames, sample)));
    return zet::test::Riff(chunks);
}

/** sox's decoding as doubles, channels interleaved: of files one after the other, or, merged,
    of mono files side by side; empty when sox fails. */
std::vector<double> decoded(std::vector<std::string> const& paths, bool merged)
{
    // Builds a sox command line that ends with "-t f64 -" so that sox writes raw doubles to
    // standard output.
    std::vector<std::string> arguments;
    // -M merges the inputs as channels of one stream. A single path is decoded as it is, so the
    // flag is added only for two or more.
    if (merged && paths.size() > 1)
        arguments.push_back("-M");
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    arguments.insert(arguments.end(), {"-t", "f64", "-"});
    auto const result = zet::test::RunProgram(sox, arguments);
    // When sox fails the size is 0, and the memcpy below then copies nothing. Any trailing bytes
    // short of a whole double are dropped.
    std::vector<double> samples(result.status == 0 ? result.out.size() / sizeof(double) : 0);
    std::memcpy(samples.data(), result.out.data(), samples.size() * sizeof(double));
    return samples;
}

std::string inQuotes(std::string const& path)
{
    // Wraps the path in double quotes, the form in which the program names files in its messages.
    return "\"" + path + "\"";
}

// Fixture for --join runs. RunInFolder supplies directory, run, folderContents, filesInTrash and
// dataHome.
class JoinRunTest : public zet::test::RunInFolder
{
protected:
    void SetUp() override
    {
        // The tests cannot judge outputs without sox, so they are skipped rather than failed.
        if (!fs::exists(sox))
            GTEST_SKIP() << "sox joins the reference";
    }

    /** Writes the pieces as name_1.wav (the first), name_2.wav, … named T01_0001.WAV,
        T01_0002.WAV, … as a console names them; their paths. */
    std::vector<std::string> writeSession(std::vector<Piece> const& pieces, std::string const& folder = "")
    {
        // Collects the paths of the pieces in session order; callers use index 0 as the first
        // piece that names the outputs.
        std::vector<std::string> paths;
        for (unsigned int i = 0; i < pieces.size(); ++i)
        {
            // Builds console-style names: for i = 0 this gives T01_0001.WAV, for i = 2 it gives
            // T01_0003.WAV.
            std::string const name = "T01_000" + std::to_string(i + 1) + ".WAV";
            // With no folder the files go into the test's directory. Otherwise folder is used as a
            // plain prefix.
            paths.push_back(folder.empty() ? directory / name : folder + "/" + name);
            // The piece's index is its noise seed, so no two pieces of one session hold the same
            // samples.
            zet::test::WriteAllBytes(paths.back(), pieceBytes(pieces[i], i));
        }
        return paths;
    }

    /** Contiguous pieces of the given lengths, with time references when timed. */
    static std::vector<Piece> contiguous(std::vector<unsigned int> const& lengths, bool timed,
                                         unsigned int channels = 4, unsigned int bits = 24)
    {
        // Builds the pieces of a session that runs on without gaps.
        std::vector<Piece> pieces;
        // Only timed pieces use this running start.
        std::uint64_t start = sessionStart;
        for (unsigned int frames : lengths)
        {
            // Each piece starts where the one before it ended. For lengths {30000, 50001, 20000}
            // the references are sessionStart, sessionStart + 30000 and sessionStart + 80001.
            pieces.push_back({channels, bits, frames, timed ? std::optional(start) : std::nullopt});
            start += frames;
        }
        return pieces;
    }

    // Builds the command "--join -i piece…", with the pieces in the order given, which is the
    // session order the program is expected to follow.
    static std::vector<std::string> joinArguments(std::vector<std::string> const& pieces)
    {
        std::vector<std::string> arguments{"--join", "-i"};
        arguments.insert(arguments.end(), pieces.begin(), pieces.end());
        return arguments;
    }

    // Predicts the output paths, one per channel, named after the first piece.
    static std::vector<std::string> outputsOf(std::string const& first, unsigned int channels,
                                              std::string const& folder = "")
    {
        std::vector<std::string> outputs;
        // The stem is everything before the last dot, so the extension's case carries over to the
        // outputs.
        std::string const stem = first.substr(0, first.rfind('.'));
        // With an output folder only the base name of the stem is kept. For example,
        // "/d/card/T01_0001.WAV" with folder "/d/show" gives "/d/show/T01_0001", and channel 2
        // becomes "/d/show/T01_0001_2.WAV".
        std::string const inFolder = folder.empty() ? stem : folder + "/" + stem.substr(stem.rfind('/') + 1);
        for (unsigned int channel = 1; channel <= channels; ++channel)
            outputs.push_back(inFolder + "_" + std::to_string(channel) + first.substr(first.rfind('.')));
        return outputs;
    }

    /** Expects output k to hold channel k of every piece, end to end, as sox reads them. */
    static void expectOutputsHoldTheSession(std::vector<std::string> const& pieces,
                                            std::vector<std::string> const& outputs)
    {
        // The reference is the pieces concatenated by sox; an empty reference would mean sox could
        // not read them, so that aborts the check.
        auto const reference = decoded(pieces, false);
        ASSERT_FALSE(reference.empty());
        // The mono outputs are merged side by side, which interleaves them back into the pieces'
        // channel order; equal sizes are asserted first so that a length mismatch is reported on
        // its own.
        auto const written = decoded(outputs, true);
        ASSERT_EQ(written.size(), reference.size());
        EXPECT_TRUE(written == reference);
    }
};

// Three timed pieces join into one take per channel that keeps the first piece's time reference
// and extends its coding history.
TEST_F(JoinRunTest, TimedPiecesBecomeOneTakeWithTheFirstPiecesTimeReference)
{
    // The pieces' lengths put both boundaries inside the blocks in which frames are read.
    auto const pieces = writeSession(contiguous({30000, 50001, 20000}, true));
    // The command is built from the pieces in session order.
    auto const result = run(joinArguments(pieces));
    ASSERT_EQ(result.status, 0) << result.err;
    // The 4 predicted outputs, one per recorded channel.
    auto const outputs = outputsOf(pieces[0], 4);
    // The heading names the piece count, the first piece and the channel count on one line.
    EXPECT_NE(result.out.find("Joining : 3 pieces from " + inQuotes(pieces[0]) + " (4 channels)\n"), std::string::npos)
        << result.out;
    for (auto const& output : outputs)
        EXPECT_NE(result.out.find("File written : " + inQuotes(output) + "\n"), std::string::npos) << output;
    expectOutputsHoldTheSession(pieces, outputs);

    // Checks each output's length and metadata directly with WavFileReader.
    for (unsigned int channel = 0; channel < outputs.size(); ++channel)
    {
        zet::WavFileReader reader(zet::File(outputs[channel].c_str()));
        // 30000 + 50001 + 20000 = 100001 frames.
        EXPECT_EQ(reader.GetLengthInSamples(), 100001);
        // The joined take starts where the first piece did.
        EXPECT_EQ(reader.GetTimeReference(), sessionStart);
        // The recorder's history line is kept, and a mono line naming the join and the output's
        // channel follows it, both ending with CR LF.
        EXPECT_EQ(reader.GetBWAVMetadata().GetValue("bwav coding history").ToStdString(),
                  "A=PCM,F=48000,W=24,M=multitrack,T=recorder\r\nA=PCM,F=48000,W=24,M=mono,T=monofan joined 3 pieces, "
                  "split, channel " +
                      std::to_string(channel + 1) + "\r\n");
    }
}

// 32 channels of 32-bit integers: with lengths 40000 and 30000, an output that kept only 24 bits
// of each sample would differ from sox's reference.
TEST_F(JoinRunTest, AConsoleSessionOf32ChannelsOf32BitIntegersJoinsExactly)
{
    // Untimed, so neither piece has a bext chunk.
    auto const pieces = writeSession(contiguous({40000, 30000}, false, 32, 32));
    auto const result = run(joinArguments(pieces));
    ASSERT_EQ(result.status, 0) << result.err;
    expectOutputsHoldTheSession(pieces, outputsOf(pieces[0], 32));
}

TEST_F(JoinRunTest, PiecesCutShortOrNeverFinishedAreJoinedAsFarAsTheyHoldFramesAndAnnounced)
{
    // A 4-channel, 24-bit session whose second and third pieces are then damaged in place.
    auto const pieces = writeSession(contiguous({20000, 30000, 25000}, false));
    // The second piece ends 5 bytes into its 29,991st frame; the third is a recording whose
    // data size was never written.
    constexpr unsigned int frameBytes = 4 * 3;
    // One frame is 12 bytes. Removing 10 frames (120 bytes) and adding back 5 leaves 29,990 whole
    // frames and 5 bytes of a partial one, against the header's 30,000.
    fs::resize_file(pieces[1], fs::file_size(pieces[1]) - 10 * frameBytes + 5);
    auto third = zet::test::ReadAllBytes(pieces[2]);
    // The RIFF header is 12 bytes, the extensible fmt chunk is 8 + 40 = 48, and the data chunk's
    // 4-byte ID comes next, so its size field starts at byte 64.
    constexpr std::size_t dataSizeAt = 12 + 48 + 4; // after the header and the extensible fmt chunk
    // Zeroes the third piece's data size in place, as a recorder that lost power would leave it.
    std::fill(third.begin() + dataSizeAt, third.begin() + dataSizeAt + 4, 0);
    zet::test::WriteAllBytes(pieces[2], third);
    // The same recording, each piece whole as far as it reaches.
    fs::create_directory(directory / "reference");
    // A reference session in a subfolder, written with the same seeds, so its pieces hold exactly
    // the frames the damaged ones still have: 20000, 29990 and 25000.
    auto const reference = writeSession(contiguous({20000, 29990, 25000}, false), directory / "reference");

    // The join must still succeed, and must report both damaged pieces in the heading block.
    auto const result = run(joinArguments(pieces));
    ASSERT_EQ(result.status, 0) << result.err;
    // One message per damaged piece follows the heading in this order, with frame counts grouped
    // by commas.
    EXPECT_NE(result.out.find("Joining : 3 pieces from " + inQuotes(pieces[0]) + " (4 channels)\nCut short : " +
                              inQuotes(pieces[1]) + " holds 29,990 of the 30,000 frames its header counts\n" +
                              "Unfinished recording : " + inQuotes(pieces[2]) +
                              " counts 0 frames and holds 25,000: all of them are joined\n"),
              std::string::npos)
        << result.out;
    // The outputs must equal sox's reading of the intact reference, so the partial frame is
    // dropped and all 25,000 frames of the unfinished piece are kept.
    expectOutputsHoldTheSession(reference, outputsOf(pieces[0], 4));
}

TEST_F(JoinRunTest, PiecesThatAreNotOneRecordingAreRefusedWithNothingWritten)
{
    // Each case is a second piece that must be refused, together with the reason the program is
    // expected to give.
    struct Case
    {
        char const* name;
        Piece second; // after a first piece of 4 channels of 24 bits, 1000 frames from sessionStart
        std::string reason;
    };
    // The sample at which the 1000-frame first piece ends, where a contiguous second piece must
    // start.
    std::uint64_t const end = sessionStart + 1000;
    // Fixed names stand in for a session: every case rewrites both paths in a freshly emptied
    // folder.
    std::string const first = directory / "T01_0001.WAV";
    std::string const second = directory / "T01_0002.WAV";
    // The gap case starts 480 samples late and the overlap case 1 sample early. The next three
    // differ in channel count, rate or depth. The last two leave frames at 0, so no valid second
    // piece is written.
    for (auto const& c : std::vector<Case>{
             {"gap",
              {4, 24, 500, end + 480},
              "its time reference puts its start at sample " + std::to_string(end + 480) +
                  ", where it should start at sample " + std::to_string(end) + ", the end of " + inQuotes(first)},
             {"overlap",
              {4, 24, 500, end - 1},
              "its time reference puts its start at sample " + std::to_string(end - 1) +
                  ", where it should start at sample " + std::to_string(end) + ", the end of " + inQuotes(first)},
             {"channels", {2, 24, 500, end}, "it has 2 channels, where " + inQuotes(first) + " has 4"},
             {"rate",
              {4, 24, 500, end, 44100},
              "its sample rate is 44100 Hz, where " + inQuotes(first) + " has 48000 Hz"},
             {"depth",
              {4, 16, 500, end},
              "its samples are 16-bit integers, where " + inQuotes(first) + " has 24-bit integers"},
             {"not audio", {}, "it holds no audio that can be read"},
             {"missing", {}, "it does not exist"},
         })
    {
        // Labels any failure with the case's name.
        SCOPED_TRACE(c.name);
        // Empties the folder so that no file from an earlier case remains.
        fs::remove_all(directory.Path());
        fs::create_directory(directory.Path());
        // The first piece is timed at sessionStart with 1000 frames, matching the end computed
        // above.
        zet::test::WriteAllBytes(first, pieceBytes({4, 24, 1000, sessionStart}, 0));
        // "missing" writes nothing, so its second path does not exist; "not audio" gets 2000 bytes
        // of text.
        if (c.second.frames != 0)
            zet::test::WriteAllBytes(second, pieceBytes(c.second, 1));
        else if (std::string(c.name) == "not audio")
            zet::test::WriteAllBytes(second, std::vector<unsigned char>(2000, 'x'));
        // An earlier output that the refused join must leave where it is.
        std::string const earlierOutput = outputsOf(first, 4)[0];
        // A mono 1500-frame file with different noise, so it cannot pass for a fresh output.
        zet::test::WriteAllBytes(earlierOutput, pieceBytes({1, 24, 1500, sessionStart}, 2));
        // The snapshot taken after all the case's files exist; the refused run must leave them all
        // as they are.
        auto const before = folderContents();

        // Only the first piece and the bad second piece are given.
        auto const result = run(joinArguments({first, second}));
        // Exit status 1 marks the refusal.
        EXPECT_EQ(result.status, 1);
        // The reason is embedded in a fixed sentence that names the second piece, as the program
        // writes it on standard error.
        EXPECT_NE(result.err.find("Cant join " + inQuotes(second) + " file: " + c.reason + ".\n"), std::string::npos)
            << result.err;
        // Exactly one message: the refusal is reported once, and nothing else is said on standard
        // error.
        EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
        // Nothing was written, removed or changed, the earlier output included.
        EXPECT_EQ(folderContents(), before);
        // And nothing was moved to the trash.
        EXPECT_TRUE(filesInTrash() == 0);
    }
}

TEST_F(JoinRunTest, PiecesOfEveryFormatJoinAndAPieceOfAnotherFormatIsRefused)
{
    // A non-WAV format for the pieces: the sox options that encode them, the family name the
    // program reports, and whether it needs the optional libsndfile decoder.
    struct Format
    {
        char const* extension;
        std::vector<std::string> encoding; // sox's options for the pieces
        char const* family;
        bool throughLibsndfile;
    };
    // AIFF and AIFF-C are read without libsndfile; FLAC, Wave64 and CAF need it.
    for (auto const& format : std::vector<Format>{
             {".aiff", {"-b", "24"}, "AIFF File", false},
             {".aifc", {"-e", "floating-point", "-b", "32"}, "AIFF File", false},
             {".flac", {"-b", "16"}, "FLAC File", true},
             {".w64", {"-b", "16"}, "W64 File", true},
             {".caf", {"-b", "24"}, "CAF File", true},
         })
    {
        SCOPED_TRACE(format.extension);
        // Formats that would need libsndfile are skipped one by one when the build lacks it, and
        // the rest still run.
        if (format.throughLibsndfile && !zet::SoundFileDecoder::IsAvailable())
            continue;
        // Three 3-channel pieces of each format, whose sox-generated noise is judged against the
        // join.
        std::vector<std::string> pieces;
        for (unsigned int i = 0; i < 3; ++i)
        {
            // Names such as scene0.aiff, scene1.aiff and scene2.aiff, in order.
            pieces.push_back(directory / ("scene" + std::to_string(i) + format.extension));
            // -R is sox's repeatable mode, -n the null input, and then the rate and 3 channels.
            std::vector<std::string> arguments{"-R", "-n", "-r", "48000", "-c", "3"};
            arguments.insert(arguments.end(), format.encoding.begin(), format.encoding.end());
            // The lengths are 0.5 s, 1.2 s and 1.9 s for i = 0, 1 and 2, each channel a different
            // colour of noise.
            arguments.insert(arguments.end(), {pieces.back(), "synth", std::to_string(0.5 + 0.7 * i), "whitenoise",
                                               "pinknoise", "brownnoise"});
            ASSERT_EQ(zet::test::RunProgram(sox, arguments).status, 0);
        }
        // A successful join of the three pieces.
        auto const result = run(joinArguments(pieces));
        ASSERT_EQ(result.status, 0) << result.err;
        auto const outputs = outputsOf(pieces[0], 3);
        // Judges the join with sox, as for WAV.
        expectOutputsHoldTheSession(pieces, outputs);
        // Removes the outputs so the refusal below starts from the three pieces alone.
        for (auto const& output : outputs)
            fs::remove(output);

        // A 3-channel 24-bit WAV piece, so the only mismatch with the first piece is the format
        // family.
        std::string const wav = directory / "scene.wav";
        // Untimed, with seed 0.
        zet::test::WriteAllBytes(wav, pieceBytes({3, 24, 1000, std::nullopt}, 0));
        auto const before = folderContents();
        // The WAV piece is given as the second piece after the first piece of this format.
        auto const refused = run(joinArguments({pieces[0], wav}));
        EXPECT_EQ(refused.status, 1);
        // The refusal names the WAV file's family and the first piece's family.
        EXPECT_NE(refused.err.find("Cant join " + inQuotes(wav) + " file: its format is WAV File, where " +
                                   inQuotes(pieces[0]) + " is " + format.family + ".\n"),
                  std::string::npos)
            << refused.err;
        // The refusal writes nothing.
        EXPECT_EQ(folderContents(), before);
        // Clears the pieces so the next format starts afresh; scene.wav is overwritten in the next
        // loop.
        for (auto const& piece : pieces)
            fs::remove(piece);
    }
}

// A join of a single piece must write the same outputs and messages as a plain split of that file,
// and is still reported as a join.
TEST_F(JoinRunTest, OnePieceIsAPlainSplit)
{
    // A single timed 3000-frame piece.
    auto const pieces = writeSession(contiguous({3000}, true));
    auto const outputs = outputsOf(pieces[0], 4);
    // The join runs first. Its outputs are read and then removed, so the split below writes them
    // again under the same names.
    auto const joined = run(joinArguments(pieces));
    ASSERT_EQ(joined.status, 0) << joined.err;
    std::vector<std::vector<unsigned char>> joinedBytes;
    for (auto const& output : outputs)
    {
        joinedBytes.push_back(zet::test::ReadAllBytes(output));
        fs::remove(output);
    }
    // A plain split, with no --join.
    auto const split = run({"-i", pieces[0]});
    ASSERT_EQ(split.status, 0) << split.err;
    // Told as a join all the same.
    std::string const splitHeading = "Splitting : " + inQuotes(pieces[0]);
    // The expected output is the split's text with only its heading replaced by the join's, in
    // singular.
    std::string expected = split.out;
    expected.replace(expected.find(splitHeading), splitHeading.size(), "Joining : 1 piece from " + inQuotes(pieces[0]));
    EXPECT_EQ(joined.out, expected);
    // Byte for byte, so metadata such as the coding history must match too.
    for (unsigned int channel = 0; channel < outputs.size(); ++channel)
        EXPECT_TRUE(zet::test::ReadAllBytes(outputs[channel]) == joinedBytes[channel]) << outputs[channel];

    // A join left with one piece, refused: still a join.
    zet::test::WriteAllBytes(outputs[1], pieceBytes({1, 24, 1234, std::nullopt}, 3));
    auto const refused = run(joinArguments({pieces[0], outputs[1]}));
    // The join fails with status 1.
    EXPECT_EQ(refused.status, 1);
    // The heading is still a join of one piece, not a split.
    EXPECT_NE(refused.out.find("Joining : 1 piece from " + inQuotes(pieces[0])), std::string::npos) << refused.out;
    EXPECT_EQ(refused.out.find("Splitting"), std::string::npos) << refused.out;
}

// With -o the outputs go into the named folder, and the pieces' folder keeps only the pieces.
TEST_F(JoinRunTest, AnOutputFolderTakesTheJoinedOutputs)
{
    fs::create_directory(directory / "card");
    fs::create_directory(directory / "show");
    // Pieces are written in a "card" subfolder and the outputs go to "show".
    auto const pieces = writeSession(contiguous({2000, 3000}, true), directory / "card");
    // -o follows the inputs here.
    auto const result = run({"--join", "-i", pieces[0], pieces[1], "-o", directory / "show"});
    ASSERT_EQ(result.status, 0) << result.err;
    // The outputs are predicted in "show", named after the first piece.
    expectOutputsHoldTheSession(pieces, outputsOf(pieces[0], 4, directory / "show"));
    // Only the two pieces remain in "card": no output was written beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(directory / "card"), {}), 2);
}

// A second join given its own earlier outputs among the inputs sets them aside, replaces them, and
// refuses a foreign file that has an output's name.
TEST_F(JoinRunTest, AJoinOverItsOwnOutputsJoinsTheSessionAgain)
{
    auto const pieces = writeSession(contiguous({2000, 3000}, true));
    auto const outputs = outputsOf(pieces[0], 4);
    // The first join writes four outputs.
    ASSERT_EQ(run(joinArguments(pieces)).status, 0);

    // As the shell expands T01_*.WAV: the outputs of the first piece come between the pieces.
    std::vector<std::string> everything{pieces[0]};
    // As the shell sorts them, T01_0001_1.WAV to T01_0001_4.WAV fall between T01_0001.WAV and
    // T01_0002.WAV.
    everything.insert(everything.end(), outputs.begin(), outputs.end());
    everything.push_back(pieces[1]);
    // The second join must succeed.
    auto const again = run(joinArguments(everything));
    ASSERT_EQ(again.status, 0) << again.err;
    // Each earlier output is reported as set aside rather than joined.
    for (auto const& output : outputs)
        EXPECT_NE(again.out.find("Not joined : " + inQuotes(output) + " (an earlier output of " + inQuotes(pieces[0]) +
                                 ", replaced by its new one)\n"),
                  std::string::npos)
            << again.out;
    // The new outputs hold the session again, not the old outputs spliced in.
    expectOutputsHoldTheSession(pieces, outputs);
    // The four replaced outputs were moved to the trash under dataHome, which is where the
    // program's trash ends up in the test environment.
    EXPECT_EQ(std::distance(fs::directory_iterator(dataHome + "/Trash/files"), {}), 4);

    // A file named as an output that the session did not write is kept, and the join fails.
    zet::test::WriteAllBytes(outputs[1], pieceBytes({1, 24, 1234, std::nullopt}, 3));
    // The snapshot taken before the refused run.
    auto const before = folderContents();
    // The same input list, now including the foreign file.
    auto const refused = run(joinArguments(everything));
    EXPECT_EQ(refused.status, 1);
    // The foreign file is recognised as an input of this run, not an earlier output, so writing
    // over it is refused.
    EXPECT_NE(refused.err.find("Cant write " + inQuotes(outputs[1]) + " file: it is the input " + inQuotes(outputs[1]) +
                               " of this run, not an earlier output of " + inQuotes(pieces[0]) + "."),
              std::string::npos)
        << refused.err;
    // Nothing was written or moved.
    EXPECT_EQ(folderContents(), before);
}

/** A long session of two pieces, so that something can happen while it is joined. */
class LongJoinTest : public JoinRunTest
{
protected:
    // Builds 5,000,000 frames of 4-channel 16-bit audio, about 10 MB per output, so the join lasts
    // long enough for a callback to act on it.
    void SetUp() override
    {
        // Keeps the base's skip when sox is missing.
        JoinRunTest::SetUp();
        // Two untimed pieces of 4 channels at 16 bits: 4,000,000 and 1,000,000 frames.
        pieces = writeSession({{4, 16, 4000000, std::nullopt}, {4, 16, 1000000, std::nullopt}});
        // The original bytes, to show later that a broken-off join never writes into its inputs.
        for (auto const& piece : pieces)
            piecesBefore.push_back(zet::test::ReadAllBytes(piece));
    }

    // Checks each piece against its saved bytes.
    void expectPiecesUntouched() const
    {
        for (unsigned int i = 0; i < pieces.size(); ++i)
            EXPECT_TRUE(zet::test::ReadAllBytes(pieces[i]) == piecesBefore[i]) << pieces[i];
    }

    // Paths of the two pieces, in session order.
    std::vector<std::string> pieces;
    // Their bytes from SetUp, matched to pieces by index.
    std::vector<std::vector<unsigned char>> piecesBefore;
};

// The second piece shrinks while the join runs, and the join reports a read error on that piece.
TEST_F(LongJoinTest, APieceThatShrinksBeforeItIsReadIsAReadError)
{
    // The output whose growth decides when to cut.
    std::string const firstOutput = outputsOf(pieces[0], 4)[0];
    bool truncated = false;
    // Once a block is written the join runs; the second piece loses most of its frames.
    auto const result = run(joinArguments(pieces), {}, [&](pid_t) {
        // Waits for the first output to be over 104 bytes.
        if (!truncated && fs::exists(firstOutput) && fs::file_size(firstOutput) > 104)
        {
            // With no bext and an extensible fmt chunk the header is 12 + 48 + 8 = 68 bytes; 1000
            // frames of 8 bytes follow (4 channels × 2 bytes), far short of the 1,000,000 the
            // header counts.
            fs::resize_file(pieces[1], 68 + 8 * 1000);
            truncated = true;
        }
    });
    // Fails the test if the join finished before the callback could cut the piece.
    ASSERT_TRUE(truncated);
    // Status 1, not a crash.
    EXPECT_EQ(result.status, 1);
    // The message names the piece that shrank.
    EXPECT_NE(result.err.find("Error reading " + inQuotes(pieces[1]) + " file.\n"), std::string::npos) << result.err;
    // One message only.
    EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
    // No output is reported as written.
    EXPECT_EQ(result.out.find("File written"), std::string::npos) << result.out;
}

// A stop signal or a full disk ends a join as they end a split: the outputs are valid, all the
// same length, and hold what was written.
TEST_F(LongJoinTest, AStopSignalOrAFullDiskEndsTheJoinLikeASplit)
{
    // A way to end the run early, with the status and error text it must produce.
    struct Case
    {
        // Labels the case in failures.
        char const* name;
        // Run in the child before the program starts; empty for the signal case.
        std::function<void()> beforeExec;
        bool signalled;
        // 143 is 128 + 15, the status for SIGTERM.
        int status;
        std::string err;
    };
    // The first output's appearance is the signal's trigger.
    std::string const firstOutput = outputsOf(pieces[0], 4)[0];
    for (auto const& c : std::vector<Case>{
             {"SIGTERM",
              {},
              true,
              143,
              "Join interrupted by signal 15: the output files hold the frames written so far.\n"},
             {"file size limit",
              [] {
                  // With SIGXFSZ ignored, writing past the limit does not kill the process; the
                  // write fails with an error instead.
                  signal(SIGXFSZ, SIG_IGN);
                  rlimit limit{};
                  getrlimit(RLIMIT_FSIZE, &limit);
                  // Each output needs 5,000,000 frames × 2 bytes = 10 MB, so the first write past
                  // 6,000,000 bytes fails.
                  limit.rlim_cur = 6000000; // less than the 10 MB of each output
                  setrlimit(RLIMIT_FSIZE, &limit);
              },
              false, 1, "Error writing "},
         })
    {
        // Labels the case in failures.
        SCOPED_TRACE(c.name);
        // The SIGTERM is sent only once.
        bool sent = false;
        auto const result = run(joinArguments(pieces), c.beforeExec, [&](pid_t child) {
            // The signal is sent as soon as the first output exists.
            if (c.signalled && !sent && fs::exists(firstOutput))
            {
                kill(child, SIGTERM);
                sent = true;
            }
        });
        // The exit status must match the case.
        EXPECT_EQ(result.status, c.status);
        // The error message must contain the case's text.
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // No output is reported as written.
        EXPECT_EQ(result.out.find("File written"), std::string::npos);
        // Every output is a valid file holding the same frames, the start of its channel.
        std::optional<long long> written;
        for (auto const& output : outputsOf(pieces[0], 4))
        {
            // Each output must be a readable WAV file.
            zet::WavFileReader reader(zet::File(output.c_str()));
            // Each holds some frames, but fewer than the session's 5,000,000.
            EXPECT_GT(reader.GetLengthInSamples(), 0);
            EXPECT_LT(reader.GetLengthInSamples(), 5000000);
            // value_or makes the first comparison pass trivially; later outputs must match it.
            EXPECT_EQ(reader.GetLengthInSamples(), written.value_or(reader.GetLengthInSamples())) << output;
            written = reader.GetLengthInSamples();
            // Removes the outputs so the next case starts without them.
            fs::remove(output);
        }
        // Neither piece was changed.
        expectPiecesUntouched();
    }
}
} // namespace
