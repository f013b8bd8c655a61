/*
 * Exercises zet::File's disk operations against a scratch folder that each test gets fresh:
 * existence and kind checks, identity through links, write access, deletion, moves and copies,
 * folder creation, and the overwrite policy that sends a replaced file to the trash. Each test
 * builds its inputs with the fixture's makeFile and makeFolder, calls File, then checks the disk
 * directly through std::filesystem or stat, so the checks never depend on File itself. Raised
 * errors are captured with MessageOf, and their printed copy lands on standard error because SetUp
 * routes ConsoleLog there. Tests that replace files first point XDG_DATA_HOME at another scratch
 * folder, so nothing reaches the user's own trash.
 */
#include "zet/files/File.h"
#include "zet/utils/Exception.h"

#include "support/FileContents.h"
#include "support/RaisedMessage.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "zet/utils/ConsoleLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using zet::File;

namespace
{
/** A scratch folder; exception texts are printed to standard error. */
class FileSystemTest : public ::testing::Test
{
protected:
    // Runs before every test, so every printed message in this suite lands on standard error,
    // where the MessageOf calls that take a `printed` argument read it back.
    void SetUp() override { zet::ConsoleLog::SetNotificationType(zet::ConsoleLog::NotificationType::StandardError); }

    File fileIn(std::string const& name) const { return File(dir / name); }
    // Writes content to a name inside the scratch folder and returns the full path. Tests compare
    // trashed or moved copies against the default "data".
    std::string makeFile(std::string const& name, std::string const& content = "data") const
    {
        zet::test::WriteWholeFile(dir / name, content);
        return dir / name;
    }
    // Also creates any missing parents, so a nested name such as "a/b" needs no earlier calls.
    std::string makeFolder(std::string const& name) const
    {
        std::filesystem::create_directories(dir / name);
        return dir / name;
    }

    // Each test gets a new instance, so names like "f" or "missing" never collide across tests.
    zet::test::TemporaryDirectory dir;
};

// symlink_status does not follow links, so a dangling or looping symbolic link still counts as
// present on disk.
bool existsOnDisk(std::string const& path)
{
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

/** A separate file system where this process may write, for moves across devices. */
std::optional<std::string> otherWritableFileSystem(std::string const& than)
{
    // The answer is /dev/shm only if it can be stat'ed, sits on a different device number from
    // `than`, and is writable. Otherwise the caller skips the test.
    struct stat here {}, there {};
    if (::stat(than.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        return std::nullopt;
    return std::string("/dev/shm");
}
} // namespace

// Covers a plain file, a folder, a missing name, an empty File and a character device. /dev/null
// is expected to count as an existing file even though it is not a regular one.
TEST_F(FileSystemTest, ExistenceAndKind)
{
    makeFile("f");
    makeFolder("d");
    struct Case
    {
        File file;
        bool existsAsFile;
        bool isDirectory;
    } const cases[] = {
        {fileIn("f"), true, false},
        {fileIn("d"), false, true},
        {fileIn("missing"), false, false},
        {File(), false, false},
        {File("/dev/null"), true, false},
    };
    // SCOPED_TRACE names the path in any failure, so one broken row of the table can be told from
    // the others.
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.file.GetFullPathName().ToStdString());
        EXPECT_EQ(c.file.ExistsAsFile(), c.existsAsFile);
        EXPECT_EQ(c.file.IsDirectory(), c.isDirectory);
    }
}

TEST_F(FileSystemTest, SameFileThroughAnyLink)
{
    std::string const original = makeFile("take.wav");
    std::string const twin = makeFile("twin.wav"); // same content, another file
    // The symbolic link and the hard link both reach the same inode as the original. The dangling
    // link points at a name that is never created.
    std::filesystem::create_symlink(original, dir / "symbolic.wav");
    std::filesystem::create_hard_link(original, dir / "hard.wav");
    std::filesystem::create_symlink(dir / "missing.wav", dir / "dangling.wav");
    struct Case
    {
        std::string other;
        bool same;
    } const cases[] = {
        {original, true},        {dir / "symbolic.wav", true}, {dir / "hard.wav", true},
        {twin, false},           {dir / "missing.wav", false}, {dir / "dangling.wav", false},
        {dir.Path(), false},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.other);
        // Each pair is checked in both directions, so the answer must not depend on which side
        // holds the link.
        EXPECT_EQ(File(original).IsSameFileAs(File(c.other)), c.same);
        EXPECT_EQ(File(c.other).IsSameFileAs(File(original)), c.same);
    }
    // Two empty Files name nothing, so they are not the same file.
    EXPECT_FALSE(File().IsSameFileAs(File()));
}

TEST_F(FileSystemTest, WriteAccessOfAFileNotYetThereIsItsNearestAncestors)
{
    // None of "missing/deeper" exists, so the answer comes from the nearest folder that does
    // exist, the writable scratch folder.
    EXPECT_TRUE(fileIn("missing/deeper/x.wav").HasWriteAccess());
    // "f" is never created in this test, so it too is answered through its folder.
    EXPECT_TRUE(fileIn("f").HasWriteAccess());
    EXPECT_FALSE(File().HasWriteAccess());
    EXPECT_FALSE(File("~nosuchuser").HasWriteAccess());
}

TEST_F(FileSystemTest, DeleteFile)
{
    std::string const file = makeFile("f");
    std::string const emptyFolder = makeFolder("empty");
    std::string const fullFolder = makeFolder("full");
    makeFile("full/inside");

    // A plain file and an empty folder are both removed. A folder with contents is refused, and
    // its contents stay on disk.
    EXPECT_TRUE(File(file).DeleteFile());
    EXPECT_FALSE(existsOnDisk(file));
    EXPECT_TRUE(File(emptyFolder).DeleteFile());
    EXPECT_FALSE(existsOnDisk(emptyFolder));
    EXPECT_FALSE(File(fullFolder).DeleteFile());
    EXPECT_TRUE(existsOnDisk(dir / "full/inside"));
    // A missing name and an empty File count as success, since there is nothing left to delete.
    EXPECT_TRUE(fileIn("missing").DeleteFile());
    EXPECT_TRUE(File().DeleteFile());
}

TEST_F(FileSystemTest, MoveFileToRenamesAndReplacesTheTarget)
{
    std::string const source = makeFile("a", "new");
    std::string const target = makeFile("b", "old");

    // The target already exists and is replaced, not refused. Afterwards it holds the source's
    // content, and the source name is gone.
    EXPECT_TRUE(File(source).MoveFileTo(File(target)));
    EXPECT_FALSE(existsOnDisk(source));
    EXPECT_EQ(zet::test::ReadWholeFile(target), "new");

    // A failed move must not leave an empty or partial target behind.
    EXPECT_FALSE(fileIn("missing").MoveFileTo(fileIn("c")));
    EXPECT_FALSE(existsOnDisk(dir / "c"));
}

TEST_F(FileSystemTest, MoveFileOntoItselfLeavesItInPlace)
{
    std::string const file = makeFile("a", "keep me");
    makeFolder("sub");
    // Four spellings of the same path: direct, with ".", through "sub/..", and with a doubled
    // separator. Moving onto any of them succeeds and leaves the content intact instead of
    // deleting the source as an already-copied original.
    File const spellings[] = {File(file), File(dir / "./a"), File(dir / "sub/../a"), File(dir / "/a")};
    for (File const& target : spellings)
    {
        SCOPED_TRACE(target.GetFullPathName().ToStdString());
        EXPECT_TRUE(File(file).MoveFileTo(target));
        EXPECT_EQ(zet::test::ReadWholeFile(file), "keep me");
    }
}

TEST_F(FileSystemTest, MoveAcrossFileSystemsCopiesContentAndModeThenDeletesTheSource)
{
    // Only runs where a second writable file system exists, because a rename within one device
    // never takes the copy path.
    auto const other = otherWritableFileSystem(dir.Path());
    if (!other)
        GTEST_SKIP() << "no second writable file system";
    zet::test::TemporaryDirectory away(*other);

    // 200000 bytes whose values change from byte to byte, so a copy that loses, repeats or shifts
    // any stretch no longer compares equal.
    std::string content(200000, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    std::string const source = makeFile("big.wav", content);
    // 0640 differs from the default mode a new file gets, so the check below shows the mode was
    // carried over.
    ASSERT_EQ(::chmod(source.c_str(), 0640), 0);

    EXPECT_TRUE(File(source).MoveFileTo(File(away / "big.wav")));
    EXPECT_FALSE(existsOnDisk(source));
    EXPECT_EQ(zet::test::ReadWholeFile(away / "big.wav"), content);
    struct stat info {};
    ASSERT_EQ(::stat((away / "big.wav").c_str(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file
    // type bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(FileSystemTest, CopyNeverOverwritesAndRefusesWhatIsNotAFile)
{
    std::string const source = makeFile("a", "new");
    std::string const existing = makeFile("b", "old");
    makeFolder("d");

    // copyTo takes the destination first and the source second. An existing destination is refused
    // and keeps its old content.
    EXPECT_FALSE(File::copyTo(existing.c_str(), source.c_str()));
    EXPECT_EQ(zet::test::ReadWholeFile(existing), "old");
    // A missing source and a folder source are both refused, and neither leaves "c" behind.
    EXPECT_FALSE(File::copyTo((dir / "c").c_str(), (dir / "missing").c_str()));
    EXPECT_FALSE(File::copyTo((dir / "c").c_str(), (dir / "d").c_str()));
    EXPECT_FALSE(existsOnDisk(dir / "c"));
    // Copying leaves the source in place, unlike MoveFileTo.
    EXPECT_TRUE(File::copyTo((dir / "c").c_str(), source.c_str()));
    EXPECT_EQ(zet::test::ReadWholeFile(dir / "c"), "new");
    EXPECT_EQ(zet::test::ReadWholeFile(source), "new");
}

TEST_F(FileSystemTest, CreateDirectoryMakesMissingAncestors)
{
    // All three levels are created by one call.
    EXPECT_TRUE(fileIn("a/b/c").CreateDirectory());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    // Already there: untouched.
    makeFile("a/b/c/inside");
    EXPECT_TRUE(fileIn("a/b/c").CreateDirectory());
    EXPECT_TRUE(existsOnDisk(dir / "a/b/c/inside"));
    // A doubled separator names the same folder twice on the way.
    EXPECT_TRUE(File(dir / "x//y").CreateDirectory());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "x/y"));
    // A regular file in the way.
    makeFile("plain");
    // A regular file blocks both the folder itself and any folder meant to go under it.
    EXPECT_FALSE(fileIn("plain").CreateDirectory());
    EXPECT_FALSE(fileIn("plain/sub").CreateDirectory());
}

TEST_F(FileSystemTest, CreateDirectoryOfAPathWithoutSeparatorIsAnError)
{
    std::string printed;
    // The error is raised as well as printed: MessageOf returns the raised text, and `printed`
    // must contain the same text.
    EXPECT_EQ(zet::test::MessageOf([] { File("~nosuchuser").CreateDirectory(); }, &printed),
              "Cannot create directory \"~nosuchuser\"");
    EXPECT_NE(printed.find("Cannot create directory \"~nosuchuser\""), std::string::npos);
    // An empty File fails the same way, quoting an empty name.
    EXPECT_EQ(zet::test::MessageOf([] { File().CreateDirectory(); }), "Cannot create directory \"\"");
}

TEST_F(FileSystemTest, CreateDirectoryForMakesTheFolderOfAFile)
{
    // Only the parent folder is made. The file itself is not created.
    EXPECT_TRUE(fileIn("out/take_1.wav").CreateDirectoryFor());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "out"));
    EXPECT_FALSE(existsOnDisk(dir / "out/take_1.wav"));
    // "out" exists already, and its parent is the scratch folder, so nothing needs creating and
    // the call still succeeds.
    EXPECT_TRUE(fileIn("out").CreateDirectoryFor());
}

TEST_F(FileSystemTest, OverwritePolicy)
{
    zet::test::TemporaryDirectory trashHome;
    // Points the home trash at a scratch folder, so the replaced file ends up under
    // trashHome/Trash.
    zet::test::ScopedVariable dataHome("XDG_DATA_HOME", trashHome.Path().c_str());
    std::string const existing = makeFile("x.wav");
    std::string const folder = makeFolder("x");
    std::string const missing = dir / "missing.wav";
    std::string const dangling = dir / "dangling.wav";
    std::string const looping = dir / "looping.wav";
    std::filesystem::create_symlink("nowhere.wav", dangling);
    std::filesystem::create_symlink("looping.wav", looping);

    // Each row pairs a path and overwrite flag with the expected raised text, or with nullopt when
    // nothing is raised. The row that really replaces "existing" comes last, because every earlier
    // row checks that "existing" is still on disk.
    struct Case
    {
        std::string path;
        bool overwrite;
        std::optional<std::string> message;
    } const cases[] = {
        {dangling, true, "\"" + dangling + "\" is a symbolic link that leads to no file"},
        {looping, false, "\"" + looping + "\" is a symbolic link that leads to no file"},
        {existing, false, "File already exists \"" + existing + "\""},
        {missing, false, std::nullopt},
        {missing, true, std::nullopt},
        {folder, false, "\"" + folder + "\" is a folder"},
        {folder, true, "\"" + folder + "\" is a folder"},
        {existing, true, std::nullopt},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.path + (c.overwrite ? " overwrite" : " keep"));
        std::string printed;
        bool answer = false;
        // The check alone says the same and touches nothing.
        EXPECT_EQ(zet::test::MessageOf([&] { File(c.path).CheckCanTakeNewFile(c.overwrite); }), c.message);
        EXPECT_TRUE(existsOnDisk(existing));
        EXPECT_EQ(zet::test::MessageOf([&] { answer = File(c.path).OverwriteIfNeeded(c.overwrite); }, &printed), c.message);
        // When something is raised, its printed copy must contain the same text. When nothing is
        // raised, OverwriteIfNeeded must return true.
        if (c.message)
            EXPECT_NE(printed.find(*c.message), std::string::npos) << printed;
        else
            EXPECT_TRUE(answer);
    }
    // The replaced file is in the trash, not destroyed.
    EXPECT_FALSE(existsOnDisk(existing));
    // "data" is makeFile's default content, so this shows the trashed copy is the original file.
    EXPECT_EQ(zet::test::ReadWholeFile(trashHome / "Trash/files/x.wav"), "data");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

TEST_F(FileSystemTest, OverwriteThatCannotReachTheTrashIsAnError)
{
    // A regular file named "Trash" stops the trash folders from being created under it.
    zet::test::TemporaryDirectory trashHome;
    // The trash cannot be made where a regular file already is.
    zet::test::WriteWholeFile(trashHome / "Trash", "in the way");
    zet::test::ScopedVariable dataHome("XDG_DATA_HOME", trashHome.Path().c_str());
    std::string const existing = makeFile("x.wav", "precious");

    // The refusal names the blocked "files" folder and the system error, and both calls below must
    // give it word for word.
    std::string const refusal = "Cant move \"" + existing + "\" to the trash (\"" + (trashHome / "Trash/files") +
                                "\": Not a directory): it is left where it is.";
    // Checking and overwriting fail alike, and the file keeps its content.
    EXPECT_EQ(zet::test::MessageOf([&] { File(existing).CheckCanTakeNewFile(true); }), refusal);
    EXPECT_EQ(zet::test::MessageOf([&] { File(existing).OverwriteIfNeeded(true); }), refusal);
    EXPECT_EQ(zet::test::ReadWholeFile(existing), "precious");
}
