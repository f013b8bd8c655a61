/*
 * Tests trashing through zet::File and zet::Trash. Each item lands in a trash's "files" folder,
 * with a matching ".trashinfo" record in "info" holding the percent-encoded original path and a
 * deletion date. The tests cover fresh names when old ones are taken, folders created with mode
 * 0700, the fallback to $HOME/.local/share, refusals decided before anything moves, and items on
 * other file systems or bind mounts going to a trash at the top of their own mount. The fixture
 * points XDG_DATA_HOME at a scratch folder, and assertions read the trash straight from disk.
 */
#include "zet/files/File.h"
#include "zet/files/Trash.h"

#include "support/FileContents.h"
#include "support/PrivateBindMount.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "zet/utils/ConsoleLog.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using zet::File;

namespace
{
/** Items in a scratch folder; the home trash lives in a scratch XDG_DATA_HOME, never in
    the user's own. */
class TrashTest : public ::testing::Test
{
protected:
    // Sends printed messages to standard error for every test in this suite.
    void SetUp() override { zet::ConsoleLog::SetNotificationType(zet::ConsoleLog::NotificationType::StandardError); }

    std::string makeFile(std::string const& name, std::string const& content) const
    {
        zet::test::WriteWholeFile(dir / name, content);
        return dir / name;
    }
    // Path of an item inside the home trash's "files" folder.
    std::string trashed(std::string const& name) const { return trashDirectory + "/files/" + name; }
    // Reads an item's record. A missing record reads as an empty string, which then fails
    // expectInfoFor's header check.
    std::string infoOf(std::string const& name) const
    {
        return zet::test::ReadWholeFile(trashDirectory + "/info/" + name + ".trashinfo");
    }

    zet::test::TemporaryDirectory dir;
    // Declared before dataHomeVariable, so the folder exists when the variable is set, and the
    // variable is restored before the folder is removed.
    zet::test::TemporaryDirectory dataHome;
    zet::test::ScopedVariable dataHomeVariable{"XDG_DATA_HOME", dataHome.Path().c_str()};
    // Initialized after dataHome because members are built in declaration order.
    std::string const trashDirectory = dataHome / "Trash";
};

bool existsOnDisk(std::string const& path)
{
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

/** "YYYY-MM-DDThh:mm:ss" */
bool isDeletionDate(std::string const& text)
{
    // Each 'd' stands for any digit, and every other character must match exactly. The expected
    // text is 19 characters, so a text with a missing or extra character fails on length alone.
    std::string const shape = "dddd-dd-ddTdd:dd:dd";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i)
    {
        bool const fits = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(text[i])) != 0 : text[i] == shape[i];
        if (!fits)
            return false;
    }
    return true;
}

/** The .trashinfo of an item that was at encodedPath; the date is local time to the second. */
void expectInfoFor(std::string const& info, std::string const& encodedPath)
{
    // The record must start with the header line, the Path line, and the start of DeletionDate, in
    // that order.
    std::string const head = "[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=";
    ASSERT_EQ(info.substr(0, head.size()), head);
    // The date is taken as everything between the header and the final newline, so a missing
    // newline would corrupt that slice. ASSERT here only leaves this helper, not the calling test.
    ASSERT_TRUE(info.ends_with("\n")) << info;
    EXPECT_TRUE(isDeletionDate(info.substr(head.size(), info.size() - head.size() - 1))) << info;
}
} // namespace

TEST_F(TrashTest, ReplacingTheSameOutputTwiceKeepsBothEarlierFiles)
{
    // The same output name is replaced twice. The second trashed copy gets ".2" before its
    // extension, and both records give the same original path.
    std::string const output = dir / "take_1.wav";
    zet::test::WriteWholeFile(output, "first take");
    EXPECT_TRUE(File(output).OverwriteIfNeeded(true));
    EXPECT_FALSE(existsOnDisk(output));

    zet::test::WriteWholeFile(output, "second take");
    EXPECT_TRUE(File(output).OverwriteIfNeeded(true));
    EXPECT_FALSE(existsOnDisk(output));

    EXPECT_EQ(zet::test::ReadWholeFile(trashed("take_1.wav")), "first take");
    EXPECT_EQ(zet::test::ReadWholeFile(trashed("take_1.2.wav")), "second take");
    expectInfoFor(infoOf("take_1.wav"), output);
    expectInfoFor(infoOf("take_1.2.wav"), output);
    // Exactly two entries are expected, so neither replacement removed or overwrote the other.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(trashDirectory + "/files"),
                            std::filesystem::directory_iterator()),
              2);
}

TEST_F(TrashTest, TrashDirectoriesAreCreatedPrivate)
{
    // Overrides the fixture's setting for this test only, with two levels that do not exist yet.
    zet::test::ScopedVariable deeper("XDG_DATA_HOME", (dataHome / "not/yet").c_str());
    EXPECT_TRUE(File(makeFile("a", "x")).moveToTrash());

    // Every folder the trash had to create, including the new parents of the data home, must be
    // mode 0700.
    for (char const* created : {"not", "not/yet", "not/yet/Trash", "not/yet/Trash/files", "not/yet/Trash/info"})
    {
        SCOPED_TRACE(created);
        struct stat info {};
        ASSERT_EQ(::stat((dataHome / created).c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    EXPECT_TRUE(existsOnDisk(dataHome / "not/yet/Trash/files/a"));
}

TEST_F(TrashTest, RecordedPathIsPercentEncodedAndCanonical)
{
    std::filesystem::create_directories(dir / "sub");
    // The name holds spaces, '#', two non-ASCII bytes and '%'. Each must appear in the record as
    // %XX: space as %20, '#' as %23, '%' as %25, and each of the two bytes as its own %XX.
    std::string const name = "my take #1 \xC3\xA9%.wav";
    zet::test::WriteWholeFile(dir / name, "x");

    // "sub/.." is resolved away, so the recorded path is the item's canonical one.
    EXPECT_TRUE(File(dir / "sub/../" + name).moveToTrash());
    expectInfoFor(infoOf(name), dir.Path() + "/my%20take%20%231%20%C3%A9%25.wav");
}

TEST_F(TrashTest, NamesTakenInEitherHalfOfTheTrashAreNeverReused)
{
    // A name counts as taken if it is used in either "files" or "info". Here "x.wav" is taken by
    // an orphan item and "x.2.wav" by an orphan record, so the new item becomes "x.3.wav", and
    // both orphans stay untouched.
    std::filesystem::create_directories(trashDirectory + "/files");
    std::filesystem::create_directories(trashDirectory + "/info");
    // An item left without its .trashinfo, and a .trashinfo left without its item.
    zet::test::WriteWholeFile(trashed("x.wav"), "orphan item");
    zet::test::WriteWholeFile(trashDirectory + "/info/x.2.wav.trashinfo", "orphan info");

    EXPECT_TRUE(File(makeFile("x.wav", "new")).moveToTrash());

    EXPECT_EQ(zet::test::ReadWholeFile(trashed("x.wav")), "orphan item");
    // No record is written for the orphan item's name.
    EXPECT_FALSE(existsOnDisk(trashDirectory + "/info/x.wav.trashinfo"));
    EXPECT_EQ(zet::test::ReadWholeFile(trashDirectory + "/info/x.2.wav.trashinfo"), "orphan info");
    EXPECT_EQ(zet::test::ReadWholeFile(trashed("x.3.wav")), "new");
    expectInfoFor(infoOf("x.3.wav"), dir / "x.wav");
}

TEST_F(TrashTest, NamesWithoutExtensionAndFolders)
{
    std::filesystem::create_directories(dir / "folder/inner");
    zet::test::WriteWholeFile(dir / "folder/inner/f", "in folder");
    // A folder is trashed whole with its inner tree. A later plain file with the same name, having
    // no extension, gets ".2" appended at the end.
    EXPECT_TRUE(File(dir / "folder").moveToTrash());
    EXPECT_TRUE(File(makeFile("folder", "plain")).moveToTrash());
    // A leading dot does not start an extension, so the second ".hidden" becomes ".hidden.2".
    EXPECT_TRUE(File(makeFile(".hidden", "dot")).moveToTrash());
    EXPECT_TRUE(File(makeFile(".hidden", "dot again")).moveToTrash());

    EXPECT_EQ(zet::test::ReadWholeFile(trashed("folder/inner/f")), "in folder");
    EXPECT_EQ(zet::test::ReadWholeFile(trashed("folder.2")), "plain");
    EXPECT_EQ(zet::test::ReadWholeFile(trashed(".hidden")), "dot");
    EXPECT_EQ(zet::test::ReadWholeFile(trashed(".hidden.2")), "dot again");
}

TEST_F(TrashTest, WithoutDataHomeTheTrashIsUnderHome)
{
    // With XDG_DATA_HOME unset, the trash goes under $HOME/.local/share, and HOME is pointed at
    // the scratch folder.
    zet::test::ScopedVariable noDataHome("XDG_DATA_HOME", nullptr);
    zet::test::ScopedVariable home("HOME", dataHome.Path().c_str());
    EXPECT_TRUE(File(makeFile("a", "x")).moveToTrash());
    EXPECT_EQ(zet::test::ReadWholeFile(dataHome / ".local/share/Trash/files/a"), "x");

    // A relative data home is not valid and is ignored.
    zet::test::ScopedVariable relative("XDG_DATA_HOME", "relative");
    // The relative value is set in an inner guard, restored before the outer ones, and ignored
    // just as if the variable were unset.
    EXPECT_TRUE(File(makeFile("b", "y")).moveToTrash());
    EXPECT_EQ(zet::test::ReadWholeFile(dataHome / ".local/share/Trash/files/b"), "y");
}

TEST_F(TrashTest, NothingToTrashOrNoWayToTrash)
{
    // Nothing to trash counts as success. A relative path, the root, and the scratch folder's
    // parent given through ".." are refused.
    EXPECT_TRUE(File(dir / "missing").moveToTrash());
    EXPECT_TRUE(File().moveToTrash());
    EXPECT_FALSE(zet::Trash::MoveToTrash("relative/path"));
    EXPECT_FALSE(zet::Trash::MoveToTrash("/"));
    EXPECT_FALSE(zet::Trash::MoveToTrash(dir.Path() + "/.."));
    // CanTake of a missing item is false, even though moveToTrash of a missing item reports
    // success.
    EXPECT_FALSE(zet::Trash::CanTake(dir / "missing"));

    // Asked first, the trash says it can take an item and makes nothing yet.
    EXPECT_TRUE(zet::Trash::CanTake(makeFile("b", "y")));
    EXPECT_FALSE(existsOnDisk(trashDirectory));

    // The trash's folder for items is blocked by a regular file: nothing moves, and no
    // .trashinfo is left behind.
    std::filesystem::create_directories(trashDirectory);
    // A regular file where the "files" folder should be. The refusal reason names it with the
    // system error text, and both Trash calls give it identically.
    zet::test::WriteWholeFile(trashDirectory + "/files", "blocker");
    std::string const item = makeFile("a", "kept");
    std::string const reason = "\"" + trashDirectory + "/files\": Not a directory";
    EXPECT_EQ(zet::Trash::CanTake(item).reason, reason);
    EXPECT_EQ(zet::Trash::MoveToTrash(item).reason, reason);
    EXPECT_FALSE(File(item).moveToTrash());
    EXPECT_EQ(zet::test::ReadWholeFile(item), "kept");
    // The refusal comes before anything is written, so no orphan record is left.
    EXPECT_FALSE(existsOnDisk(trashDirectory + "/info/a.trashinfo"));
}

// The trash records an item under its own name plus ".trashinfo": an item whose name
// leaves no room for that is refused before anything moves.
TEST_F(TrashTest, AnItemWhoseTrashInfoNameIsTooLongIsRefusedBeforeItMoves)
{
    // 245 bytes plus 10 for ".trashinfo" is 255, the most the scratch file system takes, so this
    // item is accepted.
    std::string const fits = makeFile(std::string(245, 'f'), "fits");
    EXPECT_TRUE(zet::Trash::CanTake(fits));

    // 250 plus 10 is 260, over the 255 limit, so the item is refused by name length before any
    // move, and it keeps its content.
    std::string const name(250, 'n');
    std::string const item = makeFile(name, "kept");
    auto const answer = zet::Trash::CanTake(item);
    EXPECT_FALSE(answer);
    EXPECT_EQ(answer.reason, "\"" + trashDirectory + "/info/" + name + ".trashinfo\": its name is 260 bytes long, and \"" +
                                 dataHome.Path() + "\" takes names of 255 bytes at most");
    EXPECT_FALSE(zet::Trash::MoveToTrash(item));
    EXPECT_EQ(zet::test::ReadWholeFile(item), "kept");
    // Accepting the shorter item afterwards shows the refusal left the trash usable.
    EXPECT_TRUE(File(fits).moveToTrash());
    EXPECT_EQ(zet::test::ReadWholeFile(trashed(std::string(245, 'f'))), "fits");
}

// One test, as both halves use the one trash directory of that file system.
TEST_F(TrashTest, ItemOnAnotherFileSystemGoesToThatFileSystemsOwnTrash)
{
    struct stat home {}, shm {}, dev {};
    // Runs only if the data home and /dev/shm are on different devices, /dev/shm is its own mount
    // apart from /dev, and /dev/shm is writable.
    bool const separate = ::stat(dataHome.Path().c_str(), &home) == 0 && ::stat("/dev/shm", &shm) == 0 &&
                          ::stat("/dev", &dev) == 0 && home.st_dev != shm.st_dev && shm.st_dev != dev.st_dev &&
                          ::access("/dev/shm", W_OK) == 0;
    std::string const topTrash = "/dev/shm/.Trash-" + std::to_string(::getuid());
    if (!separate)
        GTEST_SKIP() << "/dev/shm is not a separate writable file system";
    // A trash already there may belong to real use, so the test skips instead of removing it.
    if (existsOnDisk(topTrash))
        GTEST_SKIP() << topTrash << " is in use";

    // Declared after the skip checks, so it removes only a trash this test made, even when an
    // ASSERT ends the test early.
    struct RemoveTopTrash
    {
        std::string path;
        ~RemoveTopTrash() { std::filesystem::remove_all(path); }
    } const cleanup{topTrash};
    zet::test::TemporaryDirectory away("/dev/shm");
    std::string const item = away / "big.wav";
    zet::test::WriteWholeFile(item, "recording");

    {
        // Planted by someone else: a link to another folder is refused.
        zet::test::TemporaryDirectory elsewhere("/dev/shm");
        // A symbolic link standing where the mount's trash belongs makes the move fail, and
        // nothing is written where the link leads.
        ASSERT_EQ(::symlink(elsewhere.Path().c_str(), topTrash.c_str()), 0);
        EXPECT_FALSE(File(item).moveToTrash());
        EXPECT_EQ(zet::test::ReadWholeFile(item), "recording");
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere.Path()));
        ASSERT_EQ(::unlink(topTrash.c_str()), 0);
    }

    EXPECT_TRUE(File(item).moveToTrash());
    EXPECT_FALSE(existsOnDisk(item));
    EXPECT_EQ(zet::test::ReadWholeFile(topTrash + "/files/big.wav"), "recording");
    // Recorded from the top of its mount, which may be mounted elsewhere later.
    expectInfoFor(zet::test::ReadWholeFile(topTrash + "/info/big.wav.trashinfo"), item.substr(std::string("/dev/shm/").size()));
    EXPECT_FALSE(existsOnDisk(trashDirectory));
    struct stat info {};
    // lstat checks the trash folder itself, so the folder must be a real directory and not a link
    // to one.
    ASSERT_EQ(::lstat(topTrash.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A bind mount shares its file system's device number, but rename cannot leave it: its
// items go to the trash at the top of the mount, as freedesktop.org asks for any mount.
TEST_F(TrashTest, ItemOnABindMountGoesToThatMountsOwnTrash)
{
    std::string const user = std::to_string(::getuid());
    // Each case prepares the real folder before it is bind-mounted. trashInReal gives where the
    // item must land, seen through the real folder. homeTrashOnTheMount sets the data home inside
    // the mount.
    struct Case
    {
        char const* name;
        std::function<void(std::string const& real, std::string const& elsewhere)> prepare;
        std::string trashInReal; // where the item lands, seen from the mounted folder's source
        bool homeTrashOnTheMount = false;
    };
    // Returns a preparer that creates a shared ".Trash" at the top of the real folder with the
    // given mode.
    auto const makeShared = [](std::filesystem::perms mode) {
        return [mode](std::string const& real, std::string const&) {
            std::filesystem::create_directory(real + "/.Trash");
            std::filesystem::permissions(real + "/.Trash", mode);
        };
    };
    auto constexpr everyone = std::filesystem::perms::all;
    // An existing ".Trash" is used only with the sticky bit and as a real folder; the item then
    // goes into its per-user subfolder. Otherwise the mount gets its own ".Trash-<uid>".
    for (auto const& c : std::vector<Case>{
             {"nothing there yet: the mount's own trash is made", {}, ".Trash-" + user},
             {"an administrator's shared trash", makeShared(everyone | std::filesystem::perms::sticky_bit),
              ".Trash/" + user},
             {"a shared trash without the sticky bit is not used", makeShared(everyone), ".Trash-" + user},
             {"a shared trash that is a link is not used",
              [](std::string const& real, std::string const& elsewhere) {
                  std::filesystem::permissions(elsewhere, std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
                  std::filesystem::create_directory_symlink(elsewhere, real + "/.Trash");
              },
              ".Trash-" + user},
             // The home trash seems to share the item's mount, but its folder for items is a
             // link off the mount: the rename answers "cross-device".
             {"a home trash whose items would leave the mount",
              [](std::string const& real, std::string const& elsewhere) {
                  std::filesystem::create_directories(real + "/home/Trash/info");
                  std::filesystem::create_directory_symlink(elsewhere, real + "/home/Trash/files");
              },
              ".Trash-" + user, true},
         })
    {
        SCOPED_TRACE(c.name);
        zet::test::TemporaryDirectory base;
        std::string const real = base / "real";
        std::string const mounted = base / "mounted";
        std::string const elsewhere = base / "elsewhere";
        for (auto const& folder : {real, mounted, elsewhere})
            std::filesystem::create_directory(folder);
        zet::test::WriteWholeFile(real + "/take.wav", "old take");
        if (c.prepare)
            c.prepare(real, elsewhere);

        // The lambda asks CanTake first and only then calls MoveToTrash. Its result is reported
        // back as the status checked below.
        int const status = zet::test::RunWithBindMount(real, mounted, [&] {
            if (c.homeTrashOnTheMount)
                ::setenv("XDG_DATA_HOME", (mounted + "/home").c_str(), 1);
            return zet::Trash::CanTake(mounted + "/take.wav") && zet::Trash::MoveToTrash(mounted + "/take.wav");
        });
        if (status == zet::test::bindMountRefused)
            GTEST_SKIP() << zet::test::bindMountRefusal;
        EXPECT_EQ(status, 0);

        // The results are read through the real folder, after the bind mount is gone.
        std::string const trash = real + "/" + c.trashInReal;
        EXPECT_FALSE(existsOnDisk(real + "/take.wav"));
        EXPECT_EQ(zet::test::ReadWholeFile(trash + "/files/take.wav"), "old take");
        expectInfoFor(zet::test::ReadWholeFile(trash + "/info/take.wav.trashinfo"), "take.wav");
        struct stat info {};
        ASSERT_EQ(::lstat(trash.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // 07777 also includes the sticky bit, so a per-user folder inside a sticky shared trash
        // must still be exactly 0700.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        // Nothing left in the home trash or where a link led.
        EXPECT_FALSE(existsOnDisk(trashDirectory));
        EXPECT_FALSE(existsOnDisk(real + "/home/Trash/info/take.wav.trashinfo"));
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
}
