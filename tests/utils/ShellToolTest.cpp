#include "utils/ApiInfos.h"
#include "utils/ShellTool.h"
#include "utils/SystemInfos.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

using zet::ShellTool;
using zet::String;

namespace
{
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

TEST(ShellToolTest, BuildDateIsTheCompilerDate)
{
    // "Mmm dd yyyy", the day padded with a space below 10.
    std::regex const compilerDate("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                  "( [1-9]|[12][0-9]|3[01]) [0-9]{4}");
    EXPECT_TRUE(std::regex_match(ShellTool::GetBuildDate().ToStdString(), compilerDate))
        << ShellTool::GetBuildDate();
}

TEST(ShellToolTest, VersionTexts)
{
    EXPECT_EQ(zet::ApiInfos::GetVersion(false), "libzet v5.0.0");
    EXPECT_EQ(zet::ApiInfos::GetVersion(true), "libzet v5.0.0 (32-bit float)");
}

TEST(ShellToolTest, OperatingSystemName)
{
    EXPECT_EQ(zet::SystemInfos::GetOperatingSystemNameWithoutVersion(), "Linux");
}
