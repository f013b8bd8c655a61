#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/AudioFilesManager.h"
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <linux/magic.h>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <sys/statfs.h>
#include <utility>
#include <vector>

// One output of a split fails while it is written, as on a full disk (a preloaded library
// fails the writes to that one file), or the split ends early in another way: whichever
// output fails, wherever and on either road, the run stops with one message and leaves
// every output of the input holding the same frames behind an honest header, or none of
// them.
namespace
{
std::string const monofan = MONOFAN_EXECUTABLE;
std::string const failingWrites = ZET_FAILING_WRITES_LIBRARY;
std::string const sox = "/usr/bin/sox";
std::string const flac = "/usr/bin/flac";
constexpr unsigned int numOutputs = 4;

struct OutputFormat
{
    char const* name;
    char const* extension;
    std::vector<std::string> encoding; // sox's options for the input
    unsigned int bytesPerSample;       // in the outputs; 0 where they are compressed
    bool throughLibsndfile;
    bool refreshesHeader; // FLAC's stream information is written only when the file ends
};

std::vector<OutputFormat> const outputFormats{
    {"WAV", ".wav", {"-b", "16"}, 2, false, true},
    // Split through float samples, not by moving bytes.
    {"WAV from 32-bit integers", ".wav", {"-b", "32", "-e", "signed-integer"}, 4, false, true},
    {"AIFF", ".aiff", {"-b", "16"}, 2, false, true},
    {"FLAC", ".flac", {"-b", "16"}, 0, true, false},
    {"Wave64", ".w64", {"-b", "16"}, 2, true, true},
    {"CAF", ".caf", {"-b", "16"}, 2, true, true},
    // Split by moving bytes through the encoder.
    {"Wave64 of 64-bit floats", ".w64", {"-b", "64", "-e", "floating-point"}, 8, true, true},
    {"CAF of A-law codes", ".caf", {"-e", "a-law"}, 1, true, true},
};

void PrintTo(OutputFormat const& format, std::ostream* out)
{
    *out << format.name;
}

/** Where the failing output's writes fail, as a share of its size when nothing fails. */
struct FailurePoint
{
    char const* name;
    unsigned int output; // 1-based
    double share;
    bool inHeaderRefresh; // only the first header refresh past that point fails
    bool keepsFrames;     // false: the first block fails, and the outputs are removed
    bool skipSilent;      // the third output starts late, with the silence before its sound
};

std::vector<FailurePoint> const failurePoints{
    {"first output, first block", 1, 0.03, false, false, false},
    {"second output, middle", 2, 0.5, false, true, false},
    {"last output, near the end", numOutputs, 0.9, false, true, false},
    {"third output, header refresh", 3, 0.4, true, true, false},
    {"third output, starting late", 3, 0.25, false, true, true},
};

/** Has the program about to run in this child load the fault library, with its settings. */
void preloadFaults(std::vector<std::pair<std::string, std::string>> const& settings)
{
    setenv("LD_PRELOAD", failingWrites.c_str(), 1);
    // The preloaded library comes before the sanitizers' runtime.
    char const* const options = std::getenv("ASAN_OPTIONS");
    std::string const asanOptions = std::string(options != nullptr ? options : "") + ":verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
    for (auto const& [name, value] : settings)
        setenv(name.c_str(), value.c_str(), 1);
}

/** sox's decoding of a mono file as doubles; empty when sox reports anything. */
std::vector<double> decoded(std::string const& path)
{
    // Only failures are reported: warnings about header details do not concern the frames.
    auto const result = zet::test::RunProgram(sox, {"-V1", path, "-t", "f64", "-"});
    std::vector<double> samples(result.status == 0 && result.err.empty() ? result.out.size() / sizeof(double) : 0);
    std::memcpy(samples.data(), result.out.data(), samples.size() * sizeof(double));
    return samples;
}

/** The frames that the file's header says it holds, as our reader takes them. */
long long framesInHeader(std::string const& path)
{
    auto const reader = zet::AudioFilesManager::CreateReaderIfReallyHandled(zet::File(path.c_str()));
    return reader == nullptr ? -1 : reader->GetLengthInSamples();
}

class FailingOutputTest : public testing::TestWithParam<OutputFormat>
{
protected:
    void SetUp() override
    {
        if (GetParam().throughLibsndfile && !zet::SoundFileDecoder::IsAvailable())
            GTEST_SKIP() << "built without libsndfile";
    }

    std::string outputPath(std::string const& name, unsigned int output) const
    {
        return directory / (name + "_" + std::to_string(output) + GetParam().extension);
    }

    /** Four channels of 24 seconds, each its own tone; the third is silent for its first
        half, undithered. Long enough that a quarter of it lies past the first block in
        which the outputs of 8-bit samples gather. */
    std::string makeInput() const
    {
        std::string const path = directory / (std::string("clean") + GetParam().extension);
        std::string const others = directory / "others.wav";
        std::string const late = directory / "late.wav";
        std::vector<std::string> merge{"-D", "-M", others, late};
        merge.insert(merge.end(), GetParam().encoding.begin(), GetParam().encoding.end());
        merge.insert(merge.end(), {path, "remix", "1", "2", "4", "3", "vol", "0.5"});
        for (auto const& arguments : std::vector<std::vector<std::string>>{
                 {"-n", "-r", "48000", "-c", "3", others, "synth", "24", "sine", "440", "sine", "550", "sine", "770"},
                 {"-n", "-r", "48000", "-c", "1", late, "synth", "12", "sine", "660", "pad", "12@0"},
                 merge,
             })
        {
            auto const made = zet::test::RunProgram(sox, arguments);
            EXPECT_EQ(made.status, 0) << made.err;
        }
        return path;
    }

    zet::test::TemporaryDirectory directory;
};

TEST_P(FailingOutputTest, EveryOutputEndsWithTheSameFrames)
{
    // What the outputs hold when nothing fails, which every failed run's outputs begin with.
    std::string const clean = makeInput();
    ASSERT_EQ(zet::test::RunProgram(monofan, {"-i", clean}).status, 0);
    std::vector<std::vector<double>> whole;
    std::vector<std::uintmax_t> wholeSizes;
    for (unsigned int output = 1; output <= numOutputs; ++output)
    {
        whole.push_back(decoded(outputPath("clean", output)));
        wholeSizes.push_back(std::filesystem::file_size(outputPath("clean", output)));
        ASSERT_FALSE(whole.back().empty());
    }

    for (auto const& point : failurePoints)
    {
        SCOPED_TRACE(point.name);
        if (point.inHeaderRefresh && !GetParam().refreshesHeader)
            continue;
        std::string const name = zet::test::NameFromText(point.name);
        std::string const input = directory / (name + GetParam().extension);
        std::filesystem::copy_file(clean, input);
        std::string const failing = outputPath(name, point.output);
        auto const failAt =
            static_cast<std::uintmax_t>(point.share * static_cast<double>(wholeSizes[point.output - 1]));
        std::vector<std::string> arguments{"-i", input};
        if (point.skipSilent)
            arguments.push_back("--skip-silent");
        std::vector<std::pair<std::string, std::string>> faults{{"ZET_FAIL_WRITES_FILE", failing},
                                                                {"ZET_FAIL_WRITES_AT", std::to_string(failAt)}};
        if (point.inHeaderRefresh)
            faults.emplace_back("ZET_FAIL_WRITES_HEADER", "1");
        auto const result = zet::test::RunProgram(monofan, arguments, [&] { preloadFaults(faults); });
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
        EXPECT_NE(result.err.find("Error writing \"" + failing + "\" file."), std::string::npos) << result.err;

        std::vector<std::string> left;
        for (unsigned int output = 1; output <= numOutputs; ++output)
            if (std::filesystem::exists(outputPath(name, output)))
                left.push_back(outputPath(name, output));
        ASSERT_EQ(left.size(), point.keepsFrames ? numOutputs : 0);
        if (left.empty())
            continue;
        long long const frames = framesInHeader(left[0]);
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, static_cast<long long>(whole[0].size()));
        for (unsigned int output = 1; output <= numOutputs; ++output)
        {
            std::string const path = outputPath(name, output);
            SCOPED_TRACE(path);
            EXPECT_EQ(framesInHeader(path), frames);
            std::vector<double> const samples = decoded(path);
            ASSERT_EQ(static_cast<long long>(samples.size()), frames);
            std::vector<double> const& all = whole[output - 1];
            EXPECT_TRUE(std::equal(samples.begin(), samples.end(), all.begin()));
            if (GetParam().bytesPerSample == 0)
            {
                auto const test = zet::test::RunProgram(flac, {"-t", "-s", path});
                EXPECT_EQ(test.status, 0) << test.err;
            }
            else // nothing past the frames that the header describes
                EXPECT_EQ(std::filesystem::file_size(path),
                          wholeSizes[output - 1] - (all.size() - static_cast<std::uintmax_t>(frames)) *
                                                       GetParam().bytesPerSample);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Outputs, FailingOutputTest, testing::ValuesIn(outputFormats),
                         [](testing::TestParamInfo<OutputFormat> const& info) {
                             return zet::test::NameFromText(info.param.name);
                         });

/** What the one message of a split that ended early names. */
enum class Told
{
    failedWrite, // "Error writing" the failing output
    failedRead,  // "Error reading" the input
    thrown,      // what the writes threw: out of memory
};

/** One way, made to happen by the fault library, in which the split of a take of four
    channels at 48 kHz ends early, and the frames that every output is left with. */
struct EarlyEnd
{
    char const* name;
    char const* extension; // of the take and its outputs
    int bits;              // 32-bit integers take the float road, in blocks of 65,536 frames
    unsigned int frames;
    unsigned int failingOutput;      // 1-based; 0 for none
    unsigned long long failWritesAt; // a byte offset of the failing output
    bool inHeader;                   // only its next header write fails
    unsigned int failReadsAtFrame;   // the first frame of the take whose read fails; 0 for none
    bool throwsInReadersShare;       // the reading thread's share of the writes throws
    Told told;
    long long framesLeft; // in every output; 0: every output is removed
};

// Headers of mono outputs: 24-bit WAV, 32-bit float WAV with its "fact" chunk, 24-bit AIFF.
constexpr unsigned long long wavHeader = 104;
constexpr unsigned long long floatWavHeader = 116;
constexpr unsigned long long aiffHeader = 54;
constexpr unsigned long long block = 65536;
// Writes of 24-bit mono at 48 kHz end where units of 128 KiB of the file end, the largest
// power of two within a second; every block of a split ends just past one, and holds back
// the bytes of its last frame that pass it. 104 + 3 x 43,656 ends the first unit exactly; the
// second ends one byte into frame 87,347.
constexpr unsigned long long writeUnit = 131072;

/** The header of the case's outputs, where the offsets above are given by it. */
std::optional<unsigned long long> outputHeader(EarlyEnd const& c)
{
    std::string const extension = c.extension;
    if (extension == ".aiff")
        return aiffHeader;
    if (extension == ".wav")
        return c.bits == 32 ? floatWavHeader : wavHeader;
    return std::nullopt;
}

class EarlyEndTest : public testing::Test
{
protected:
    /** The take of four distinct tones; its outputs when nothing fails are decoded into
        whole, and their size checked against their header. */
    std::string makeTake(EarlyEnd const& c)
    {
        std::string const name = "take" + std::to_string(c.bits) + "-" + std::to_string(c.frames);
        std::string const path = directory / (name + c.extension);
        if (std::filesystem::exists(path))
            return path;
        std::vector<std::string> arguments{"-D", "-n", "-r", "48000", "-c", "4", "-b", std::to_string(c.bits)};
        if (c.bits == 32)
            arguments.insert(arguments.end(), {"-e", "signed-integer"});
        arguments.insert(arguments.end(), {path, "synth", std::to_string(c.frames) + "s", "sine", "440", "sine",
                                           "550", "sine", "660", "sine", "770", "vol", "0.5"});
        auto const made = zet::test::RunProgram(sox, arguments);
        EXPECT_EQ(made.status, 0) << made.err;
        auto const split = zet::test::RunProgram(monofan, {"-i", path});
        EXPECT_EQ(split.status, 0) << split.err;
        unsigned long long const dataBytes = c.frames * static_cast<unsigned int>(c.bits / 8);
        for (unsigned int output = 1; output <= 4; ++output)
        {
            std::string const written = directory / (name + "_" + std::to_string(output) + c.extension);
            whole[path].push_back(decoded(written));
            EXPECT_EQ(whole[path].back().size(), c.frames) << written;
            if (auto const header = outputHeader(c))
            {
                EXPECT_EQ(std::filesystem::file_size(written), *header + dataBytes + (dataBytes & 1)) << written;
            }
        }
        return path;
    }

    void expectEnd(EarlyEnd const& c)
    {
        SCOPED_TRACE(c.name);
        if (std::string(c.extension) != ".wav" && std::string(c.extension) != ".aiff" &&
            !zet::SoundFileDecoder::IsAvailable())
            return;
        std::string const take = makeTake(c);
        std::string const name = zet::test::NameFromText(c.name);
        std::string const input = directory / (name + c.extension);
        std::filesystem::copy_file(take, input);
        auto const outputPath = [&](unsigned int output) {
            return directory / (name + "_" + std::to_string(output) + c.extension);
        };

        std::vector<std::pair<std::string, std::string>> faults;
        if (c.failingOutput != 0)
        {
            faults.emplace_back("ZET_FAIL_WRITES_FILE", outputPath(c.failingOutput));
            faults.emplace_back("ZET_FAIL_WRITES_AT", std::to_string(c.failWritesAt));
            if (c.inHeader)
                faults.emplace_back("ZET_FAIL_WRITES_HEADER", "1");
        }
        if (c.failReadsAtFrame != 0)
        {
            // The frames end the take: sox writes no chunk after them.
            unsigned long long const frameBytes = 4ULL * static_cast<unsigned int>(c.bits / 8);
            unsigned long long const dataStart = std::filesystem::file_size(input) - c.frames * frameBytes;
            faults.emplace_back("ZET_FAIL_READS_FILE", input);
            faults.emplace_back("ZET_FAIL_READS_AT", std::to_string(dataStart + c.failReadsAtFrame * frameBytes));
        }
        if (c.throwsInReadersShare)
            faults.emplace_back("ZET_THROW_SETTING_ASIDE_PAST", "0");
        auto const result = zet::test::RunProgram(monofan, {"-i", input}, [&] { preloadFaults(faults); });

        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
        std::string const message = c.told == Told::failedWrite  ? "Error writing \"" + outputPath(c.failingOutput)
                                    : c.told == Told::failedRead ? "Error reading \"" + input
                                                                 : std::string("std::bad_alloc");
        EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
        EXPECT_EQ(result.out.find("File written"), std::string::npos) << result.out;
        for (unsigned int output = 1; output <= 4; ++output)
        {
            std::string const path = outputPath(output);
            SCOPED_TRACE(path);
            if (c.framesLeft == 0)
            {
                EXPECT_FALSE(std::filesystem::exists(path));
                continue;
            }
            std::vector<double> const samples = decoded(path);
            ASSERT_EQ(static_cast<long long>(samples.size()), c.framesLeft);
            std::vector<double> const& all = whole[take][output - 1];
            EXPECT_TRUE(std::equal(samples.begin(), samples.end(), all.begin()));
        }
    }

    /** Whether files in the test folder lie in memory, where writes take no units and no disk
        space is set aside. */
    bool inMemory() const
    {
        struct statfs system
        {
        };
        return statfs(directory.Path().c_str(), &system) == 0 &&
               (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC);
    }

    zet::test::TemporaryDirectory directory;
    std::map<std::string, std::vector<std::vector<double>>> whole;
};

// Finishing one output fails, a read fails, or a block fails: every output ends with the
// frames that all of them hold, the frames before the failing block.
TEST_F(EarlyEndTest, EveryOutputEndsWithTheFramesThatAllOfThemHold)
{
    constexpr unsigned long long earlyInBlock2 = floatWavHeader + 4 * (2 * block + 1000);
    constexpr unsigned long long lateInBlock2 = floatWavHeader + 4 * (2 * block + 50000);
    std::vector<EarlyEnd> const cases{
        // 1,001 frames of 3 bytes take a pad byte after them.
        {"second output's pad byte", ".wav", 24, 1001, 2, wavHeader + 3003, false, 0, false, Told::failedWrite, 1000},
        {"last output's pad byte", ".wav", 24, 1001, 4, wavHeader + 3003, false, 0, false, Told::failedWrite, 1000},
        {"AIFF output's pad byte", ".aiff", 24, 1001, 3, aiffHeader + 3003, false, 0, false, Told::failedWrite, 1000},
        // Its header on disk still counts no frame, and nothing of the others is kept.
        {"second output's last header", ".wav", 24, 1001, 2, 200, true, 0, false, Told::failedWrite, 0},
        {"first output's last header", ".wav", 24, 1001, 1, 200, true, 0, false, Told::failedWrite, 0},
        {"Wave64 output's last header", ".w64", 24, 1001, 2, 200, true, 0, false, Told::failedWrite, 0},
        {"block written by the float road", ".wav", 32, 300000, 2, earlyInBlock2, false, 0, false,
         Told::failedWrite, 2 * block},
        // The others took the block, the failing one a second of it.
        {"last output late in a block", ".wav", 32, 300000, 4, lateInBlock2, false, 0, false, Told::failedWrite,
         2 * block},
        // The read of the fourth block fails while the third is written, and that fails too.
        {"read while a failing block is written", ".wav", 32, 300000, 4, lateInBlock2, false, 3 * block + 1000,
         false, Told::failedRead, 2 * block},
        {"read while a block is written", ".wav", 32, 300000, 0, 0, false, 3 * block + 1000, false,
         Told::failedRead, 3 * block},
        {"first read", ".wav", 32, 300000, 0, 0, false, 1000, false, Told::failedRead, 0},
    };
    for (auto const& c : cases)
        expectEnd(c);
}

// Where writes end at the ends of units of the file, and where the writes set disk space
// aside ahead of them: both only for files on a disk.
TEST_F(EarlyEndTest, EveryOutputEndsWithTheFramesThatAllOfThemHoldOnADisk)
{
    if (inMemory())
        GTEST_SKIP() << "the test folder lies in memory";
    std::vector<EarlyEnd> const cases{
        {"unit end between frames", ".wav", 24, 150000, 2, writeUnit, false, 0, false, Told::failedWrite, 43656},
        // Frame 87,347's last byte waits for the third block, whose writes fail at once with
        // the first output's: the outputs that have not taken the block still hold it back.
        {"unit end within a frame", ".wav", 24, 150000, 1, 2 * writeUnit, false, 0, false, Told::failedWrite, 87346},
        {"room for the byte held back", ".wav", 24, 150000, 1, 2 * writeUnit + 2, false, 0, false,
         Told::failedWrite, 87347},
        // Cut back to 87,347 frames, that output has no room for the pad byte of its odd
        // data: it keeps one frame less, and so do the others.
        {"room for the byte held back, not for a pad byte", ".wav", 24, 150000, 3, 2 * writeUnit + 1, false, 0,
         false, Told::failedWrite, 87346},
        // The first block: the writing thread takes the first output, the reading thread
        // the others once it has read the second.
        {"reading thread's share", ".wav", 32, 300000, 0, 0, false, 0, true, Told::thrown, 0},
    };
    for (auto const& c : cases)
        expectEnd(c);
}
} // namespace
