#include "zet/files/Trash.h"

#include "zet/files/File.h"
#include "zet/files/FileDescriptor.h"
#include "zet/files/Mount.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zet
{
namespace
{
// Gives up after this many names taken by earlier items of the same name.
constexpr unsigned int maximumNameAttempts = 10000;

char const* c(String const& text)
{
    return text.GetCharPointer().GetAddress();
}

/** The directory part of a canonical absolute path. */
String parentOf(String const& path)
{
    long const lastSlash = path.IndexOfLastOccurence('/', false);
    return lastSlash <= 0 ? String("/") : path.SubString(0, static_cast<unsigned long>(lastSlash));
}

String joined(String const& directory, String const& name)
{
    return directory.EndsWith('/') ? directory + name : directory + "/" + name;
}

bool isDirectory(String const& path)
{
    struct stat info {};
    return ::stat(c(path), &info) == 0 && S_ISDIR(info.st_mode);
}

/** Creates path and its missing ancestors, owner-only as the XDG base-directory rules
    ask. */
bool makePrivateDirectories(String const& path)
{
    if (isDirectory(path))
        return true;
    String const parent = parentOf(path);
    if (parent != path && !makePrivateDirectories(parent))
        return false;
    return ::mkdir(c(path), 0700) == 0 || (errno == EEXIST && isDirectory(path));
}

bool makeTrashSubdirectories(String const& trash)
{
    return makePrivateDirectories(joined(trash, "files")) && makePrivateDirectories(joined(trash, "info"));
}

/** Whether makePrivateDirectories would succeed and leave a folder we can write in. */
bool canMakePrivateDirectories(String const& path)
{
    struct stat info {};
    if (::stat(c(path), &info) == 0)
        return S_ISDIR(info.st_mode) && ::access(c(path), W_OK | X_OK) == 0;
    if (errno != ENOENT)
        return false;
    String const parent = parentOf(path);
    return parent != path && canMakePrivateDirectories(parent);
}

bool canMakeTrashSubdirectories(String const& trash)
{
    return canMakePrivateDirectories(joined(trash, "files")) && canMakePrivateDirectories(joined(trash, "info"));
}

String homeTrash()
{
    char const* const dataHome = std::getenv("XDG_DATA_HOME");
    // XDG base-directory rules ignore a relative value.
    if (dataHome != nullptr && dataHome[0] == '/')
        return joined(String(dataHome), "Trash");
    String const home = File::GetUserHomeDirectory().GetFullPathName();
    if (!home.BeginsWith('/'))
        return String();
    return joined(home, ".local/share/Trash");
}

/** The mount of path, or of its nearest existing ancestor, where it would be created. */
std::optional<Mount> mountOfNearestExisting(String path)
{
    struct stat info {};
    while (::stat(c(path), &info) != 0 && path != "/")
        path = parentOf(path);
    std::unique_ptr<char, decltype(&std::free)> const canonical(::realpath(c(path), nullptr), &std::free);
    return canonical == nullptr ? std::nullopt : Mount::Of(String(canonical.get()));
}

/** The mount point above the canonical directory: its highest ancestor on the same mount. */
String topDirectoryOf(String const& directory, Mount const& mount)
{
    String top = directory;
    while (top != "/")
    {
        String const parent = parentOf(top);
        if (Mount::Of(parent) != mount)
            break;
        top = parent;
    }
    return top;
}

/** trash, a directory in parent, created when missing (or, asked without creating, one
    that can be); refused unless it is a real directory of ours, so nobody else can plant
    one to receive our files. */
String ownTrashDirectory(String const& trash, String const& parent, bool mayCreate)
{
    struct stat info {};
    if (!mayCreate && ::lstat(c(trash), &info) != 0)
        return errno == ENOENT && ::access(c(parent), W_OK | X_OK) == 0 ? trash : String();
    if (mayCreate && ::mkdir(c(trash), 0700) != 0 && errno != EEXIST)
        return String();
    if (::lstat(c(trash), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return String();
    return trash;
}

/** The trash at the top of a mount, as freedesktop.org lays it out: $topdir/.Trash/$uid
    when an administrator made $topdir/.Trash for all users (a real directory, not a link,
    with the sticky bit so that no user can remove another's items), else
    $topdir/.Trash-$uid. */
String topDirectoryTrash(String const& topDirectory, bool mayCreate)
{
    String const user(static_cast<unsigned long>(::getuid()));
    String const shared = joined(topDirectory, ".Trash");
    struct stat info {};
    if (::lstat(c(shared), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0)
    {
        String const trash = ownTrashDirectory(joined(shared, user), shared, mayCreate);
        if (!trash.IsEmpty())
            return trash;
    }
    return ownTrashDirectory(joined(topDirectory, ".Trash-" + user), topDirectory, mayCreate);
}

String deletionDate()
{
    std::time_t const now = std::time(nullptr);
    std::tm local {};
    char text[32];
    if (::localtime_r(&now, &local) == nullptr || std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%S", &local) == 0)
        return String();
    return String(text);
}

/** The n-th name for an item: "take.wav", "take.2.wav", "take.3.wav" … */
String candidateName(String const& name, unsigned int n)
{
    if (n == 1)
        return name;
    String const number = "." + String(n);
    long const lastDot = name.IndexOfLastOccurence('.', false);
    if (lastDot <= 0)
        return name + number;
    auto const dot = static_cast<unsigned long>(lastDot);
    return name.SubString(0, dot) + number + name.SubString(dot);
}

/** rename that fails with EEXIST instead of replacing what is at to. */
int renameWithoutReplacing(String const& from, String const& to)
{
    int const result = ::renameat2(AT_FDCWD, c(from), AT_FDCWD, c(to), RENAME_NOREPLACE);
    if (result == 0 || (errno != EINVAL && errno != ENOSYS))
        return result;
    // The file system cannot refuse for us: look first.
    struct stat info {};
    if (::lstat(c(to), &info) == 0)
    {
        errno = EEXIST;
        return -1;
    }
    return ::rename(c(from), c(to));
}

/** Percent-encodes everything but RFC 3986 unreserved characters and "/". */
String encodedPath(String const& path)
{
    static char const hexDigits[] = "0123456789ABCDEF";
    String encoded;
    for (unsigned long i = 0; i < path.Length(); ++i)
    {
        auto const byte = static_cast<unsigned char>(path[i]);
        bool const kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                          byte == '-' || byte == '.' || byte == '_' || byte == '~' || byte == '/';
        if (kept)
            encoded.Append(static_cast<char>(byte));
        else
        {
            encoded.Append('%');
            encoded.Append(hexDigits[byte >> 4]);
            encoded.Append(hexDigits[byte & 0x0F]);
        }
    }
    return encoded;
}

enum class Move
{
    done,
    failed,
    /** rename answered that the trash lies on another mount. */
    acrossMounts,
};

/** Claims a name in trash by creating its .trashinfo exclusively, then renames the item
    to it. */
Move moveInto(String const& trash, String const& item, String const& name)
{
    String const info = "[Trash Info]\nPath=" + encodedPath(item) + "\nDeletionDate=" + deletionDate() + "\n";
    auto const infoSize = static_cast<unsigned long long>(info.Length());

    for (unsigned int n = 1; n <= maximumNameAttempts; ++n)
    {
        String const candidate = candidateName(name, n);
        String const infoPath = joined(joined(trash, "info"), candidate + ".trashinfo");
        FileDescriptor infoFile(::open(c(infoPath), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!infoFile.IsOpen())
        {
            if (errno == EEXIST)
                continue;
            return Move::failed;
        }
        bool const written = infoFile.WriteAll(c(info), infoSize) == infoSize;
        if (!infoFile.Close() || !written)
        {
            ::unlink(c(infoPath));
            return Move::failed;
        }

        if (renameWithoutReplacing(item, joined(joined(trash, "files"), candidate)) == 0)
            return Move::done;
        int const error = errno;
        ::unlink(c(infoPath));
        // EEXIST: an item without its .trashinfo holds that name; try the next one.
        if (error != EEXIST)
            return error == EXDEV ? Move::acrossMounts : Move::failed;
    }
    return Move::failed;
}
} // namespace

namespace
{
/** An item as the trash sees it: its canonical path, its canonical folder and the mount
    that holds it, its name, and the trash it goes to. */
struct Placement
{
    String item;
    String folder;
    Mount mount;
    String name;
    String trash;
};

/** Where the item at path goes: the home trash when it lies on the home trash's mount,
    else the trash at the top of its own. mayCreate: a missing top-directory trash may be
    made. */
std::optional<Placement> placementOf(String const& path, bool mayCreate)
{
    if (!path.BeginsWith('/'))
        return std::nullopt;
    String const name = path.SubString(static_cast<unsigned long>(path.IndexOfLastOccurence('/', false) + 1));
    if (name.IsEmpty() || name == "." || name == "..")
        return std::nullopt;

    // A canonical folder: the walk to the mount point and the recorded path must not be
    // misled by "..", "." or symbolic links on the way.
    std::unique_ptr<char, decltype(&std::free)> const canonical(::realpath(c(parentOf(path)), nullptr), &std::free);
    if (canonical == nullptr)
        return std::nullopt;
    String const folder(canonical.get());
    String const item = joined(folder, name);
    struct stat itemInfo {};
    if (::lstat(c(item), &itemInfo) != 0)
        return std::nullopt;

    // The item's entry lies in its folder, so the folder's mount is the one rename leaves.
    auto const itemMount = Mount::Of(folder);
    String trash = homeTrash();
    if (!itemMount.has_value() || trash.IsEmpty())
        return std::nullopt;
    if (mountOfNearestExisting(trash) != itemMount)
        trash = topDirectoryTrash(topDirectoryOf(folder, *itemMount), mayCreate);
    if (trash.IsEmpty())
        return std::nullopt;
    return Placement{item, folder, *itemMount, name, trash};
}

Move moveIntoTrash(Placement const& placement)
{
    if (!makeTrashSubdirectories(placement.trash))
        return Move::failed;
    return moveInto(placement.trash, placement.item, placement.name);
}
} // namespace

bool Trash::MoveToTrash(String const& path)
{
    auto placement = placementOf(path, true);
    if (!placement.has_value())
        return false;
    Move const moved = moveIntoTrash(*placement);
    if (moved != Move::acrossMounts)
        return moved == Move::done;
    // The home trash seemed to share the item's mount but does not (a trash folder that
    // links elsewhere, or a system that cannot tell mounts apart): the item's own mount
    // has a trash of its own.
    String const ownTrash = topDirectoryTrash(topDirectoryOf(placement->folder, placement->mount), true);
    if (ownTrash.IsEmpty() || ownTrash == placement->trash)
        return false;
    placement->trash = ownTrash;
    return moveIntoTrash(*placement) == Move::done;
}

bool Trash::CanTake(String const& path)
{
    auto const placement = placementOf(path, false);
    return placement.has_value() && canMakeTrashSubdirectories(placement->trash);
}

} // namespace zet
