/*
 * Tests the program's --merge mode, which turns mono files into one multichannel file. Inputs are
 * built either with the WAV and AIFF builders or with sox, the program is run in a temporary
 * folder through RunInFolder, and the merged file is judged against sox decoding the inputs side
 * by side with -M; ffmpeg judges Wave64 floats. The tests check that every refusal happens before
 * any file changes, that a split followed by a merge returns the take in every supported format,
 * and that formats are converted. They also cover thousands of inputs under a low open-file limit,
 * unfinished recordings, the metadata carried into the output, and the file left after a stop
 * signal or a full disk.
 */
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "zet/audiofiles/formats/WavFileReader.h"
#include "zet/audiofiles/metadata/IXmlTrackList.h"
#include "support/AiffBuilder.h"
#include "support/FileContents.h"
#include "support/RunInFolder.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/TestNames.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sys/resource.h>

using zet::test::ByteBuilder;
using zet::test::ProgramResult;
namespace fs = std::filesystem;

// Mono files merged with --merge into one file: judged by sox's decoding of the inputs side
// by side, in every format and sample format that a split carries, both ways round.
namespace
{
// SetUp skips every test when sox is missing here.
std::string const sox = "/usr/bin/sox";
// Optional: the time reference check through ffprobe runs only when this file exists.
std::string const ffprobe = "/usr/bin/ffprobe";

// A time reference past 32 bits: 10:00 on the second day, at 48 kHz.
constexpr std::uint64_t takeStart = 48000ULL * 3600 * 34;

std::string quoted(std::string const& path)
{
    // Wraps the path in double quotes, the form in which the program names files in its messages.
    return "\"" + path + "\"";
}

/** sox's decoding as doubles, channels interleaved (every integer and float sample
    exactly, A-law and µ-law codes each to their own value): of one file, or of mono files
    side by side, whole or their first frames; empty when sox reports anything. */
std::vector<double> decoded(std::vector<std::string> const& paths, std::optional<long long> firstFrames = {})
{
    // -V1 limits sox to reporting failures, so an empty standard error can be required of a good
    // decoding.
    std::vector<std::string> arguments{"-V1"};
    // -M merges two or more files as channels; a single file is decoded as it is.
    if (paths.size() > 1)
        arguments.push_back("-M");
    arguments.insert(arguments.end(), paths.begin(), paths.end());
    arguments.insert(arguments.end(), {"-t", "f64", "-"});
    // trim 0 Ns keeps only the first N sample frames, to compare with a file that stopped early.
    if (firstFrames.has_value())
        arguments.insert(arguments.end(), {"trim", "0", std::to_string(*firstFrames) + "s"});
    auto const result = zet::test::RunProgram(sox, arguments);
    // Any output on standard error, not just a nonzero status, makes the result empty.
    std::vector<double> samples(result.status == 0 && result.err.empty() ? result.out.size() / sizeof(double) : 0);
    std::memcpy(samples.data(), result.out.data(), samples.size() * sizeof(double));
    return samples;
}

/** ffmpeg's decoding of one file as doubles, channels interleaved; empty when it fails.
    It judges Wave64 floats, which sox (through libsndfile) scales as integers. */
std::vector<double> decodedByFfmpeg(std::string const& path)
{
    // Raw little-endian doubles on standard output, errors only on standard error.
    auto const result =
        zet::test::RunProgram("/usr/bin/ffmpeg", {"-nostdin", "-v", "error", "-i", path, "-f", "f64le", "-"});
    // When ffmpeg fails the size is 0 and nothing is copied.
    std::vector<double> samples(result.status == 0 ? result.out.size() / sizeof(double) : 0);
    std::memcpy(samples.data(), result.out.data(), samples.size() * sizeof(double));
    return samples;
}

/** A bext chunk whose time reference is timeReference, with a recorder's history line. */
ByteBuilder bextChunk(std::uint64_t timeReference)
{
    // Mono in its history line, unlike the multitrack recorder line in the join tests.
    return zet::test::BextChunk(timeReference, "A=PCM,F=48000,W=24,M=mono,T=recorder\r\n");
}

ByteBuilder ixmlChunk(std::string const& document)
{
    // An iXML chunk: the ID, the document's length as a little-endian 32-bit size, then the text.
    ByteBuilder chunk;
    chunk.Text("iXML").Le32(static_cast<std::uint32_t>(document.size())).Text(document);
    // RIFF chunks start on even offsets, so an odd-length document gets a pad byte that its size
    // does not count.
    if (document.size() % 2 != 0)
        chunk.Zeros(1);
    return chunk;
}

/** A mono 24-bit file at 48 kHz of frames, whose samples tell it apart by seed, with the
    chunks given before its data. */
std::vector<unsigned char> monoWav(unsigned int frames, unsigned int seed, std::vector<ByteBuilder> chunks = {},
                                   unsigned int bits = 24, unsigned int rate = 48000)
{
    // The frame and seed are mixed in 32-bit unsigned arithmetic; the channel is ignored because
    // the file is mono.
    auto const sample = [seed](unsigned int frame, unsigned int) {
        return static_cast<std::int64_t>(static_cast<std::uint32_t>((frame * 7919u + seed * 15485863u) * 2654435761u));
    };
    // Any given chunks come before fmt, which is followed by data; format tag 1 is integer PCM.
    chunks.push_back(zet::test::FormatChunk(1, 1, rate, static_cast<std::uint16_t>(bits)));
    chunks.push_back(zet::test::DataChunk(zet::test::LittleEndianFrames(1, bits / 8, frames, sample)));
    return zet::test::Riff(chunks);
}

// Fixture for --merge runs, over RunInFolder's folder, run and trash helpers.
class MergeRunTest : public zet::test::RunInFolder
{
protected:
    void SetUp() override
    {
        // sox builds the inputs for some tests and judges every output.
        if (!fs::exists(sox))
            GTEST_SKIP() << "sox makes the inputs and judges the outputs";
    }

    // The output name comes right after --merge, and the inputs after -i.
    static std::vector<std::string> mergeArguments(std::string const& output, std::vector<std::string> const& inputs)
    {
        std::vector<std::string> arguments{"--merge", output, "-i"};
        arguments.insert(arguments.end(), inputs.begin(), inputs.end());
        return arguments;
    }

    /** Writes mono files name_1.wav … of frames each, different in every channel. */
    std::vector<std::string> writeInputs(std::string const& name, unsigned int count, unsigned int frames,
                                         unsigned int bits = 24)
    {
        // Mono files name_1.wav to name_count.wav, each seeded with its own number.
        std::vector<std::string> paths;
        for (unsigned int input = 1; input <= count; ++input)
        {
            paths.push_back(directory / (name + "_" + std::to_string(input) + ".wav"));
            zet::test::WriteAllBytes(paths.back(), monoWav(frames, input, {}, bits));
        }
        return paths;
    }
};

// Each refusal exits with status 1 and leaves every file as it was, with nothing moved to the
// trash and no Merging heading.
TEST_F(MergeRunTest, EveryRefusalComesBeforeAnythingIsWritten)
{
    // A case: extra files to write, arguments, the expected message and where it appears.
    struct Refusal
    {
        char const* name;
        // Written after the standard a.wav, b.wav and out.wav, so a case can replace any of them.
        std::map<std::string, std::vector<unsigned char>> files; // beside a.wav, b.wav and out.wav
        // Either extra arguments merged in as described below, or a whole command starting with
        // --merge.
        std::vector<std::string> arguments;                      // after --merge out.wav -i a.wav
        std::string message;
        // Option errors are checked on standard output only; other refusals on standard error, as
        // exactly one message.
        bool optionError = false; // told by the option parser, on standard output
    };
    // A 1000-frame input with a bext chunk at the given time reference, so two of them differ only
    // in their start.
    auto const timed = [](std::uint64_t timeReference) { return monoWav(1000, 3, {bextChunk(timeReference)}); };
    std::vector<std::string> nine;
    std::map<std::string, std::vector<unsigned char>> nineFiles;
    // Nine 16-bit inputs, one more than FLAC's limit of eight channels.
    for (unsigned int input = 1; input <= 9; ++input)
    {
        nine.push_back(directory / ("n" + std::to_string(input) + ".wav"));
        nineFiles[nine.back()] = monoWav(1000, input, {}, 16);
    }
    // A whole command, because its output and inputs replace the default ones.
    std::vector<std::string> flacArguments = {"--merge", directory / "out.flac", "-i"};
    flacArguments.insert(flacArguments.end(), nine.begin(), nine.end());

    std::string const a = directory / "a.wav";
    std::string const b = directory / "b.wav";
    std::string const c = directory / "c.wav";
    std::string const out = directory / "out.wav";
    // The second piece of each test is described in its name; each case must fail alone, while
    // a.wav and b.wav are valid.
    std::vector<Refusal> const refusals{
        {"missing input", {}, {c}, "Cant merge " + quoted(c) + " file: it does not exist."},
        {"no audio", {{c, {'t', 'e', 'x', 't'}}}, {c}, "Cant merge " + quoted(c) + " file: it holds no audio"},
        {"a lossy input",
         {{directory / "c.mp3", zet::test::ReadAllBytes(std::string(ZET_TEST_DATA_DIR) + "/mp3/M2L3_compl24.bit")}},
         {directory / "c.mp3"},
         "Cant merge " + quoted(directory / "c.mp3") +
             " file: its samples are 32-bit floats decoded from MP3, which are not encoded again."},
        {"stereo input",
         {{c, zet::test::PcmWav(2, 48000, 24, 1000, [](unsigned int f, unsigned int) { return f; })}},
         {c},
         "Cant merge " + quoted(c) + " file: it has 2 channels, where a merge takes mono files."},
        {"another format family",
         {{directory / "c.aiff", zet::test::PcmAiff(1, 24, 1000, [](unsigned int f, unsigned int) { return f; })}},
         {directory / "c.aiff"},
         "Cant merge " + quoted(directory / "c.aiff") + " file: its format is AIFF File, where " + quoted(a) +
             " is WAV File."},
        {"another rate",
         {{c, monoWav(1000, 3, {}, 24, 44100)}},
         {c},
         "Cant merge " + quoted(c) + " file: its sample rate is 44100 Hz, where " + quoted(a) + " has 48000 Hz."},
        {"another sample format",
         {{c, monoWav(1000, 3, {}, 16)}},
         {c},
         "Cant merge " + quoted(c) + " file: its samples are 16-bit integers, where " + quoted(a) +
             " has 24-bit integers."},
        {"a shorter input",
         {{c, monoWav(999, 3)}},
         {c},
         "Cant merge " + quoted(c) + " file: it holds 999 frames, where " + quoted(a) + " holds 1000."},
        {"a longer input",
         {{c, monoWav(1001, 3)}},
         {c},
         "Cant merge " + quoted(c) + " file: it holds 1001 frames, where " + quoted(a) + " holds 1000."},
        {"another time reference",
         {{c, timed(takeStart)}, {directory / "d.wav", timed(takeStart + 1)}},
         {c, directory / "d.wav"},
         "Cant merge " + quoted(directory / "d.wav") + " file: its time reference puts its start at sample " +
             std::to_string(takeStart + 1) + ", where " + quoted(c) + " starts at sample " +
             std::to_string(takeStart) + "."},
        {"the output is an input", {{out, monoWav(1000, 3)}}, {out}, "Cant write " + quoted(out) + " file: it is the input " + quoted(out) +
                                                  " itself."},
        {"nine channels of FLAC",
         nineFiles,
         flacArguments,
         "Cant write " + quoted(directory / "out.flac") + " file: FLAC holds at most 8 channels, where 9 files are "
                                                          "merged."},
        {"an output folder", {}, {"-o", directory.Path()}, "option `-o` does not apply to `--merge`", true},
        {"a channel list", {}, {"--channels", "1"}, "option `--channels` does not apply to `--merge`", true},
        {"a join", {}, {"--join"}, "option `--join` does not apply to `--merge`", true},
    };
    // Every case starts from the same folder contents.
    for (auto const& refusal : refusals)
    {
        SCOPED_TRACE(refusal.name);
        // The folder is emptied and rebuilt so one case's files never reach another.
        fs::remove_all(directory.Path());
        fs::create_directories(directory.Path());
        // a.wav is the reference that later inputs are compared against: 1000 frames, 24 bits, 48
        // kHz.
        zet::test::WriteAllBytes(a, monoWav(1000, 1));
        zet::test::WriteAllBytes(b, monoWav(1000, 2));
        // Earlier outputs exist as text, so a refusal must neither overwrite them nor move them to
        // the trash.
        zet::test::WriteWholeFile(out, "an earlier take");
        zet::test::WriteWholeFile(directory / "out.flac", "an earlier take");
        // Case files may replace the defaults; "the output is an input" turns out.wav into audio
        // this way.
        for (auto const& [path, bytes] : refusal.files)
            zet::test::WriteAllBytes(path, bytes);
        auto const before = folderContents();

        std::vector<std::string> arguments = refusal.arguments;
        // Cases that give no whole command get the default command with their arguments added.
        if (arguments.empty() || arguments.front() != "--merge")
        {
            std::vector<std::string> const tail = arguments;
            arguments = {"--merge", out, "-i", a, b};
            // Options go before the inputs, the inputs after -i.
            bool const option = !tail.empty() && tail.front().starts_with("-");
            // For example, {"--channels", "1"} gives --merge out --channels 1 -i a b, and {c}
            // gives --merge out -i a b c.
            arguments.insert(option ? arguments.begin() + 2 : arguments.end(), tail.begin(), tail.end());
        }
        // The program run for this case.
        auto const result = run(arguments);
        EXPECT_EQ(result.status, 1);
        // Option errors come from the option parser on standard output.
        if (refusal.optionError)
            EXPECT_NE(result.out.find(refusal.message), std::string::npos) << result.out;
        else
        {
            // One message on standard error, and it carries the refusal.
            EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
            EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
        }
        // The refusal comes before the merge starts, so no Merging heading.
        EXPECT_EQ(result.out.find("Merging"), std::string::npos) << result.out;
        // Every file is unchanged.
        EXPECT_TRUE(folderContents() == before);
        // Nothing went to the trash.
        EXPECT_EQ(filesInTrash(), 0u);
    }
}

// One output format of the round trip: its extension, sox's encoding options and whether
// libsndfile is required.
struct RoundTrip
{
    char const* name;
    char const* extension;
    std::vector<std::string> encoding; // sox's options for the take
    // FLAC, Wave64 and CAF need the optional libsndfile decoder; the other formats do not.
    bool throughLibsndfile;
    // 32-bit integer WAV outputs are float WAV: the take holds a 24-bit converter's samples.
    bool from24Bits = false;
};

// Lets gtest print a RoundTrip parameter by its name.
void PrintTo(RoundTrip const& format, std::ostream* out)
{
    *out << format.name;
}

// Each entry is one parameterised test.
std::vector<RoundTrip> const roundTrips{
    {"WAV 8-bit", ".wav", {"-b", "8"}, false},
    {"WAV 16-bit", ".wav", {"-b", "16"}, false},
    {"WAV 24-bit", ".wav", {"-b", "24"}, false},
    {"WAV 32-bit integers", ".wav", {"-b", "32", "-e", "signed-integer"}, false, true},
    {"WAV 32-bit floats", ".wav", {"-b", "32", "-e", "floating-point"}, false},
    {"WAV 64-bit floats", ".wav", {"-b", "64", "-e", "floating-point"}, false},
    {"WAV A-law", ".wav", {"-e", "a-law"}, false},
    {"WAV mu-law", ".wav", {"-e", "u-law"}, false},
    {"AIFF 8-bit", ".aiff", {"-b", "8"}, false},
    {"AIFF 16-bit", ".aiff", {"-b", "16"}, false},
    {"AIFF 24-bit", ".aiff", {"-b", "24"}, false},
    // Every one of their 32 bits goes over: a split once kept only 24 of them.
    {"AIFF 32-bit integers", ".aiff", {"-b", "32"}, false},
    {"AIFF-C 32-bit floats", ".aifc", {"-b", "32", "-e", "floating-point"}, false},
    {"FLAC 16-bit", ".flac", {"-b", "16"}, true},
    {"FLAC 24-bit", ".flac", {"-b", "24"}, true},
    {"Wave64 24-bit", ".w64", {"-b", "24"}, true},
    {"Wave64 64-bit floats", ".w64", {"-b", "64", "-e", "floating-point"}, true},
    {"CAF 16-bit", ".caf", {"-b", "16"}, true},
    {"CAF A-law", ".caf", {"-e", "a-law"}, true},
};

// Parameterised by RoundTrip: a take made in that format is split and merged back.
class MergeRoundTripTest : public MergeRunTest, public testing::WithParamInterface<RoundTrip>
{
protected:
    void SetUp() override
    {
        // Keeps the base's skip when sox is missing.
        MergeRunTest::SetUp();
        // Entries that need libsndfile are skipped when the build lacks it.
        if (GetParam().throughLibsndfile && !zet::SoundFileDecoder::IsAvailable())
            GTEST_SKIP() << "built without libsndfile";
    }

    /** A take of three channels of different noise, a quarter of a second long. */
    std::string makeTake(std::string const& name)
    {
        // The take's name and extension in the test folder.
        std::string const path = directory / (name + GetParam().extension);
        // For from24Bits the take is first made as 24-bit WAV beside the path, then widened into
        // it.
        std::string const made = GetParam().from24Bits ? path + ".24.wav" : path;
        // -R makes sox's noise repeatable; three channels at 48 kHz.
        std::vector<std::string> arguments{"-R", "-n", "-r", "48000", "-c", "3"};
        if (GetParam().from24Bits)
            arguments.insert(arguments.end(), {"-b", "24"});
        else
            arguments.insert(arguments.end(), GetParam().encoding.begin(), GetParam().encoding.end());
        // 0.25 s of three different noises, one per channel.
        arguments.insert(arguments.end(), {made, "synth", "0.25", "whitenoise", "pinknoise", "brownnoise"});
        // Generates the take.
        auto result = zet::test::RunProgram(sox, arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        // The second sox pass converts the 24-bit take with the entry's encoding, so the 32-bit
        // integers keep a 24-bit converter's low byte of zeros.
        if (GetParam().from24Bits)
        {
            std::vector<std::string> widen{made};
            widen.insert(widen.end(), GetParam().encoding.begin(), GetParam().encoding.end());
            widen.push_back(path);
            result = zet::test::RunProgram(sox, widen);
            EXPECT_EQ(result.status, 0) << result.err;
        }
        // The path of the take in its final format.
        return path;
    }

    // Names as a split writes them: "take.wav" with 3 channels gives take_1.wav to take_3.wav
    // beside it.
    std::vector<std::string> outputsOf(std::string const& input, unsigned int channels) const
    {
        std::vector<std::string> outputs;
        auto const dot = input.rfind('.');
        for (unsigned int channel = 1; channel <= channels; ++channel)
            outputs.push_back(input.substr(0, dot) + "_" + std::to_string(channel) + input.substr(dot));
        return outputs;
    }
};

// A split merged back must equal the take, and splitting the merge must give the first split's
// files again.
TEST_P(MergeRoundTripTest, ASplitMergedGivesTheTakeBackAndTheMergeSplitGivesTheInputs)
{
    std::string const take = makeTake("take");
    // Aborts when sox cannot decode the take.
    auto const reference = decoded({take});
    ASSERT_FALSE(reference.empty());
    // A plain split writes one mono file per channel beside the take.
    ASSERT_EQ(run({"-i", take}).status, 0);
    auto const splits = outputsOf(take, 3);

    // A subfolder keeps the merged take from colliding with the original's name.
    fs::create_directories(directory / "merged");
    std::string const merged = directory / (std::string("merged/take") + GetParam().extension);
    auto const result = run(mergeArguments(merged, splits));
    ASSERT_EQ(result.status, 0) << result.err;
    // The merge reports its heading and the written file.
    EXPECT_NE(result.out.find("Merging : 3 files into " + quoted(merged) + "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("File written : " + quoted(merged) + "\n"), std::string::npos) << result.out;
    // Samples are compared exactly as doubles, so any change of scale or sample format fails.
    EXPECT_TRUE(decoded({merged}) == reference);

    // Splitting the merged take writes take_1 to take_3 inside "merged".
    ASSERT_EQ(run({"-i", merged}).status, 0);
    auto const again = outputsOf(merged, 3);
    for (unsigned int channel = 0; channel < 3; ++channel)
    {
        SCOPED_TRACE(again[channel]);
        // Each channel of the second split is compared with the matching file of the first split.
        auto const input = decoded({splits[channel]});
        ASSERT_FALSE(input.empty());
        EXPECT_TRUE(decoded({again[channel]}) == input);
    }
}

// One test per RoundTrip entry, named from the entry's name made safe for test names.
INSTANTIATE_TEST_SUITE_P(Formats, MergeRoundTripTest, testing::ValuesIn(roundTrips),
                         [](testing::TestParamInfo<RoundTrip> const& info) {
                             return zet::test::NameFromText(info.param.name);
                         });

// Inputs of one family merged into another format: bytes turned round where only their
// order differs (and the sign of 8-bit WAV samples), floats where nothing else serves.
TEST_F(MergeRunTest, InputsGoIntoTheFormatThatTheOutputsNameAsks)
{
    // Mono WAV inputs of one encoding merged into another family, chosen by the output's
    // extension.
    struct Case
    {
        char const* name;
        std::vector<std::string> encoding; // of the WAV inputs
        char const* extension;             // of the output
        bool throughLibsndfile;
    };
    // Each entry is mono WAV in the listed encoding merged into a different file family.
    for (auto const& c : std::vector<Case>{
             {"8-bit WAV into AIFF", {"-b", "8"}, ".aiff", false},
             {"24-bit WAV into AIFF", {"-b", "24"}, ".aif", false},
             {"32-bit float WAV into AIFF-C", {"-b", "32", "-e", "floating-point"}, ".aifc", false},
             {"16-bit WAV into FLAC", {"-b", "16"}, ".flac", true},
             {"64-bit float WAV into Wave64", {"-b", "64", "-e", "floating-point"}, ".w64", true},
             {"A-law WAV into CAF", {"-e", "a-law"}, ".caf", true},
         })
    {
        SCOPED_TRACE(c.name);
        // libsndfile formats are skipped one by one when it is not available.
        if (c.throughLibsndfile && !zet::SoundFileDecoder::IsAvailable())
            continue;
        std::vector<std::string> inputs;
        // Two mono inputs, white and pink noise, in the case's encoding.
        for (std::string const noise : {"whitenoise", "pinknoise"})
        {
            inputs.push_back(directory / (noise + ".wav"));
            std::vector<std::string> arguments{"-R", "-n", "-r", "48000", "-c", "1"};
            arguments.insert(arguments.end(), c.encoding.begin(), c.encoding.end());
            arguments.insert(arguments.end(), {inputs.back(), "synth", "0.25", noise});
            ASSERT_EQ(zet::test::RunProgram(sox, arguments).status, 0);
        }
        // The output's extension picks the format.
        std::string const merged = directory / (std::string("merged") + c.extension);
        auto const result = run(mergeArguments(merged, inputs));
        ASSERT_EQ(result.status, 0) << result.err;
        // The inputs decoded side by side.
        auto const reference = decoded(inputs);
        ASSERT_FALSE(reference.empty());
        bool const wave64 = std::string(c.extension) == ".w64";
        // Wave64 is judged by ffmpeg, whose float handling the decodedByFfmpeg comment explains.
        EXPECT_TRUE((wave64 ? decodedByFfmpeg(merged) : decoded({merged})) == reference);
        // Removes the output so the next case can use the name.
        fs::remove(merged);
    }
}

// Many inputs over several blocks, and a thousand of them, beyond the usual limit of open
// files.
TEST_F(MergeRunTest, ManyInputsMergeInOnePass)
{
    // A number of inputs, their length in frames and their depth.
    struct Case
    {
        unsigned int inputs;
        unsigned int frames;
        unsigned int bits;
    };
    // 64 inputs of 8 bits take 32,768 frames to a block of the output.
    for (auto const& c : std::vector<Case>{{64, 70000, 8}, {1000, 300, 16}})
    {
        SCOPED_TRACE(c.inputs);
        auto const inputs = writeInputs("in" + std::to_string(c.inputs), c.inputs, c.frames, c.bits);
        std::string const merged = directory / "merged.wav";
        // The second argument of run is run in the child before the program starts.
        auto const result = run(mergeArguments(merged, inputs), [] {
            // A soft limit below the inputs' count, as most systems start with.
            rlimit limit{};
            getrlimit(RLIMIT_NOFILE, &limit);
            // Lowers only the soft limit, to 256 or to the hard limit when that is lower, so 1000
            // inputs cannot all be open at once.
            limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 256);
            setrlimit(RLIMIT_NOFILE, &limit);
        });
        ASSERT_EQ(result.status, 0) << result.err;
        zet::WavFileReader reader(zet::File(merged.c_str()));
        // One channel per input, and each input's length.
        EXPECT_EQ(reader.GetNumChannels(), c.inputs);
        EXPECT_EQ(reader.GetLengthInSamples(), c.frames);
        // sox merges at most a few hundred files: the thousand are judged channel by channel.
        if (c.inputs <= 64)
        {
            EXPECT_TRUE(decoded({merged}) == decoded(inputs));
            continue;
        }
        // The merge decoded alone, interleaved with 1000 channels.
        auto const all = decoded({merged});
        // 1000 × 300 = 300,000 samples.
        ASSERT_EQ(all.size(), static_cast<std::size_t>(c.inputs) * c.frames);
        // Samples the first, second, middle and last channels, where an off-by-one would show.
        for (unsigned int input : {0u, 1u, 499u, 998u, 999u})
        {
            auto const expected = decoded({inputs[input]});
            std::vector<double> channel;
            // Channel k is at k, k + inputs, …; for input 499 that is 499, 1499, … up to 300
            // samples.
            for (std::size_t at = input; at < all.size(); at += c.inputs)
                channel.push_back(all[at]);
            // The channel must match that input's own decoding.
            EXPECT_TRUE(channel == expected) << input;
        }
        fs::remove(merged);
    }
}

// A recorder that lost power leaves a data size of 0: such an input is merged with every
// frame it holds, and told, as a split tells it.
TEST_F(MergeRunTest, AnUnfinishedRecordingIsMergedWholeAndTold)
{
    // Two finished inputs iso_1.wav and iso_2.wav of 1000 frames.
    auto const inputs = writeInputs("iso", 2, 1000);
    std::string const unfinished = directory / "iso_3.wav";
    // A simple ramp of 3-byte samples, unlike the noise of the other two.
    auto const samples = zet::test::LittleEndianFrames(1, 3, 1000, [](unsigned int frame, unsigned int) {
        return static_cast<std::int64_t>(frame * 4099u);
    });
    // The same samples behind a data size written as 0.
    zet::test::WriteAllBytes(unfinished, zet::test::Riff({zet::test::FormatChunk(1, 1, 48000, 24),
                                                          zet::test::DataChunk(samples, 0)}));
    // sox reads the frames that the header counts: it judges the finished recording.
    std::string const finished = directory / "finished.wav";
    // The same data with its size written, decodable by sox.
    zet::test::WriteAllBytes(finished, zet::test::Riff({zet::test::FormatChunk(1, 1, 48000, 24),
                                                        zet::test::DataChunk(samples)}));
    std::string const merged = directory / "iso.wav";
    // The unfinished input is merged last.
    auto const result = run(mergeArguments(merged, {inputs[0], inputs[1], unfinished}));
    ASSERT_EQ(result.status, 0) << result.err;
    // The message counts the frames with a thousands separator.
    EXPECT_NE(result.out.find("Unfinished recording : " + quoted(unfinished) +
                              " counts 0 frames and holds 1,000: all of them are merged\n"),
              std::string::npos)
        << result.out;
    // The merge must hold all 1000 frames of the unfinished input, matching the finished one.
    EXPECT_TRUE(decoded({merged}) == decoded({inputs[0], inputs[1], finished}));
}

/** The value of the first element called name in document; empty when there is none. */
std::string elementText(std::string const& document, std::string const& name)
{
    // Only the first opening and the first closing tag are looked up; attributes or nesting are
    // not handled.
    auto const start = document.find("<" + name + ">");
    auto const end = document.find("</" + name + ">");
    // Either tag missing gives an empty string.
    if (start == std::string::npos || end == std::string::npos)
        return {};
    // Skips "<name>", which is name.size() + 2 characters: for TAKE in "<TAKE>3</TAKE>" that keeps
    // "3".
    return document.substr(start + name.size() + 2, end - start - name.size() - 2);
}

// The bext of the first input that has one, with a line of history; an iXML that names
// each track after the input's own track name, its file name or its number, and whose
// time stamp is the bext's; no speaker positions claimed for five channels.
TEST_F(MergeRunTest, TheOutputCarriesTheTakesMetadataAndNamesItsTracks)
{
    // Lav's iXML has its own track name, with an escaped ampersand, and a 44100 Hz time stamp of
    // 0, which the merge must replace.
    std::string const lavIXml = "<?xml version=\"1.0\"?>\n<BWFXML><PROJECT>Feature</PROJECT><SCENE>1</SCENE>"
                                "<TAKE>3</TAKE><SPEED><TIMESTAMP_SAMPLE_RATE>44100</TIMESTAMP_SAMPLE_RATE>"
                                "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>"
                                "<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>0</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>"
                                "</SPEED><TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK><CHANNEL_INDEX>1"
                                "</CHANNEL_INDEX><NAME>Lav 1 &amp; 2</NAME></TRACK></TRACK_LIST></BWFXML>";
    // Five inputs: only Lav has iXML, Lav and Mix L have bext, and the last one's name leaves
    // nothing after the common prefix.
    std::vector<std::pair<std::string, std::vector<ByteBuilder>>> const files{
        {"SC1_T3_Boom.wav", {}},
        {"SC1_T3_Lav.wav", {bextChunk(takeStart), ixmlChunk(lavIXml)}},
        {"SC1_T3_Mix L.wav", {bextChunk(takeStart)}},
        {"SC1_T3_Mix R.wav", {}},
        {"SC1_T3_.wav", {}},
    };
    std::vector<std::string> inputs;
    // Each file's seed is its place in the list, 1 to 5.
    for (auto const& [name, chunks] : files)
    {
        inputs.push_back(directory / name);
        zet::test::WriteAllBytes(inputs.back(), monoWav(2000, static_cast<unsigned int>(inputs.size()), chunks));
    }
    // The output named after the take.
    std::string const merged = directory / "SC1_T3.wav";
    auto const result = run(mergeArguments(merged, inputs));
    ASSERT_EQ(result.status, 0) << result.err;
    // Five inputs merged: their noise in order.
    EXPECT_TRUE(decoded({merged}) == decoded(inputs));

    zet::WavFileReader const reader(zet::File(merged.c_str()));
    // Taken from the first input that has a bext chunk, Lav.
    EXPECT_EQ(reader.GetTimeReference(), takeStart);
    std::string const history = reader.GetBWAVMetadata().GetValue("bwav coding history").ToStdString();
    // The recorder's line is kept, followed by a multitrack line for the merge.
    EXPECT_TRUE(history.ends_with("T=recorder\r\nA=PCM,F=48000,W=24,M=multitrack,T=monofan merged 5 files\r\n"))
        << history;
    // Where ffprobe is installed, it checks that another reader finds the full 64-bit time
    // reference.
    if (fs::exists(ffprobe))
    {
        auto const probed = zet::test::RunProgram(
            ffprobe, {"-v", "error", "-show_entries", "format_tags=time_reference", "-of", "csv=p=0", merged});
        EXPECT_EQ(probed.out, std::to_string(takeStart) + "\n") << probed.err;
    }

    std::string const ixml = reader.GetIXmlText().ToStdString();
    // Track names by channel, read from the merged iXML.
    auto const names = zet::IXmlTrackList::TrackNames(zet::String(ixml));
    std::map<unsigned int, zet::String> const expected{
        {1, "Boom"}, {2, "Lav 1 & 2"}, {3, "Mix L"}, {4, "Mix R"}, {5, "5"}};
    EXPECT_TRUE(names == expected) << ixml;
    // The track count covers all five inputs, not Lav's single track.
    EXPECT_EQ(elementText(ixml, "TRACK_COUNT"), "5");
    // PROJECT and TAKE are carried over from Lav's iXML.
    EXPECT_EQ(elementText(ixml, "PROJECT"), "Feature");
    EXPECT_EQ(elementText(ixml, "TAKE"), "3");
    // The time stamp is rewritten at the take's rate with the bext's time reference.
    EXPECT_EQ(elementText(ixml, "TIMESTAMP_SAMPLE_RATE"), "48000");
    // Split into 32-bit halves: 5,875,200,000 gives HI 1 and LO 1,580,232,704.
    EXPECT_EQ(elementText(ixml, "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI"), std::to_string(takeStart >> 32));
    EXPECT_EQ(elementText(ixml, "TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO"), std::to_string(takeStart & 0xFFFFFFFFu));

    // WAVE_FORMAT_EXTENSIBLE, and a channel mask of 0 where a split's five channels get 0x37.
    auto const bytes = zet::test::ReadAllBytes(merged);
    std::string const text(bytes.begin(), bytes.end());
    // The first "fmt " in the file's bytes.
    auto const format = text.find("fmt ");
    ASSERT_NE(format, std::string::npos);
    // The fmt body starts 8 bytes after the ID, and its first 2 bytes hold the format tag, little
    // endian.
    EXPECT_EQ(bytes[format + 8] | bytes[format + 9] << 8, 0xFFFE);
    // Body offset 20, after the 16 PCM bytes, cbSize and valid bits, is the 4-byte channel mask.
    EXPECT_EQ(bytes[format + 28] | bytes[format + 29] << 8 | bytes[format + 30] << 16 | bytes[format + 31] << 24, 0);
}

// A file-size limit (as a full disk) or a stop signal ends the merge with a file that
// holds the frames written, behind a header that says so; an old output went to the trash.
TEST_F(MergeRunTest, AnEarlyEndLeavesAnHonestFile)
{
    // One way the merge can end early.
    struct Case
    {
        char const* name;
        unsigned int frames;
        // RLIMIT_FSIZE in bytes for the child.
        rlim_t limit;  // 0 for none
        bool signal;   // SIGTERM once the output exists
        // Whether a file is still there to judge; with room for the header only, none is.
        bool keepsFrames;
    };
    // 4 inputs × 2 bytes × 200,000 frames = 1.6 MB of output, so a limit of 700,000 bytes stops
    // partway and 3000 bytes allows only the header. 4,000,000 frames give the signal time to
    // land.
    for (auto const& c : std::vector<Case>{{"room for part of the output", 200000, 700000, false, true},
                                           {"room for the header only", 200000, 3000, false, false},
                                           {"a stop signal", 4000000, 0, true, true}})
    {
        SCOPED_TRACE(c.name);
        // Each case starts with only its own files.
        fs::remove_all(directory.Path());
        fs::create_directories(directory.Path());
        auto const inputs = writeInputs("take", 4, c.frames, 16);
        std::string const merged = directory / "take.wav";
        // An earlier output, which each case expects to find in the trash.
        zet::test::WriteWholeFile(merged, "an earlier take");
        bool signalled = false;
        // The first callback sets the child's limit before it runs; the second watches the output
        // and may send SIGTERM.
        auto const result = run(
            mergeArguments(merged, inputs),
            [&] {
                // The signal case sets no limit.
                if (c.limit == 0)
                    return;
                // As a shell's "ulimit -f" leaves it: the signal at its default, which kills.
                signal(SIGXFSZ, SIG_DFL);
                // The soft limit is the case's, the hard limit unlimited.
                rlimit limit{c.limit, RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &limit);
            },
            [&](pid_t child) {
                // The signal is sent once the output holds more than 100,000 bytes, so some frames
                // are written.
                if (c.signal && !signalled && fs::exists(merged) && fs::file_size(merged) > 100000)
                    signalled = kill(child, SIGTERM) == 0;
            });
        // The earlier take is moved to the trash before anything is written, even when the merge
        // fails.
        EXPECT_NE(result.out.find("Moved to trash : " + quoted(merged) + "\n"), std::string::npos) << result.out;
        // Exactly that one file is in the trash.
        EXPECT_EQ(filesInTrash(), 1u);
        // The merge never reports completion.
        EXPECT_EQ(result.out.find("File written"), std::string::npos) << result.out;
        if (c.signal)
        {
            // 128 + SIGTERM (15) = 143.
            EXPECT_EQ(result.status, 128 + SIGTERM);
            // The message is the whole of standard error.
            EXPECT_EQ(result.err, "Merge interrupted by signal " + std::to_string(SIGTERM) +
                                      ": the output file holds the frames written so far.\n");
        }
        else
        {
            // A write error exits with 1 and one message.
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
            EXPECT_NE(result.err.find("Error writing " + quoted(merged) + " file."), std::string::npos) << result.err;
        }
        // Only the header-only case has no output left to judge.
        if (!c.keepsFrames)
        {
            EXPECT_FALSE(fs::exists(merged));
            continue;
        }
        // The count of frames the file holds according to HonestFramesIn.
        long long const frames = zet::test::HonestFramesIn(merged);
        EXPECT_GT(frames, 0);
        // Fewer than a full take's frames.
        EXPECT_LT(frames, c.frames);
        auto const written = decoded({merged});
        // Four channels per frame.
        ASSERT_EQ(written.size(), static_cast<std::size_t>(frames) * 4);
        // The file matches the first frames of the inputs, as sox trims them.
        EXPECT_TRUE(written == decoded(inputs, frames));
    }
}
} // namespace
