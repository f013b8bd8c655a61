#include "zet/files/File.h"

#include "zet/files/FileCopier.h"
#include "zet/files/PathLimits.h"
#include "zet/files/Trash.h"
#include "zet/utils/Exception.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zet
{
namespace
{
char const* c(String const& text)
{
    return text.GetCharPointer().GetAddress();
}

long lastSlashOf(String const& path)
{
    return path.IndexOfLastOccurence('/', false);
}

long lastDotOf(String const& path)
{
    return path.IndexOfLastOccurence('.', false);
}

// Shared by CheckCanTakeNewFile and OverwriteIfNeeded, so a refusal reads the same whether it
// comes from the check or from the act.
String trashRefusal(String const& quotedPath, String const& reason)
{
    return "Cant move " + quotedPath + " to the trash (" + reason + "): it is left where it is.";
}

/** Where the name begins: just after the last separator. */
long nameStartOf(String const& path)
{
    // When there is no separator the index is -1, so the name starts at 0 and "a.wav" is its own
    // name.
    return lastSlashOf(path) + 1;
}

// Lets ".wav" and "wav" compare equal in HasFileExtension.
String withoutLeadingDot(String const& extension)
{
    return extension.BeginsWith('.') ? extension.SubString(1) : extension;
}

/** "~user/rest" with the home directory of that user, or unchanged for an unknown user. */
String expandUserName(String const& text)
{
    // For "~name/x" the user is the text between "~" and the first "/"; "~/" never reaches here,
    // because parseAbsolutePath handles it.
    String const user = text.SubString(1).UpToFirstOccurrenceOf("/", false, false);
    if (user.IsEmpty())
        return text;
    passwd const* const record = ::getpwnam(c(user));
    if (record == nullptr || record->pw_dir == nullptr)
        return text;
    String home(record->pw_dir);
    if (!home.EndsWith('/'))
        home.Append('/');
    return home + text.FromFirstOccurrenceOf("/", false, false);
}
} // namespace

// All text goes through parsing; an empty text stays empty and stands for no file.
File::File(String const& path) : fullPath(parseAbsolutePath(path)) {}

File::File(char const* path) : File(String(path)) {}

File File::FromCommandLine(String const& argument)
{
    // An empty argument stays empty and does not become the working directory.
    if (argument.IsEmpty() || argument.BeginsWith('/'))
        return verbatim(argument);
    return verbatim(GetCurrentWorkingDirectory().joinedPath(argument));
}

File File::verbatim(String const& path)
{
    File file;
    file.fullPath = path;
    return file;
}

String File::parseAbsolutePath(String const& text)
{
    if (text.IsEmpty())
        return String();

    String path(text);
    path.RemoveLeadingAndTrailingSpaces();
    path.Replace("\\ ", " ");

    if (path.BeginsWith('~'))
    {
        // Only "~" alone or "~/..." means the current user: "~/a" becomes the home path followed
        // by "/a".
        if (path.Length() == 1 || path[1] == '/')
            path = GetUserHomeDirectory().fullPath + path.SubString(1);
        else
            path = expandUserName(path);
    }
    else if (!path.BeginsWith('/'))
        return GetCurrentWorkingDirectory().GetChildFile(path).fullPath;

    // Keeps the root: "/a/b//" becomes "/a/b", while "/" stays "/".
    while (path.Length() > 1 && path.EndsWith('/'))
        path.RemoveLastCharacters(1);
    return path;
}

File File::GetCurrentWorkingDirectory()
{
    // No fixed buffer: the system sizes it, so a long working directory is read whole.
    std::unique_ptr<char, decltype(&std::free)> const directory(::getcwd(nullptr, 0), &std::free);
    // A failed call, or a result that does not start with "/", falls back to the root, so the
    // result is always absolute.
    if (directory == nullptr || directory.get()[0] != '/')
        return verbatim("/");
    return verbatim(String(directory.get()));
}

File File::GetUserHomeDirectory()
{
    char const* home = std::getenv("HOME");
    if (home == nullptr)
        home = std::getenv("home");
    if (home == nullptr)
        return GetCurrentWorkingDirectory();

    // A home that itself begins with "~" would be expanded through here again without end.
    String value(home);
    value.RemoveLeadingAndTrailingSpaces();
    if (value.BeginsWith('~'))
        return verbatim(value);
    // Any other value is parsed like typed text, so its blanks and trailing separators go.
    return File(String(home));
}

String File::Combine(String const& directory, String const& name)
{
    // Uses exactly one separator: "/a/" with "b" gives "/a/b", and so does "/a" with "b".
    return parseAbsolutePath(directory.EndsWith('/') ? directory + name : directory + "/" + name);
}

String const& File::SeparatorString()
{
    static String const separator("/");
    return separator;
}

bool File::copyTo(String const& destination, String const& source)
{
    // The arguments are swapped: here the destination comes first, while CopyRegularFile takes the
    // source first.
    return FileCopier::CopyRegularFile(source, destination);
}

String File::GetFileName() const
{
    // "/a/b.wav" gives "b.wav"; "/" gives the empty text.
    return fullPath.SubString(static_cast<unsigned long>(nameStartOf(fullPath)));
}

String File::GetFileExtension() const
{
    long const lastDot = lastDotOf(fullPath);
    // A dot before the last separator belongs to a folder, so "/a.d/b" has no extension; "/a/.rc"
    // gives ".rc".
    if (lastDot <= lastSlashOf(fullPath))
        return String();
    return fullPath.SubString(static_cast<unsigned long>(lastDot));
}

String File::GetFullpathWithoutExtension() const
{
    long const nameStart = nameStartOf(fullPath);
    long const lastDot = lastDotOf(fullPath);
    // "/a/b.wav" has its name at 3 and its dot at 4, giving the stem "b". Unlike GetFileExtension,
    // a dot that is the name's first byte stays in the stem.
    String const stem = lastDot > nameStart
                            ? fullPath.SubString(static_cast<unsigned long>(nameStart), static_cast<unsigned long>(lastDot))
                            : fullPath.SubString(static_cast<unsigned long>(nameStart));
    if (nameStart == 0)
        return stem;
    String const directory = getPathUpToLastSlash();
    // The root already ends in the separator, so "/b.wav" gives "/b", not "//b".
    return directory == "/" ? directory + stem : directory + "/" + stem;
}

bool File::HasFileExtension(String const& extensions) const
{
    if (extensions.IsEmpty())
        return lastDotOf(fullPath) <= lastSlashOf(fullPath);

    String const own = withoutLeadingDot(GetFileExtension()).ToLowerCase();
    // "wav .AIFF" matches "x.aiff".
    for (String const& wanted : StringArray::SplitString(extensions, " ", true))
    {
        if (withoutLeadingDot(wanted).ToLowerCase() == own)
            return true;
    }
    return false;
}

bool File::HasOneOfTheseExtensions(StringArray const& extensions) const
{
    for (String const& extension : extensions)
    {
        // Each entry may itself hold several blank-separated extensions.
        if (HasFileExtension(extension))
            return true;
    }
    return false;
}

File File::WithStringBeforeExtension(String const& text) const
{
    // The extension that goes after the text is exactly what the stem left out; a name
    // whose only "." is its first byte keeps it in the stem and gets no extension.
    long const lastDot = lastDotOf(fullPath);
    String const extension =
        lastDot > nameStartOf(fullPath) ? fullPath.SubString(static_cast<unsigned long>(lastDot)) : String();
    String const path = GetFullpathWithoutExtension() + text + extension;
    // An absolute path is already what it should be: parsing it again would trim a name
    // that ends in a blank.
    return fullPath.BeginsWith('/') ? verbatim(path) : File(path);
}

File File::GetChildFile(String const& relativePath) const
{
    // An absolute or "~" path ignores this directory and is parsed on its own.
    if (relativePath.BeginsWith('/') || relativePath.BeginsWith('~'))
        return File(relativePath);
    return File(joinedPath(relativePath));
}

File File::GetChildNamed(String const& name) const
{
    // Unlike GetChildFile, the name is not parsed, so ".", ".." and blanks stay as they are.
    return verbatim(fullPath.EndsWith('/') ? fullPath + name : fullPath + "/" + name);
}

String File::joinedPath(String const& relativePath) const
{
    String path(fullPath);
    unsigned long const length = relativePath.Length();
    unsigned long read = 0;
    auto isEndOrSlash = [&](unsigned long index) { return index >= length || relativePath[index] == '/'; };
    auto skipSlashes = [&] {
        while (read < length && relativePath[read] == '/')
            ++read;
    };

    // "/a/b" with "../c": ".." cuts the path to "/a", the "/" is skipped, and "c" is appended,
    // giving "/a/c". A name such as ".hidden" ends the loop and is kept whole.
    while (read < length && relativePath[read] == '.')
    {
        if (isEndOrSlash(read + 1))
        {
            read += 1;
            skipSlashes();
        }
        else if (relativePath[read + 1] == '.' && isEndOrSlash(read + 2))
        {
            read += 2;
            long const lastSlash = lastSlashOf(path);
            // At the root "/x" becomes empty and later gets "/" again, so ".." never climbs above
            // the root.
            if (lastSlash >= 0)
                path = path.SubString(0, static_cast<unsigned long>(lastSlash));
            skipSlashes();
        }
        else
            break;
    }

    if (!path.EndsWith('/'))
        path.Append('/');
    return path + relativePath.SubString(read);
}

String File::getPathUpToLastSlash() const
{
    // "/a/b" gives "/a", "/a" gives "/", and a path with no separator gives itself.
    long const lastSlash = lastSlashOf(fullPath);
    if (lastSlash >= 1)
        return fullPath.SubString(0, static_cast<unsigned long>(lastSlash));
    if (lastSlash == 0)
        return SeparatorString();
    return fullPath;
}

bool File::exists() const
{
    // access follows symbolic links, so a link that leads nowhere does not exist.
    return !fullPath.IsEmpty() && ::access(c(fullPath), F_OK) == 0;
}

bool File::ExistsAsFile() const
{
    return exists() && !IsDirectory();
}

bool File::IsDirectory() const
{
    struct stat info {};
    return !fullPath.IsEmpty() && ::stat(c(fullPath), &info) == 0 && S_ISDIR(info.st_mode);
}

bool File::IsSameFileAs(File const& other) const
{
    auto const mine = GetIdentity();
    // Two missing files are never the same: an empty identity is compared only after it is
    // checked.
    return mine.has_value() && mine == other.GetIdentity();
}

std::optional<File::Identity> File::GetIdentity() const
{
    struct stat status {};
    if (fullPath.IsEmpty() || ::stat(c(fullPath), &status) != 0)
        return std::nullopt;
    // Device and inode together, because inode numbers repeat across devices.
    return Identity{status.st_dev, status.st_ino};
}

bool File::HasWriteAccess() const
{
    if (exists())
        return ::access(c(fullPath), W_OK) == 0;
    if (IsDirectory() || !fullPath.Contains('/'))
        return false;
    // A file that does not exist yet is writable when its nearest existing ancestor is.
    return verbatim(getPathUpToLastSlash()).HasWriteAccess();
}

bool File::DeleteFile() const
{
    if (!exists())
        return true;
    // rmdir removes a folder only when it is empty; otherwise this reports false.
    return (IsDirectory() ? ::rmdir(c(fullPath)) : ::remove(c(fullPath))) == 0;
}

bool File::MoveFileTo(File const& target) const
{
    if (fullPath == target.fullPath)
        return true;
    if (!exists())
        return false;

    // Another spelling of this very file ("/d/./x" for "/d/x"): deleting the target
    // would destroy the file itself.
    struct stat source {}, destination {};
    if (::stat(c(fullPath), &source) == 0 && ::stat(c(target.fullPath), &destination) == 0 &&
        source.st_dev == destination.st_dev && source.st_ino == destination.st_ino)
        return true;

    // The target goes first so that rename or the copy can take its place; a non-empty folder in
    // the way makes the move fail.
    if (!target.DeleteFile())
        return false;
    return moveInternal(target);
}

bool File::moveInternal(File const& target) const
{
    // rename fails across file systems; then the item is copied and the source is deleted.
    if (::rename(c(fullPath), c(target.fullPath)) == 0)
        return true;
    // Without write access the source could not be deleted after the copy, so the copy is not
    // started.
    if (!HasWriteAccess())
        return false;
    if (!copyTo(target.fullPath, fullPath))
        return false;
    if (DeleteFile())
        return true;
    // Never leave the item in two places.
    target.DeleteFile();
    return false;
}

bool File::moveToTrash() const
{
    if (!exists())
        return true;
    // Counts as done when the trash call fails but the item is gone all the same.
    return Trash::MoveToTrash(fullPath) || !exists();
}

bool File::CreateDirectory() const
{
    if (IsDirectory())
        return true;
    String const parent = getPathUpToLastSlash();
    // Only a path without a separator, or the root, is its own parent; throwing ends the climb.
    if (parent == fullPath)
        ZET_THROW("Cannot create directory " + fullPath.Quoted('"'));
    if (!verbatim(parent).CreateDirectory())
        return false;

    // A doubled separator ("/a//b") makes "/a/" and "/a" the same directory: already
    // there counts as made.
    String const path = fullPath.TrimCharactersAtEnd("/");
    // The mode is reduced by the process umask.
    return ::mkdir(c(path), 0777) >= 0 || (errno == EEXIST && verbatim(path).IsDirectory());
}

bool File::CreateDirectoryFor() const
{
    if (IsDirectory())
        return true;
    // A folder needs nothing; for anything else the parent chain is made.
    return verbatim(getPathUpToLastSlash()).CreateDirectory();
}

void File::CheckCanTakeNewFile(bool overwrite) const
{
    String const quoted = fullPath.Quoted('"');
    // The length limits are checked before any disk call.
    if (String const tooLong = PathLimits::WhyTooLong(fullPath); !tooLong.IsEmpty())
        ZET_THROW("Cant write " + quoted + " file: " + tooLong + ".");
    struct stat entry {};
    // lstat sees the link itself and stat sees where it leads, so a name that lstat finds but stat
    // cannot follow is a link that leads to no file.
    if (!fullPath.IsEmpty() && ::lstat(c(fullPath), &entry) == 0)
    {
        struct stat target {};
        if (::stat(c(fullPath), &target) != 0)
            ZET_THROW(quoted + " is a symbolic link that leads to no file");
        if (S_ISDIR(target.st_mode))
            ZET_THROW(quoted + " is a folder");
        if (!overwrite)
            ZET_THROW("File already exists " + quoted);
        if (auto const trash = Trash::CanTake(fullPath); !trash)
            ZET_THROW(trashRefusal(quoted, trash.reason));
    }
    // A missing folder is made when the file is created, and says then if it cannot be.
    if (::access(c(getPathUpToLastSlash()), W_OK) != 0 && errno != ENOENT)
        ZET_THROW("Couldnt open file " + quoted + ": " + std::strerror(errno));
}

bool File::OverwriteIfNeeded(bool overwrite, TrashNotice const& movedToTrash) const
{
    CheckCanTakeNewFile(overwrite);
    // Folders and links that lead to no file were already refused by the check, so only a file
    // reaches the trash here.
    if (ExistsAsFile())
    {
        // The replaced file goes to the trash, never destroyed.
        if (auto const trash = Trash::MoveToTrash(fullPath); !trash && exists())
            ZET_THROW(trashRefusal(fullPath.Quoted('"'), trash.reason));
        if (movedToTrash)
            movedToTrash(*this);
    }
    return true;
}

} // namespace zet
