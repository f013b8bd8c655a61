/*
 * Checks whether ConsoleStyle::For decides to use ANSI codes for a descriptor, given the kind of
 * descriptor and the NO_COLOR and TERM variables. For each case the test sets both variables,
 * creates a pseudo-terminal, a pipe and a temporary file, and passes one of their descriptors.
 * ANSI codes are expected only on a terminal, never on a pipe or a file. They are also dropped
 * when NO_COLOR is set to a non-empty value or TERM is "dumb".
 */
#include "zet/utils/ConsoleStyle.h"

#include "support/PseudoTerminal.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

using zet::ConsoleStyle;

namespace
{
enum class Console
{
    Terminal,
    Pipe,
    File
};

struct StyleCase
{
    char const* name;
    Console console;
    char const* noColor; // null: unset
    // A null value here also means unset, as the TerminalWithoutType case shows.
    char const* terminalType;
    bool ansi;
};

class ConsoleStyleTest : public testing::TestWithParam<StyleCase>
{
};
} // namespace

TEST_P(ConsoleStyleTest, AnsiOnlyOnATerminalThatTakesIt)
{
    auto const& test = GetParam();
    zet::test::ScopedVariable const noColor("NO_COLOR", test.noColor);
    zet::test::ScopedVariable const terminalType("TERM", test.terminalType);

    zet::test::PseudoTerminal terminal;
    // All three kinds of descriptor are created on every run, so the cleanup at the end is the
    // same whatever the case.
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::FILE* const file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    // For the pipe, the write end is used, because that is the end a program would print to.
    int const console = test.console == Console::Terminal ? terminal.Terminal()
                        : test.console == Console::Pipe   ? pipeEnds[1]
                                                          : ::fileno(file);

    EXPECT_EQ(ConsoleStyle::For(console).UsesAnsiCodes(), test.ansi);

    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    // Closing the stream returned by std::tmpfile also removes the file.
    std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(
    ConsoleStyle, ConsoleStyleTest,
    testing::Values(StyleCase{"Terminal", Console::Terminal, nullptr, "xterm-256color", true},
                    StyleCase{"TerminalWithoutType", Console::Terminal, nullptr, nullptr, true},
                    StyleCase{"TerminalWithNoColor", Console::Terminal, "1", "xterm-256color", false},
                    StyleCase{"TerminalWithEmptyNoColor", Console::Terminal, "", "xterm-256color", true},
                    StyleCase{"DumbTerminal", Console::Terminal, nullptr, "dumb", false},
                    StyleCase{"Pipe", Console::Pipe, nullptr, "xterm-256color", false},
                    StyleCase{"File", Console::File, nullptr, "xterm-256color", false}),
    [](auto const& info) { return std::string(info.param.name); });
