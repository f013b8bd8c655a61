/*
 * Tests the progress line a bar writes. Print shows a line only when the value lands on one of the
 * requested steps, while a bar built with a total prints 0 % at once and reprints through Set only
 * when the shown percent changes. In the ANSI style the percent is rounded and each line moves the
 * cursor back and clears it; the plain style writes bare lines, and only for each tenth passed.
 * printedBy drives a bar over an in-memory stream so each case compares the whole output.
 */
#include "zet/utils/ProgressBar.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using zet::ConsoleStyle;
using zet::ProgressBar;

namespace
{
std::string progressLine(unsigned int percent)
{
    // After the coloured text, the newline is followed by the standard cursor-previous-line and
    // erase-below sequences, so the next line is drawn over this one.
    return "\x1b[47m\x1b[30mProgress : " + std::to_string(percent) + " % \x1b[0m\n\x1b[F\x1b[J";
}

std::string progressLines(std::vector<unsigned int> const& percents)
{
    std::string lines;
    for (auto percent : percents)
        lines += progressLine(percent);
    return lines;
}
/** What a bar of the style prints on its stream while it is moved to the positions. */
std::string printedBy(ConsoleStyle style, unsigned long long total, std::vector<unsigned long long> const& positions)
{
    std::ostringstream out;
    ProgressBar bar(total, out, style);
    for (auto position : positions)
        bar.Set(position);
    return out.str();
}
} // namespace

TEST(ProgressBarTest, LineLayout)
{
    std::ostringstream out;
    ProgressBar::Print(42, 100, 100, out);
    EXPECT_EQ(out.str(), "\x1b[47m\x1b[30mProgress : 42 % \x1b[0m\n\x1b[F\x1b[J");
}

TEST(ProgressBarTest, EveryWholePercentShowsItself)
{
    for (unsigned int percent = 0; percent <= 100; ++percent)
    {
        std::ostringstream out;
        ProgressBar::Print(percent, 100, 100, out);
        EXPECT_EQ(out.str(), progressLine(percent));
    }
}

struct PrintCase
{
    char const* name;
    unsigned int value;
    unsigned int total;
    unsigned int steps;
    std::string expected;
};

class ProgressPrintTest : public testing::TestWithParam<PrintCase>
{
};

TEST_P(ProgressPrintTest, PrintsOnStepsOnly)
{
    auto const& test = GetParam();
    std::ostringstream out;
    ProgressBar::Print(test.value, test.total, test.steps, out);
    EXPECT_EQ(out.str(), test.expected);
}

// 250 of 1000 in 4 steps is on a step and prints 25 %, while 251 is not and prints nothing; 2 of 3
// is 66.7 % and shows 66, and past the total Print does not cap the percent.
INSTANTIATE_TEST_SUITE_P(
    ProgressBar, ProgressPrintTest,
    testing::Values(PrintCase{"OnAStep", 250, 1000, 4, progressLine(25)},
                    PrintCase{"BetweenSteps", 251, 1000, 4, ""},
                    PrintCase{"IntegerPartOnly", 2, 3, 3, progressLine(66)},
                    PrintCase{"PastTheTotal", 3, 2, 2, progressLine(150)},
                    PrintCase{"NoSteps", 1, 100, 0, ""},
                    PrintCase{"MoreStepsThanTotal", 1, 50, 100, ""},
                    PrintCase{"ZeroTotal", 0, 0, 1, ""}),
    [](auto const& info) { return std::string(info.param.name); });

struct SetCase
{
    char const* name;
    unsigned long long total;
    std::vector<unsigned long long> positions;
    std::vector<unsigned int> printed; // after the 0 % of the constructor
};

class ProgressSetTest : public testing::TestWithParam<SetCase>
{
};

TEST_P(ProgressSetTest, PrintsOnlyWhenThePercentChanges)
{
    auto const& test = GetParam();
    auto expected = test.printed;
    // The bar prints 0 % on construction, so that line is put ahead of the expected percents.
    expected.insert(expected.begin(), 0);
    EXPECT_EQ(printedBy(ConsoleStyle::Ansi(), test.total, test.positions), progressLines(expected));
}

// Halves round up: 4 of 1000 is 0.4 % and stays at 0, while 5 is 0.5 % and shows 1; 65536 of
// 300000 is 21.8 % and shows 22. A second 1000, or 10 after 20 with a total of 10, leaves the
// percent unchanged and prints nothing.
INSTANTIATE_TEST_SUITE_P(
    ProgressBar, ProgressSetTest,
    testing::Values(SetCase{"RoundsHalvesUp", 1000, {4, 5, 1000, 1000}, {1, 100}},
                    SetCase{"JumpsPrintOnlyWhatIsReached", 300000, {65536, 131072, 196608, 262144, 300000},
                            {22, 44, 66, 87, 100}},
                    SetCase{"ZeroTotalIsDone", 0, {0}, {100}},
                    SetCase{"LimitedToTheTotal", 10, {20, 10}, {100}},
                    SetCase{"BackwardsReprints", 10, {5, 0}, {50, 0}},
                    SetCase{"NothingBeyondTheStart", 1000, {0, 4}, {}}),
    [](auto const& info) { return std::string(info.param.name); });

struct PlainCase
{
    char const* name;
    unsigned long long total;
    std::vector<unsigned long long> positions;
    std::string printed;
};

class ProgressPlainTest : public testing::TestWithParam<PlainCase>
{
};

// Plain lines go to logs and pipes: no escape codes, and a line per tenth reached, not per percent.
TEST_P(ProgressPlainTest, PrintsALineForEachTenthReached)
{
    auto const& test = GetParam();
    EXPECT_EQ(printedBy(ConsoleStyle::Plain(), test.total, test.positions), test.printed);
}

namespace
{
// Positions 1 through total, one Set per unit, so every percent on the way is passed.
std::vector<unsigned long long> everyFrame(unsigned long long total)
{
    std::vector<unsigned long long> positions;
    for (unsigned long long position = 1; position <= total; ++position)
        positions.push_back(position);
    return positions;
}
} // namespace

// In the plain style a tenth is shown once it has been passed: 65536 of 300000 is 21.8 % and shows
// 20, and 94 of 1000 stays within the first tenth. The largest total, ~0ULL, is handled whole, and
// its last position short by one still shows 90.
INSTANTIATE_TEST_SUITE_P(
    ProgressBar, ProgressPlainTest,
    testing::Values(PlainCase{"EveryPercentPassed", 1000, everyFrame(1000),
                              "Progress : 0 %\nProgress : 10 %\nProgress : 20 %\nProgress : 30 %\n"
                              "Progress : 40 %\nProgress : 50 %\nProgress : 60 %\nProgress : 70 %\n"
                              "Progress : 80 %\nProgress : 90 %\nProgress : 100 %\n"},
                    PlainCase{"JumpsShowTheTenthReached", 300000, {65536, 131072, 196608, 262144, 300000},
                              "Progress : 0 %\nProgress : 20 %\nProgress : 40 %\nProgress : 60 %\n"
                              "Progress : 80 %\nProgress : 100 %\n"},
                    PlainCase{"WithinATenth", 1000, {4, 5, 94}, "Progress : 0 %\n"},
                    // 99.5 % rounds to 100 but has not passed it.
                    PlainCase{"NeverAheadOfThePosition", 1000, {99, 995}, "Progress : 0 %\nProgress : 90 %\n"},
                    PlainCase{"CountsBeyondAnyFile", ~0ULL, {~0ULL / 2, ~0ULL - 1, ~0ULL},
                              "Progress : 0 %\nProgress : 50 %\nProgress : 90 %\nProgress : 100 %\n"},
                    PlainCase{"ZeroTotalIsDone", 0, {0}, "Progress : 0 %\nProgress : 100 %\n"},
                    PlainCase{"BackwardsReprints", 10, {5, 0}, "Progress : 0 %\nProgress : 50 %\nProgress : 0 %\n"}),
    [](auto const& info) { return std::string(info.param.name); });
