#include "zet/files/Mount.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

using zet::Mount;

// Where statx gives no mount id, the mount table decides which mount holds a path.
TEST(MountTest, TheMountTableGivesTheMountThatCoversAPath)
{
    std::string const table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                              "30 22 0:41 / /mnt/my\\040disk rw - tmpfs tmpfs rw\n"
                              "31 22 8:1 /srv /mnt/my rw - ext4 /dev/sda1 rw\n"
                              "40 30 8:1 /srv/x /mnt/my\\040disk/inner rw - ext4 /dev/sda1 rw\n"
                              "41 40 0:42 / /mnt/my\\040disk/inner rw - tmpfs tmpfs rw\n"
                              "broken line\n";
    struct Case
    {
        char const* path;
        std::optional<unsigned long long> mount;
    };
    for (auto const& c : std::vector<Case>{
             {"/", 22},
             {"/home/take.wav", 22},
             {"/mnt/my disk", 30}, // the mount point itself, with its escaped space
             {"/mnt/my disk/take.wav", 30},
             {"/mnt/my", 31},
             {"/mnt/myself/take.wav", 22}, // a mount point's name is not a prefix of another's
             {"/mnt/my disk/inner/take.wav", 41}, // mounted later over the same point
         })
    {
        SCOPED_TRACE(c.path);
        std::istringstream stream(table);
        EXPECT_EQ(Mount::IdInTable(stream, c.path), c.mount);
    }
    std::istringstream empty;
    EXPECT_EQ(Mount::IdInTable(empty, "/take.wav"), std::nullopt);
}

TEST(MountTest, PathsAreOnTheMountThatHoldsThem)
{
    zet::test::TemporaryDirectory directory;
    auto const folder = Mount::Of(directory.Path().c_str());
    ASSERT_TRUE(folder.has_value());
    EXPECT_EQ(Mount::Of((directory / ".").c_str()), folder);
    EXPECT_EQ(Mount::Of((directory / "missing").c_str()), std::nullopt);
    // /proc is a mount of its own wherever monofan runs.
    EXPECT_NE(Mount::Of("/proc"), Mount::Of("/"));
}
