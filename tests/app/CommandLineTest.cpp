/*
 * Runs the monofan executable with command lines that must end before any split, and checks
 * exactly what it prints and which files it leaves. For each test the fixture writes a two-channel
 * take.wav of 100 frames into a temporary folder. filesInDirectory lists every entry, folders
 * included, in sorted order, so a test can prove that nothing new appeared. Expected text is built
 * from the tool's own banner and version sources, so the checks follow them when they change.
 */
#include "zet/audiofiles/split/MonofanTool.h"
#include "zet/utils/ApiInfos.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::string const monofan = MONOFAN_EXECUTABLE;

// Standard output is a pipe here: the plain banner.
std::string banner()
{
    std::ostringstream text;
    // Prints into a string the banner that the run's standard output should start with.
    zet::split::MonofanTool().PrintSoftwareCopyright(text, zet::ConsoleStyle::Plain());
    return text.str();
}

// Exactly two lines: the program name with its version, then the text of
// ApiInfos::GetVersion(true).
std::string const versionLines =
    std::string("monofan ") + MONOFAN_VERSION + "\n" + zet::ApiInfos::GetVersion(true).ToStdString() + "\n";

class CommandLineTest : public testing::Test
{
protected:
    // Every test starts with take.wav in the folder.
    CommandLineTest() { zet::test::WriteAllBytes(input, zet::test::CountingWav(2, 100)); }

    std::vector<std::string> filesInDirectory() const
    {
        std::vector<std::string> names;
        // Folders count too, so created output folders show up in the listing.
        for (auto const& entry : std::filesystem::directory_iterator(directory.Path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    zet::test::TemporaryDirectory directory;
    std::string const input = directory / "take.wav";
};
} // namespace

// Scripts read the version from the first line: no banner, status 0, and nothing split
// even when an input is named too.
TEST_F(CommandLineTest, VersionPrintsTwoLinesAndNothingElse)
{
    // --version wins whether it is alone, after an input, after -h or before an unknown option.
    for (auto const& arguments : std::vector<std::vector<std::string>>{
             {"--version"}, {"-i", input, "--version"}, {"-h", "--version"}, {"--version", "-x"}})
    {
        // Labels each iteration by its last argument.
        SCOPED_TRACE(arguments.back());
        auto const result = zet::test::RunProgram(monofan, arguments);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, versionLines);
        EXPECT_EQ(result.err, "");
        // Only take.wav remains: an input named together with --version is not split.
        EXPECT_EQ(filesInDirectory(), std::vector<std::string>{"take.wav"});
    }
}

TEST_F(CommandLineTest, VersionThatCannotBeWrittenFails)
{
    auto const result = zet::test::RunProgram(monofan, {"--version"}, [] {
        // /dev/full refuses every write for lack of space, so with standard output pointed at it
        // the version cannot be printed.
        int const full = ::open("/dev/full", O_WRONLY);
        ::dup2(full, STDOUT_FILENO);
    });
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Cannot write the version on standard output.\n");
}

// Which of two folders was meant is not guessed: nothing is split.
TEST_F(CommandLineTest, OptionGivenTwiceIsAnOptionError)
{
    std::string const first = directory / "first";
    std::string const second = directory / "second";
    std::filesystem::create_directory(first);
    std::filesystem::create_directory(second);

    auto const result = zet::test::RunProgram(monofan, {"-i", input, "-o", first, "-o", second});

    EXPECT_EQ(result.status, 1);
    // The option error follows the banner on standard output, prefixed by the program path, and
    // standard error stays empty.
    EXPECT_EQ(result.out, banner() + monofan + " : Error : option `-o` is given more than once\n");
    EXPECT_EQ(result.err, "");
    // Neither folder receives an output.
    EXPECT_TRUE(std::filesystem::is_empty(first));
    EXPECT_TRUE(std::filesystem::is_empty(second));
    EXPECT_EQ(filesInDirectory(), (std::vector<std::string>{"first", "second", "take.wav"}));
}

TEST_F(CommandLineTest, OutputFolderThatIsAFileIsRefusedAsSuch)
{
    std::string const notAFolder = directory / "notes.txt";
    zet::test::WriteWholeFile(notAFolder, "notes");

    auto const result = zet::test::RunProgram(monofan, {"-i", input, "-o", notAFolder});

    EXPECT_EQ(result.status, 1);
    // Only the banner goes to standard output; the error goes to standard error.
    EXPECT_EQ(result.out, banner());
    EXPECT_NE(result.err.find("Output folder \"" + notAFolder + "\" is a file, not a folder.\n"), std::string::npos)
        << result.err;
    // A file at that path is reported as a file, not as a missing folder.
    EXPECT_EQ(result.err.find("does not exist"), std::string::npos) << result.err;
    EXPECT_EQ(zet::test::ReadWholeFile(notAFolder), "notes");
    EXPECT_EQ(filesInDirectory(), (std::vector<std::string>{"notes.txt", "take.wav"}));
}
