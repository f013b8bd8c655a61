/*
 * Checks that monofan writes console escape codes only to a terminal that accepts them, and that a
 * split run through the library sends its whole report to the stream it is given. The
 * parameterised test runs the executable with standard output on a pseudo-terminal under three
 * NO_COLOR and TERM settings. It then compares everything the terminal received with the banner,
 * the progress lines and the written-file lines. The expected banner comes from MonofanTool itself
 * in the matching style, so only the choice of style is under test.
 */
#include "zet/audiofiles/split/MonofanTool.h"
#include "support/FileContents.h"
#include "support/PseudoTerminal.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

using zet::ConsoleStyle;

namespace
{
std::string banner(ConsoleStyle style)
{
    std::ostringstream text;
    zet::split::MonofanTool().PrintSoftwareCopyright(text, style);
    return text.str();
}

struct TerminalCase
{
    char const* name;
    char const* noColor; // null: unset
    char const* terminalType;
    // Whether the expected output carries escape codes; it selects both the banner style and the
    // form of the progress lines.
    bool ansi;
};

class TerminalOutputTest : public testing::TestWithParam<TerminalCase>
{
protected:
    zet::test::TemporaryDirectory directory;
};
} // namespace

// On a terminal the banner is coloured and the progress line redrawn in place, as it always
// was; a terminal whose user asked for no codes gets the plain lines of a log.
TEST_P(TerminalOutputTest, ConsoleCodesOnlyWhereTheTerminalTakesThem)
{
    auto const& test = GetParam();
    std::string const input = directory / "take.wav";
    zet::test::WriteAllBytes(input, zet::test::CountingWav(2, 1000));

    zet::test::PseudoTerminal terminal;
    // The setup callback points standard output at the pseudo-terminal and fixes the two variables
    // the tool consults before deciding on codes.
    auto const result = zet::test::RunProgram(MONOFAN_EXECUTABLE, {"-i", input}, [&] {
        ::dup2(terminal.Terminal(), STDOUT_FILENO);
        // Unsetting rather than leaving NO_COLOR alone keeps a value inherited from the test
        // runner's environment from turning codes off in the Terminal case.
        if (test.noColor != nullptr)
            ::setenv("NO_COLOR", test.noColor, 1);
        else
            ::unsetenv("NO_COLOR");
        ::setenv("TERM", test.terminalType, 1);
    });
    ASSERT_EQ(result.status, 0) << result.err;

    // With codes, each progress line is drawn black on white, ended with a newline, then ESC[F
    // moves back up a line and ESC[J clears from there, so the next percentage overwrites it;
    // without codes each percentage stays on its own line.
    std::string const progress =
        test.ansi ? "\x1b[47m\x1b[30mProgress : 0 % \x1b[0m\n\x1b[F\x1b[J"
                    "\x1b[47m\x1b[30mProgress : 100 % \x1b[0m\n\x1b[F\x1b[J"
                  : "Progress : 0 %\nProgress : 100 %\n";
    std::string const stem = directory / "take";
    EXPECT_EQ(terminal.ReadAll(), banner(test.ansi ? ConsoleStyle::Ansi() : ConsoleStyle::Plain()) +
                                      "Splitting : \"" + input + "\" (2 channels)\n" + progress +
                                      "File written : \"" + stem + "_1.wav\"\n" +
                                      "File written : \"" + stem + "_2.wav\"\n");
}

// NO_COLOR set to any value and TERM set to dumb are the two ways shown here of refusing codes;
// either one alone yields plain output.
INSTANTIATE_TEST_SUITE_P(Monofan, TerminalOutputTest,
                         testing::Values(TerminalCase{"Terminal", nullptr, "xterm-256color", true},
                                         TerminalCase{"NoColor", "1", "xterm-256color", false},
                                         TerminalCase{"DumbTerminal", nullptr, "dumb", false}),
                         [](auto const& info) { return std::string(info.param.name); });

// A program that splits through the library gets the whole report, the progress line
// included, on the stream it hands over, and nothing on its own standard output.
TEST(SplitReportTest, EverythingGoesToTheStreamGiven)
{
    zet::test::TemporaryDirectory directory;
    std::string const input = directory / "take.wav";
    zet::test::WriteAllBytes(input, zet::test::CountingWav(2, 1000));
    std::ostringstream report;
    // Capturing standard output proves that the library call prints nothing there when it is given
    // its own stream.
    testing::internal::CaptureStdout();
    bool const complete = zet::split::MonofanTool().Process(zet::File(input.c_str()), report);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(complete);
    // The report is plain, with no escape codes, even though the test's own standard output may be
    // a terminal.
    EXPECT_EQ(report.str(), "Splitting : \"" + input + "\" (2 channels)\nProgress : 0 %\nProgress : 100 %\n" +
                                "File written : \"" + directory / "take_1.wav" + "\"\nFile written : \"" +
                                directory / "take_2.wav" + "\"\n");
}
