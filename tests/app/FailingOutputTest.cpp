#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/AudioFilesManager.h"
#include "zet/audiofiles/SoundFileDecoder.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// One output of a split fails while it is written, as on a full disk (a preloaded library
// fails the writes to that one file): whichever output fails, wherever and on either road,
// the run stops with one message and leaves every output of the input holding the same
// frames behind an honest header, or none of them.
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
        auto const result = zet::test::RunProgram(monofan, arguments, [&] {
            setenv("LD_PRELOAD", failingWrites.c_str(), 1);
            // The preloaded library comes before the sanitizers' runtime.
            char const* const options = std::getenv("ASAN_OPTIONS");
            std::string const asanOptions =
                std::string(options != nullptr ? options : "") + ":verify_asan_link_order=0";
            setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
            setenv("ZET_FAIL_WRITES_FILE", failing.c_str(), 1);
            setenv("ZET_FAIL_WRITES_AT", std::to_string(failAt).c_str(), 1);
            if (point.inHeaderRefresh)
                setenv("ZET_FAIL_WRITES_HEADER", "1", 1);
        });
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
} // namespace
