/*
 * Checks how File turns text into an absolute path and answers questions about it: trimming, home
 * expansion, escaped spaces and leading dot components for typed text; command-line names kept as
 * given; child files, Combine, name and extension queries; home and working-directory fallbacks;
 * and FileArray resizing. The fixture makes a fresh temporary folder the working directory, sets
 * HOME to "/h" and unsets "home", and its scoped members put everything back when the test ends.
 * pathOf compares results as standard strings, and homeOf reads a user's home from the password
 * database.
 */
#include "zet/files/File.h"
#include "zet/files/FileArray.h"

#include "support/FileContents.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDirectory.h"
#include "zet/utils/ConsoleLog.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

using zet::File;
using zet::String;

namespace
{
/** The working directory is a fresh directory W and HOME is "/h". */
class FilePathTest : public ::testing::Test
{
protected:
    // The working directory's path up to its last separator, i.e. its parent, the folder "../"
    // names resolve into.
    std::string parentOfWork() const { return work.Path().substr(0, work.Path().rfind('/')); }

    zet::test::TemporaryDirectory work;
    // Declared after work so that work's path exists when this is built; members are destroyed in
    // reverse order, so the earlier working directory is restored before work is destroyed.
    zet::test::ScopedWorkingDirectory workingDirectory{work.Path()};
    zet::test::ScopedVariable home{"HOME", "/h"};
    // Unset so the lowercase fallback tested below cannot stand in for HOME.
    zet::test::ScopedVariable lowerCaseHome{"home", nullptr};
};

std::string pathOf(File const& file)
{
    return file.GetFullPathName().ToStdString();
}

// The home folder the password database gives for user, or an empty string when no such user
// exists.
std::string homeOf(char const* user)
{
    passwd const* record = ::getpwnam(user);
    return record != nullptr ? record->pw_dir : std::string();
}
} // namespace

TEST_F(FilePathTest, TextTypedByTheUserBecomesAnAbsolutePath)
{
    std::string const w = work.Path();
    std::string const up = parentOfWork();
    std::string const rootHome = homeOf("root");
    // The "~root" case needs root's home, and the unknown-user cases need that name to have no
    // entry.
    ASSERT_FALSE(rootHome.empty());
    ASSERT_EQ(homeOf("nosuchuser"), "");

    // Text is trimmed of surrounding whitespace and trailing separators, backslash-space becomes a
    // space, and a leading "~" or "~user/" becomes that home; a bare "~root" or an unknown user
    // stays as typed. Only leading "." and ".." components resolve against the working directory;
    // later ones, and doubled separators inside, are kept.
    struct Case
    {
        char const* typed;
        std::string expected;
    } const cases[] = {
        {"", ""},
        {"   ", w},
        {" /a/b/ ", "/a/b"},
        {"\t/a\n", "/a"},
        {"///", "/"},
        {"/", "/"},
        {"/my\\ file.wav", "/my file.wav"},
        {"~", "/h"},
        {"~/x/", "/h/x"},
        {"~nosuchuser/x", "~nosuchuser/x"},
        {"~nosuchuser/x//", "~nosuchuser/x"},
        {"~root/x", (rootHome.back() == '/' ? rootHome : rootHome + "/") + "x"},
        {"~root", "~root"},
        {"x.wav", w + "/x.wav"},
        {"./x.wav", w + "/x.wav"},
        {"../x.wav", up + "/x.wav"},
        {".././/x", up + "/x"},
        {".x", w + "/.x"},
        {"...", w + "/..."},
        {"a/../b", w + "/a/../b"},
        {"a/", w + "/a"},
        {"/a/./b/../c", "/a/./b/../c"},
        {"/a//b", "/a//b"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::string("typed '") + c.typed + "'");
        EXPECT_EQ(pathOf(File(c.typed)), c.expected);
        // The String constructor must give the same path as the character one.
        EXPECT_EQ(pathOf(File(String(c.typed))), c.expected);
    }
}

TEST_F(FilePathTest, CommandLineNamesAreTakenAsTyped)
{
    std::string const w = work.Path();
    // Nothing is trimmed, unescaped or tilde-expanded here and a trailing separator stays, yet
    // leading "." and ".." still resolve and relative names still become absolute.
    struct Case
    {
        char const* typed;
        std::string expected;
    } const cases[] = {
        {"", ""},
        {" take.wav", w + "/ take.wav"},
        {"take.wav ", w + "/take.wav "},
        {"my\\ take.wav", w + "/my\\ take.wav"},
        {"~", w + "/~"},
        {"~/x.wav", w + "/~/x.wav"},
        {"~root/x.wav", w + "/~root/x.wav"},
        {"./x.wav", w + "/x.wav"},
        {"../x.wav", parentOfWork() + "/x.wav"},
        {"/a/ b.wav ", "/a/ b.wav "},
        {"/a/\\ b/", "/a/\\ b/"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::string("typed '") + c.typed + "'");
        EXPECT_EQ(pathOf(File::FromCommandLine(c.typed)), c.expected);
    }

    // Names made from such a file keep every byte of it.
    EXPECT_EQ(pathOf(File::FromCommandLine(" a.wav ").WithStringBeforeExtension("_1")), w + "/ a_1.wav ");
    EXPECT_EQ(pathOf(File::FromCommandLine("a\\ b.wav").WithStringBeforeExtension("_1")), w + "/a\\ b_1.wav");
    EXPECT_EQ(pathOf(File("/out").GetChildNamed(" x.wav")), "/out/ x.wav");
    // Though this path keeps its trailing separator, the child is joined with a single one.
    EXPECT_EQ(pathOf(File::FromCommandLine("/out/").GetChildNamed("~x.wav")), "/out/~x.wav");
}

TEST_F(FilePathTest, ChildFilesResolveOnlyLeadingDotComponents)
{
    // Leading ".." steps climb from the base but stop at root, "." and empty components among them
    // are skipped, and the first other component ends the resolving. An empty relative gives the
    // base, an absolute one replaces it, and "~/" expands to HOME.
    struct Case
    {
        char const* base;
        char const* relative;
        char const* expected;
    } const cases[] = {
        {"/a", "..", "/"},
        {"/", "..", "/"},
        {"/a/b", "../../..", "/"},
        {"/a/b", "../c/", "/a/c"},
        {"/a/b", "./c", "/a/b/c"},
        {"/a/b", ".//./c", "/a/b/c"},
        {"/a", "..x", "/a/..x"},
        {"/a", ".x/..", "/a/.x/.."},
        {"/a", "c/../d", "/a/c/../d"},
        {"/a", "", "/a"},
        {"/a", "/abs/", "/abs"},
        {"/a", "~/x", "/h/x"},
        {"/a", "é/../ü", "/a/é/../ü"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::string(c.base) + " + '" + c.relative + "'");
        EXPECT_EQ(pathOf(File(c.base).GetChildFile(c.relative)), c.expected);
    }
}

TEST_F(FilePathTest, CombineJoinsWithOneSeparatorAndParses)
{
    // A trailing separator on either side is dropped, "~" expands, and a relative result becomes
    // absolute against the working directory.
    EXPECT_EQ(File::Combine("/a", "b").ToStdString(), "/a/b");
    EXPECT_EQ(File::Combine("/a/", "b/").ToStdString(), "/a/b");
    EXPECT_EQ(File::Combine("~", "b").ToStdString(), "/h/b");
    EXPECT_EQ(File::Combine("rel", "b").ToStdString(), work / "rel/b");
    EXPECT_EQ(File::SeparatorString(), "/");
}

TEST_F(FilePathTest, NameQueries)
{
    // The extension runs from the last dot of the name, so a dot in a folder gives none and "..x"
    // splits into the stem "." and ".x"; for "/" the name is empty and the suffix follows the
    // separator.
    struct Case
    {
        char const* path;
        char const* name;
        char const* extension;
        char const* withoutExtension;
        char const* numbered; // WithStringBeforeExtension("_1")
    } const cases[] = {
        {"/a/b.c", "b.c", ".c", "/a/b", "/a/b_1.c"},
        {"/data/in.WAV", "in.WAV", ".WAV", "/data/in", "/data/in_1.WAV"},
        {"/d/take.two.aif", "take.two.aif", ".aif", "/d/take.two", "/d/take.two_1.aif"},
        {"/b.wav", "b.wav", ".wav", "/b", "/b_1.wav"},
        {"/data/take", "take", "", "/data/take", "/data/take_1"},
        {"/a.d/b", "b", "", "/a.d/b", "/a.d/b_1"},
        {"/a/b.", "b.", ".", "/a/b", "/a/b_1."},
        // Only "." is the first byte: the whole name is the stem, no extension follows.
        {"/a/.profile", ".profile", ".profile", "/a/.profile", "/a/.profile_1"},
        {"/a/..x", "..x", ".x", "/a/.", "/a/._1.x"},
        {"/", "", "", "/", "/_1"},
        // Without any separator (an unknown user's "~" name) there is no folder part.
        {"~nosuchuser", "~nosuchuser", "", "~nosuchuser", "~nosuchuser_1"},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.path);
        File const file(c.path);
        ASSERT_EQ(pathOf(file), c.path);
        EXPECT_EQ(file.GetFileName(), c.name);
        EXPECT_EQ(file.GetFileExtension(), c.extension);
        EXPECT_EQ(file.GetFullpathWithoutExtension(), c.withoutExtension);
        EXPECT_EQ(pathOf(file.WithStringBeforeExtension("_1")), c.numbered);
    }
}

TEST_F(FilePathTest, ExtensionMatching)
{
    // Matching ignores case and a leading dot, accepts a space-separated list with any number of
    // spaces, compares whole extensions and looks only at the last one; an empty list matches only
    // a name with no extension.
    struct Case
    {
        char const* path;
        char const* extensions;
        bool expected;
    } const cases[] = {
        {"/a/b", "", true},
        {"/a/b.wav", "", false},
        {"/a.wav/b", "wav", false},
        {"/x/y.Wav", "wav", true},
        {"/x/y.Wav", ".wav", true},
        {"/x/y.Wav", "WAV", true},
        {"/x/y.Wav", "aif wav", true},
        {"/x/y.Wav", "aif  wav", true},
        {"/x/y.Wav", "aif", false},
        {"/x/y.Wav", "wa", false},
        {"/x/y.tar.gz", "tar", false},
        {"/x/y.tar.gz", "gz", true},
    };
    for (auto const& c : cases)
    {
        SCOPED_TRACE(std::string(c.path) + " / '" + c.extensions + "'");
        EXPECT_EQ(File(c.path).HasFileExtension(c.extensions), c.expected);
    }

    File const file("/x/y.aiff");
    // Each entry is compared whole, so "aif" does not match ".aiff", and an empty list matches
    // nothing here.
    EXPECT_TRUE(file.HasOneOfTheseExtensions({"wav", "aiff"}));
    EXPECT_FALSE(file.HasOneOfTheseExtensions({"wav", "aif"}));
    EXPECT_FALSE(file.HasOneOfTheseExtensions({}));
}

TEST_F(FilePathTest, HomeDirectoryComesFromTheEnvironment)
{
    {
        // With HOME unset, the lowercase variable is used and its trailing separator dropped.
        zet::test::ScopedVariable unsetHome("HOME", nullptr);
        zet::test::ScopedVariable otherHome("home", "/other/");
        EXPECT_EQ(pathOf(File::GetUserHomeDirectory()), "/other");
        EXPECT_EQ(pathOf(File("~/x")), "/other/x");
    }
    {
        // With neither variable set, the working directory serves as home.
        zet::test::ScopedVariable unsetHome("HOME", nullptr);
        EXPECT_EQ(pathOf(File::GetUserHomeDirectory()), work.Path());
        EXPECT_EQ(pathOf(File("~/x")), work / "x");
    }
    {
        // Taken as it is: expanding it would come back here without end.
        zet::test::ScopedVariable tildeHome("HOME", "~h");
        EXPECT_EQ(pathOf(File::GetUserHomeDirectory()), "~h");
        EXPECT_EQ(pathOf(File("~/x")), "~h/x");
        EXPECT_EQ(pathOf(File("~")), "~h");
    }
    {
        // A HOME of a tilde padded with spaces leaves "~/x" as typed.
        zet::test::ScopedVariable paddedTildeHome("HOME", " ~ ");
        EXPECT_EQ(pathOf(File("~/x")), "~/x");
    }
}

TEST_F(FilePathTest, UnreadableWorkingDirectoryGivesRoot)
{
    // The process's working directory is removed while it is inside it, so that directory's path
    // can no longer be read.
    std::string const gone = work / "gone";
    ASSERT_EQ(::mkdir(gone.c_str(), 0700), 0);
    zet::test::ScopedWorkingDirectory inside(gone);
    ASSERT_EQ(::rmdir(gone.c_str()), 0);

    // Root is then used, and relative names resolve from it.
    EXPECT_EQ(pathOf(File::GetCurrentWorkingDirectory()), "/");
    EXPECT_EQ(pathOf(File("x.wav")), "/x.wav");
}

// Growing fills new slots with empty paths, and both growing and shrinking keep the elements that
// remain.
TEST(FileArrayTest, ResizeGrowsWithEmptyFilesAndKeepsElements)
{
    zet::FileArray files;
    EXPECT_EQ(files.Size(), 0u);
    files.Resize(2);
    files[0] = File("/a");
    files.Resize(3);
    EXPECT_EQ(files[0].GetFullPathName(), "/a");
    EXPECT_TRUE(files[1].GetFullPathName().IsEmpty());
    EXPECT_TRUE(files[2].GetFullPathName().IsEmpty());
    files.Resize(1);
    EXPECT_EQ(files.Size(), 1u);
    EXPECT_EQ(files[0].GetFullPathName(), "/a");
}
