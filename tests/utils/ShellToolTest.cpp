/*
 * Tests the banner a shell tool prints and the texts it is built from: the application name comes
 * from the subclass, the build date from the compiler, and the library version and system name
 * from their own classes. The banner is checked line for line in the ANSI and plain styles.
 */
#include "zet/utils/ApiInfos.h"
#include "zet/utils/ShellTool.h"
#include "zet/utils/SystemInfos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

using zet::ShellTool;
using zet::String;

namespace
{
// Supplies only the application name the banner needs.
class NamedTool : public ShellTool
{
public:
    String GetApplicationName() const override { return "x"; }
};
} // namespace

TEST(ShellToolTest, BannerLayout)
{
    std::ostringstream out;
    NamedTool().PrintSoftwareCopyright(out);

    std::string const rule(69, '=');
    EXPECT_EQ(out.str(), rule + "\n" +
                             "\x1b[36mx\x1b[0m (build " + ShellTool::GetBuildDate().ToStdString() + ")\n" +
                             "(libzet v5.0.0 (32-bit float))\n" +
                             "by \x1b[31mthe monofan developers\x1b[1m\x1b[0m\n" +
                             rule + "\n" +
                             "\n");
}

TEST(ShellToolTest, PlainBannerHasNoEscapeCodes)
{
    std::ostringstream out;
    NamedTool().PrintSoftwareCopyright(out, zet::ConsoleStyle::Plain());

    std::string const rule(69, '=');
    EXPECT_EQ(out.str(), rule + "\n" +
                             "x (build " + ShellTool::GetBuildDate().ToStdString() + ")\n" +
                             "(libzet v5.0.0 (32-bit float))\n" +
                             "by the monofan developers\n" +
                             rule + "\n" +
                             "\n");
}

TEST(ShellToolTest, BuildDateIsTheCompilerDate)
{
    // "Mmm dd yyyy", the day padded with a space below 10.
    std::string const date = ShellTool::GetBuildDate().ToStdString();
    ASSERT_EQ(date.size(), 11u) << date;
    std::string const months = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // The code must start at a multiple of 3 in the joined names, so a match spanning two names,
    // such as "anF", is refused.
    auto const month = months.find(date.substr(0, 3));
    EXPECT_TRUE(month != std::string::npos && month % 3 == 0) << date;
    auto const isDigit = [](char c) { return c >= '0' && c <= '9'; };
    int const day = (date[4] == ' ' ? 0 : date[4] - '0') * 10 + (date[5] - '0');
    // The tens place is a space or 1 to 3, and the day as a whole must be 1 to 31.
    bool const paddedDay = date[4] == ' ' || (date[4] >= '1' && date[4] <= '3');
    EXPECT_TRUE(paddedDay && isDigit(date[5]) && day >= 1 && day <= 31) << date;
    EXPECT_TRUE(date[3] == ' ' && date[6] == ' ') << date;
    EXPECT_TRUE(std::all_of(date.begin() + 7, date.end(), isDigit)) << date;
}

TEST(ShellToolTest, VersionTexts)
{
    EXPECT_EQ(zet::ApiInfos::GetVersion(false), "libzet v5.0.0");
    // Passing true adds the float precision in parentheses.
    EXPECT_EQ(zet::ApiInfos::GetVersion(true), "libzet v5.0.0 (32-bit float)");
}

TEST(ShellToolTest, OperatingSystemName)
{
    // Holds only where the tests run on Linux.
    EXPECT_EQ(zet::SystemInfos::GetOperatingSystemNameWithoutVersion(), "Linux");
}
