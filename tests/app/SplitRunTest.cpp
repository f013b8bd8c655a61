#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>

using zet::test::ProgramResult;
namespace fs = std::filesystem;

// Runs that meet their own outputs, names as the shell passes them, output names that
// cannot take a file, and file-size limits, in every format that monofan writes; the
// outputs are judged by sox's decoding of the input.
namespace
{
std::string const monofan = MONOFAN_EXECUTABLE;
std::string const sox = "/usr/bin/sox";
std::string const ffmpeg = "/usr/bin/ffmpeg";

struct Format
{
    char const* name;
    char const* extension;
    std::vector<std::string> encoding; // sox's output options for an input of this format
    char const* soxType;               // the type sox must be told, where the extension does not say it
    bool throughLibsndfile;
};

// BW64 inputs are made by ffmpeg, which writes RF64 where sox cannot.
std::vector<Format> const formats{
    {"WAV", ".wav", {"-b", "16"}, "", false},
    {"AIFF", ".aiff", {"-b", "16"}, "", false},
    {"AIFF-C", ".aifc", {"-e", "floating-point", "-b", "32"}, "", false},
    {"BW64", ".bw64", {"-b", "24"}, "wav", false},
    {"FLAC", ".flac", {"-b", "16"}, "", true},
    {"Wave64", ".w64", {"-b", "16"}, "", true},
    {"CAF", ".caf", {"-b", "16"}, "", true},
};

Format const& formatOf(std::string const& path)
{
    return *std::find_if(formats.begin(), formats.end(), [&](Format const& format) {
        return path.ends_with(format.extension);
    });
}

std::string quoted(std::string const& path)
{
    return "\"" + path + "\"";
}

/** sox's decoding of files, as doubles with channels interleaved (every integer and float
    sample exactly): the channels of one file, or of several merged in order; empty when
    sox cannot read all of it. */
std::vector<double> decoded(std::vector<std::string> const& paths)
{
    std::vector<std::string> arguments;
    if (paths.size() > 1)
        arguments.push_back("-M");
    for (auto const& path : paths)
    {
        if (*formatOf(path).soxType != '\0')
            arguments.insert(arguments.end(), {"-t", formatOf(path).soxType});
        arguments.push_back(path);
    }
    arguments.insert(arguments.end(), {"-t", "f64", "-"});
    auto const result = zet::test::RunProgram(sox, arguments);
    // sox reports a damaged stream on its error output and carries on.
    std::vector<double> samples(result.status == 0 && result.err.empty() ? result.out.size() / sizeof(double) : 0);
    std::memcpy(samples.data(), result.out.data(), samples.size() * sizeof(double));
    return samples;
}

std::vector<double> channelOf(std::vector<double> const& interleaved, unsigned int channels, unsigned int channel)
{
    std::vector<double> samples;
    for (std::size_t at = channel; at < interleaved.size(); at += channels)
        samples.push_back(interleaved[at]);
    return samples;
}

class SplitRunTest : public testing::Test
{
protected:
    /** Runs monofan in the test folder, with the trash of a temporary data home. */
    ProgramResult run(std::vector<std::string> const& arguments, std::function<void()> const& beforeExec = {})
    {
        return zet::test::RunProgram(monofan, arguments, [&] {
            setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
            if (chdir(directory.Path().c_str()) != 0)
                _exit(125);
            if (beforeExec)
                beforeExec();
        });
    }

    /** Makes name in the test folder: channels of different noise, the same for the same
        arguments. */
    std::string make(std::string const& name, Format const& format, unsigned int channels, double seconds)
    {
        std::string const path = directory / name;
        bool const byFfmpeg = *format.soxType != '\0';
        std::string const made = byFfmpeg ? path + ".wav" : path;
        std::vector<std::string> arguments{"-R", "-n", "-r", "48000", "-c", std::to_string(channels)};
        arguments.insert(arguments.end(), format.encoding.begin(), format.encoding.end());
        arguments.insert(arguments.end(), {made, "synth", std::to_string(seconds)});
        arguments.insert(arguments.end(), channels, "whitenoise");
        auto result = zet::test::RunProgram(sox, arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        if (byFfmpeg)
        {
            result = zet::test::RunProgram(ffmpeg, {"-nostdin", "-v", "error", "-i", made, "-f", "wav", "-rf64",
                                                    "always", "-c:a", "pcm_s24le", path});
            EXPECT_EQ(result.status, 0) << result.err;
            fs::remove(made);
        }
        return path;
    }

    /** Expects output k (one-based) of input to hold exactly channel k of the input as it
        is now, and nothing else. */
    void expectOutputsHoldTheChannels(std::string const& input, std::vector<std::string> const& outputs)
    {
        auto const reference = decoded({input});
        ASSERT_FALSE(reference.empty()) << input;
        EXPECT_TRUE(decoded(outputs) == reference);
    }

    static std::string outputName(std::string const& input, unsigned int channel)
    {
        auto const dot = input.rfind('.');
        return input.substr(0, dot) + "_" + std::to_string(channel) + input.substr(dot);
    }

    std::vector<std::string> outputsOf(std::string const& input, unsigned int channels) const
    {
        std::vector<std::string> outputs;
        for (unsigned int channel = 1; channel <= channels; ++channel)
            outputs.push_back(outputName(input, channel));
        return outputs;
    }

    /** Every file of the test folder with its bytes; the trash's data home left out. */
    std::map<std::string, std::vector<unsigned char>> folderContents() const
    {
        std::map<std::string, std::vector<unsigned char>> contents;
        for (auto const& entry : fs::directory_iterator(directory.Path()))
        {
            if (entry.path() == dataHome)
                continue;
            std::string const name = entry.path().filename();
            contents[name] = fs::is_regular_file(entry.symlink_status()) ? zet::test::ReadAllBytes(entry.path())
                                                                        : std::vector<unsigned char>();
        }
        return contents;
    }

    /** Expects path to take no more of the disk than its bytes need: the space set aside
        ahead of the writes (2 MiB at a time) is given back when the output is finished. */
    static void expectNoSpaceSetAsidePastTheEnd(std::string const& path)
    {
        struct stat status
        {
        };
        ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
        constexpr unsigned long long allocationUnit = 64 << 10; // the largest that file systems here use
        auto const used = static_cast<unsigned long long>(status.st_blocks) * 512;
        auto const needed = (static_cast<unsigned long long>(status.st_size) + allocationUnit - 1) / allocationUnit *
                            allocationUnit;
        EXPECT_LE(used, needed) << path << " holds " << status.st_size << " bytes";
    }

    std::size_t filesInTrash() const
    {
        std::string const files = dataHome + "/Trash/files";
        return fs::is_directory(files) ? static_cast<std::size_t>(std::distance(fs::directory_iterator(files), {})) : 0;
    }

    void clearFolder()
    {
        for (auto const& entry : fs::directory_iterator(directory.Path()))
            fs::remove_all(entry.path());
    }

    static bool skipped(Format const& format)
    {
        return format.throughLibsndfile && !zet::SoundFileDecoder::IsAvailable();
    }

    void SetUp() override
    {
        for (auto const& tool : {sox, ffmpeg})
            if (!fs::exists(tool))
                GTEST_SKIP() << tool << " makes the inputs and judges the outputs";
    }

    zet::test::TemporaryDirectory directory;
    std::string const dataHome = directory / "data-home";
};

TEST_F(SplitRunTest, ASecondRunOverItsOwnOutputsSplitsTheTakeAgain)
{
    for (auto const& format : formats)
    {
        if (skipped(format))
            continue;
        std::string const take = "take" + std::string(format.extension);
        std::string const input = make(take, format, 2, 0.2);
        auto const takeBytes = zet::test::ReadAllBytes(input);
        auto const outputs = outputsOf(input, 2);
        for (bool const outputsFirst : {false, true})
        {
            SCOPED_TRACE(std::string(format.name) + (outputsFirst ? ", outputs named first" : ", take named first"));
            zet::test::WriteAllBytes(input, takeBytes);
            ASSERT_EQ(run({"-i", take}).status, 0);

            // As "monofan -i *" names them.
            std::vector<std::string> arguments{"-i", take, outputName(take, 1), outputName(take, 2)};
            if (outputsFirst)
                std::rotate(arguments.begin() + 1, arguments.begin() + 2, arguments.end());
            auto const result = run(arguments);
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.err, "");
            for (auto const& output : outputs)
                EXPECT_NE(result.out.find("Not split : " + quoted(output) + " (an earlier output of " + quoted(input) +
                                          ", replaced by its new one)\n"),
                          std::string::npos)
                    << result.out;
            EXPECT_EQ(folderContents().size(), 3u) << "no output of an output";
            expectOutputsHoldTheChannels(input, outputs);
            EXPECT_EQ(filesInTrash(), 2u);
            clearFolder();
        }
    }
}

TEST_F(SplitRunTest, AnInputHoldingAnOutputNameIsSplitAndNeverReplaced)
{
    struct Case
    {
        char const* name;
        unsigned int channels; // of the input named like the take's first output
        double seconds;
    };
    for (auto const& format : formats)
    {
        if (skipped(format))
            continue;
        for (auto const& c : std::vector<Case>{{"a separate three-channel take", 3, 0.2},
                                               {"a mono file of another length", 1, 0.1}})
        {
            SCOPED_TRACE(std::string(format.name) + ": " + c.name);
            std::string const take = make("take" + std::string(format.extension), format, 2, 0.2);
            std::string const other = make(outputName("take" + std::string(format.extension), 1), format, c.channels,
                                           c.seconds);
            auto const otherBytes = zet::test::ReadAllBytes(other);

            auto const result = run({"-i", take, other});
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
            EXPECT_NE(result.err.find("Cant write " + quoted(other) + " file: it is the input " + quoted(other) +
                                      " of this run, not an earlier output of " + quoted(take) + ".\n"),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(zet::test::ReadAllBytes(other), otherBytes);
            EXPECT_FALSE(fs::exists(outputName(take, 2))) << "the take's outputs are not begun";
            expectOutputsHoldTheChannels(other, outputsOf(other, c.channels));
            EXPECT_EQ(filesInTrash(), 0u);
            clearFolder();
        }
    }
}

TEST_F(SplitRunTest, NamesFromTheCommandLineAreTakenAsTheyAre)
{
    Format const& wav = formats[0];
    struct Case
    {
        char const* name;
        std::string argument; // relative to the working directory, which is the test folder
    };
    for (auto const& c : std::vector<Case>{
             {"a leading blank", " take.wav"},
             {"a blank escaped by hand", "my\\ take.wav"},
             {"a tilde that names no user", "~take.wav"},
             {"a tilde that names a user", "~root/take.wav"},
             {"a folder called tilde", "~/take.wav"},
             {"an absolute name with a leading blank", directory / " take.wav"},
         })
    {
        SCOPED_TRACE(c.name);
        // Where a rewritten name would lead: a take that must not be split.
        make("take.wav", wav, 3, 0.1);
        make("my take.wav", wav, 3, 0.1);
        fs::create_directory(directory / "~");
        fs::create_directory(directory / "~root");
        std::string const input = c.argument[0] == '/' ? c.argument : directory / c.argument;
        // sox takes a backslash in a name for an escape: it reads and writes plain names,
        // linked to the names under test.
        std::string const source = make("source.wav", wav, 2, 0.1);
        fs::create_hard_link(source, input);

        auto const result = run({"-i", c.argument});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("Splitting : " + quoted(input) + " (2 channels)\n"), std::string::npos)
            << result.out;
        std::vector<std::string> outputs;
        for (auto const& output : outputsOf(input, 2))
        {
            outputs.push_back(outputName(source, static_cast<unsigned int>(outputs.size() + 1)));
            if (fs::exists(output))
                fs::create_hard_link(output, outputs.back());
        }
        expectOutputsHoldTheChannels(source, outputs);
        EXPECT_FALSE(fs::exists(directory / "take_1.wav"));
        EXPECT_FALSE(fs::exists(directory / "my take_1.wav"));
        clearFolder();
    }

    // An output folder whose name begins with a blank.
    std::string const input = make("take.wav", wav, 2, 0.1);
    fs::create_directory(directory / " out");
    fs::create_directory(directory / "out");
    auto const result = run({"-i", "take.wav", "-o", " out"});
    EXPECT_EQ(result.status, 0) << result.err;
    expectOutputsHoldTheChannels(input, {directory / " out/take_1.wav", directory / " out/take_2.wav"});
    EXPECT_TRUE(fs::is_empty(directory / "out"));
}

TEST_F(SplitRunTest, EveryOutputNameIsCheckedBeforeAnyIsTouched)
{
    struct Case
    {
        char const* name;
        std::function<void(std::string const& secondOutput)> hold; // holds the second output's name
        std::string message;                                       // what follows its quoted path
        bool firstOutputExists;                                    // and goes to the trash first
    };
    std::vector<Case> const cases{
        {"a folder", [](std::string const& path) { fs::create_directory(path); }, " is a folder", true},
        {"a dangling link", [](std::string const& path) { fs::create_symlink("nowhere.wav", path); },
         " is a symbolic link that leads to no file", true},
        {"a link to itself", [](std::string const& path) { fs::create_symlink(fs::path(path).filename(), path); },
         " is a symbolic link that leads to no file", true},
        // The first output would be created before the second failed.
        {"a file that the trash cannot take",
         [this](std::string const& path) {
             zet::test::WriteWholeFile(path, "older");
             fs::create_directories(dataHome);
             zet::test::WriteWholeFile(dataHome + "/Trash", "not a folder");
         },
         "", false},
    };
    for (auto const& format : formats)
    {
        if (skipped(format))
            continue;
        for (auto const& c : cases)
        {
            SCOPED_TRACE(std::string(format.name) + ": the second output's name is held by " + c.name);
            std::string const take = make("take" + std::string(format.extension), format, 2, 0.1);
            if (c.firstOutputExists)
                zet::test::WriteWholeFile(outputName(take, 1), "old");
            c.hold(outputName(take, 2));
            auto const before = folderContents();

            auto const result = run({"-i", take});
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
            // The trash's refusal names the file, what stopped it and that the file stays.
            std::string const message =
                c.message.empty() ? "Cant move " + quoted(outputName(take, 2)) + " to the trash (" +
                                        quoted(dataHome + "/Trash/files") + ": Not a directory): it is left where it is."
                                  : quoted(outputName(take, 2)) + c.message;
            EXPECT_NE(result.err.find(message + "\n"), std::string::npos) << result.err;
            EXPECT_EQ(result.out.find("Moved to trash"), std::string::npos) << result.out;
            EXPECT_TRUE(folderContents() == before) << "a file was moved or created";
            EXPECT_EQ(filesInTrash(), 0u);
            clearFolder();
        }
    }
}

TEST_F(SplitRunTest, FinishedOutputsTakeNoMoreDiskThanTheirBytes)
{
    for (auto const& format : formats)
    {
        if (skipped(format))
            continue;
        SCOPED_TRACE(format.name);
        // Outputs of 1.2 MB and 2.3 MB (AIFF-C floats): both below and past one step set aside.
        std::string const take = make("take" + std::string(format.extension), format, 2, 12.0);
        auto const result = run({"-i", take});
        ASSERT_EQ(result.status, 0) << result.err;
        for (auto const& output : outputsOf(take, 2))
            expectNoSpaceSetAsidePastTheEnd(output);
        clearFolder();
    }
}

TEST_F(SplitRunTest, AFileSizeLimitEndsLikeAFailedWrite)
{
    struct Case
    {
        char const* name;
        rlim_t limit;
        bool framesKept; // by every output; otherwise those that got no frame go
    };
    // Each output of the 12-second take needs from 900 kB (FLAC) to 2.3 MB (float AIFF-C);
    // the limit leaves room for the first block in which the outputs gather (5 seconds of
    // 16 bits at most), not for the whole.
    for (auto const& c : std::vector<Case>{{"room for a part of every output", 700000, true},
                                           {"room for headers only", 20000, false}})
    {
        for (auto const& format : formats)
        {
            if (skipped(format))
                continue;
            SCOPED_TRACE(std::string(format.name) + ": " + c.name);
            std::string const take = make("take" + std::string(format.extension), format, 2, 12.0);
            auto const outputs = outputsOf(take, 2);
            zet::test::WriteWholeFile(outputs[0], "old");

            auto const result = run({"-i", take}, [&] {
                // As a shell's "ulimit -f" leaves it: the signal at its default, which kills.
                signal(SIGXFSZ, SIG_DFL);
                rlimit limit{c.limit, RLIM_INFINITY};
                setrlimit(RLIMIT_FSIZE, &limit);
            });
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(zet::test::MessageCount(result.err), 1u) << result.err;
            EXPECT_NE(result.err.find("Error writing " + quoted(outputs[0]) + " file.\n"), std::string::npos)
                << result.err;
            // The file that the first output replaced is in the trash, and said so.
            EXPECT_NE(result.out.find("Moved to trash : " + quoted(outputs[0]) + "\n"), std::string::npos);
            EXPECT_EQ(filesInTrash(), 1u);
            // Each output that is left holds a part of its channel, all of it decoded.
            auto const reference = decoded({take});
            for (unsigned int channel = 0; channel < 2; ++channel)
            {
                SCOPED_TRACE(outputs[channel]);
                if (!fs::exists(outputs[channel]))
                {
                    EXPECT_FALSE(c.framesKept);
                    continue;
                }
                auto const written = decoded({outputs[channel]});
                auto const expected = channelOf(reference, 2, channel);
                EXPECT_GT(written.size(), 0u) << "an output without a frame is left";
                EXPECT_LT(written.size(), expected.size());
                EXPECT_TRUE(std::equal(written.begin(), written.end(), expected.begin()));
                expectNoSpaceSetAsidePastTheEnd(outputs[channel]);
            }
            clearFolder();
        }
    }
}
} // namespace
