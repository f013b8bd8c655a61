#include "utils/ProgressBar.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

using zet::ProgressBar;

namespace
{
std::string progressLine(unsigned int percent)
{
    return "\x1b[47m\x1b[30mProgress : " + std::to_string(percent) + " % \x1b[0m\n\x1b[F\x1b[J";
}

std::string progressLines(std::vector<unsigned int> const& percents)
{
    std::string lines;
    for (auto percent : percents)
        lines += progressLine(percent);
    return lines;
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
    testing::internal::CaptureStdout();
    {
        ProgressBar bar(test.total);
        for (auto position : test.positions)
            bar.Set(position);
    }
    std::cout.flush();
    std::string const output = testing::internal::GetCapturedStdout();

    auto expected = test.printed;
    expected.insert(expected.begin(), 0);
    EXPECT_EQ(output, progressLines(expected));
}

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
