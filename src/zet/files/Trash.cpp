#include "zet/files/Trash.h"

#include "zet/files/File.h"
#include "zet/files/FileDescriptor.h"
#include "zet/files/Mount.h"
#include "zet/files/PathLimits.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

/** What the system answered about path, for the user. */
String failureAt(String const& path, int error)
{
    return path.Quoted('"') + ": " + std::strerror(error);
}

/** Creates path and its missing ancestors, owner-only as the XDG base-directory rules
    ask; empty when done, else why not. */
String makePrivateDirectories(String const& path)
{
    if (isDirectory(path))
        return String();
    String const parent = parentOf(path);
    if (parent != path)
        if (String const reason = makePrivateDirectories(parent); !reason.IsEmpty())
            return reason;
    if (::mkdir(c(path), 0700) == 0 || (errno == EEXIST && isDirectory(path)))
        return String();
    return failureAt(path, errno == EEXIST ? ENOTDIR : errno);
}

String makeTrashSubdirectories(String const& trash)
{
    String const reason = makePrivateDirectories(joined(trash, "files"));
    return reason.IsEmpty() ? makePrivateDirectories(joined(trash, "info")) : reason;
}

/** Why makePrivateDirectories would fail or leave a folder we cannot write in; empty
    when it would not. */
String whyPrivateDirectoriesCannotBeMade(String const& path)
{
    struct stat info {};
    if (::stat(c(path), &info) == 0)
    {
        if (!S_ISDIR(info.st_mode))
            return failureAt(path, ENOTDIR);
        return ::access(c(path), W_OK | X_OK) == 0 ? String() : failureAt(path, errno);
    }
    if (errno != ENOENT)
        return failureAt(path, errno);
    String const parent = parentOf(path);
    return parent != path ? whyPrivateDirectoriesCannotBeMade(parent) : failureAt(path, ENOENT);
}

String whyTrashSubdirectoriesCannotBeMade(String const& trash)
{
    String const reason = whyPrivateDirectoriesCannotBeMade(joined(trash, "files"));
    return reason.IsEmpty() ? whyPrivateDirectoriesCannotBeMade(joined(trash, "info")) : reason;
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

/** A trash directory, or why none can be had. */
struct TrashDirectory
{
    String path;
    String reason;
};

/** trash, a directory in parent, created when missing (or, asked without creating, one
    that can be); refused unless it is a real directory of ours, so nobody else can plant
    one to receive our files. */
TrashDirectory ownTrashDirectory(String const& trash, String const& parent, bool mayCreate)
{
    struct stat info {};
    if (!mayCreate && ::lstat(c(trash), &info) != 0)
    {
        if (errno != ENOENT)
            return {String(), failureAt(trash, errno)};
        if (::access(c(parent), W_OK | X_OK) != 0)
            return {String(), failureAt(parent, errno)};
        return {trash, String()};
    }
    if (mayCreate && ::mkdir(c(trash), 0700) != 0 && errno != EEXIST)
        return {String(), failureAt(trash, errno)};
    if (::lstat(c(trash), &info) != 0)
        return {String(), failureAt(trash, errno)};
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return {String(), trash.Quoted('"') + " is not a folder of this user's"};
    return {trash, String()};
}

/** The trash at the top of a mount, as freedesktop.org lays it out: $topdir/.Trash/$uid
    when an administrator made $topdir/.Trash for all users (a real directory, not a link,
    with the sticky bit so that no user can remove another's items), else
    $topdir/.Trash-$uid. */
TrashDirectory topDirectoryTrash(String const& topDirectory, bool mayCreate)
{
    String const user(static_cast<unsigned long>(::getuid()));
    String const shared = joined(topDirectory, ".Trash");
    struct stat info {};
    if (::lstat(c(shared), &info) == 0 && S_ISDIR(info.st_mode) && (info.st_mode & S_ISVTX) != 0)
    {
        TrashDirectory trash = ownTrashDirectory(joined(shared, user), shared, mayCreate);
        if (!trash.path.IsEmpty())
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

String infoPathOf(String const& trash, String const& candidate)
{
    return joined(joined(trash, "info"), candidate + ".trashinfo");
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

/** An item as the trash sees it: its canonical path, its canonical folder and the mount
    that holds it, its name, the trash it goes to and, for a trash at the top of a mount,
    that top directory. When the item cannot go anywhere, only why. */
struct Placement
{
    String item;
    String folder;
    std::optional<Mount> mount;
    String name;
    String trash;
    String topDirectory;
    String refusal;
};

/** Where the trash records that the item came from: its absolute path in the home trash,
    its path from the top directory in a trash at the top of a mount, so that the mount
    may be mounted elsewhere. */
String recordedPath(Placement const& placement)
{
    if (placement.topDirectory.IsEmpty())
        return placement.item;
    unsigned long const prefix = placement.topDirectory == "/" ? 1 : placement.topDirectory.Length() + 1;
    return placement.item.SubString(prefix);
}

enum class Move
{
    done,
    failed,
    /** rename answered that the trash lies on another mount. */
    acrossMounts,
};

/** Claims a name in the trash by creating its .trashinfo exclusively, then renames the
    item to it. reason hears why a failed move failed. */
Move moveInto(Placement const& placement, String& reason)
{
    String const info =
        "[Trash Info]\nPath=" + encodedPath(recordedPath(placement)) + "\nDeletionDate=" + deletionDate() + "\n";
    auto const infoSize = static_cast<unsigned long long>(info.Length());

    for (unsigned int n = 1; n <= maximumNameAttempts; ++n)
    {
        String const candidate = candidateName(placement.name, n);
        String const infoPath = infoPathOf(placement.trash, candidate);
        FileDescriptor infoFile(::open(c(infoPath), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!infoFile.IsOpen())
        {
            if (errno == EEXIST)
                continue;
            reason = failureAt(infoPath, errno);
            return Move::failed;
        }
        bool const written = infoFile.WriteAll(c(info), infoSize) == infoSize;
        int const writeError = errno;
        if (!infoFile.Close() || !written)
        {
            reason = failureAt(infoPath, written ? errno : writeError);
            ::unlink(c(infoPath));
            return Move::failed;
        }

        String const destination = joined(joined(placement.trash, "files"), candidate);
        if (renameWithoutReplacing(placement.item, destination) == 0)
            return Move::done;
        int const error = errno;
        ::unlink(c(infoPath));
        // EEXIST: an item without its .trashinfo holds that name; try the next one.
        if (error != EEXIST)
        {
            reason = failureAt(destination, error);
            return error == EXDEV ? Move::acrossMounts : Move::failed;
        }
    }
    reason = "every name for " + placement.name.Quoted('"') + " in " + placement.trash.Quoted('"') + " is taken";
    return Move::failed;
}

/** The first name that moveInto would find free for the item, or why none fits. */
String whyNoNameFits(Placement const& placement)
{
    for (unsigned int n = 1; n <= maximumNameAttempts; ++n)
    {
        String const candidate = candidateName(placement.name, n);
        String const infoPath = infoPathOf(placement.trash, candidate);
        String const itemPath = joined(joined(placement.trash, "files"), candidate);
        struct stat info {};
        if (::lstat(c(infoPath), &info) == 0 || ::lstat(c(itemPath), &info) == 0)
            continue;
        for (String const& path : {infoPath, itemPath})
            if (String const tooLong = PathLimits::WhyTooLong(path); !tooLong.IsEmpty())
                return path.Quoted('"') + ": " + tooLong;
        return String();
    }
    return "every name for " + placement.name.Quoted('"') + " in " + placement.trash.Quoted('"') + " is taken";
}

/** Sends the item to the trash at the top of its mount. */
void useTopDirectoryTrash(Placement& placement, bool mayCreate)
{
    placement.topDirectory = topDirectoryOf(placement.folder, *placement.mount);
    TrashDirectory const trash = topDirectoryTrash(placement.topDirectory, mayCreate);
    placement.trash = trash.path;
    placement.refusal = trash.reason;
}

/** Where the item at path goes: the home trash when it lies on the home trash's mount,
    else the trash at the top of its own. mayCreate: a missing top-directory trash may be
    made. */
Placement placementOf(String const& path, bool mayCreate)
{
    Placement placement;
    if (!path.BeginsWith('/'))
    {
        placement.refusal = path.Quoted('"') + " is not an absolute path";
        return placement;
    }
    placement.name = path.SubString(static_cast<unsigned long>(path.IndexOfLastOccurence('/', false) + 1));
    if (placement.name.IsEmpty() || placement.name == "." || placement.name == "..")
    {
        placement.refusal = path.Quoted('"') + " names no item";
        return placement;
    }

    // A canonical folder: the walk to the mount point and the recorded path must not be
    // misled by "..", "." or symbolic links on the way.
    std::unique_ptr<char, decltype(&std::free)> const canonical(::realpath(c(parentOf(path)), nullptr), &std::free);
    if (canonical == nullptr)
    {
        placement.refusal = failureAt(parentOf(path), errno);
        return placement;
    }
    placement.folder = String(canonical.get());
    placement.item = joined(placement.folder, placement.name);
    struct stat itemInfo {};
    if (::lstat(c(placement.item), &itemInfo) != 0)
    {
        placement.refusal = failureAt(placement.item, errno);
        return placement;
    }

    // The item's entry lies in its folder, so the folder's mount is the one rename leaves.
    placement.mount = Mount::Of(placement.folder);
    placement.trash = homeTrash();
    if (!placement.mount.has_value())
        placement.refusal = "the mount of " + placement.folder.Quoted('"') + " cannot be found";
    else if (placement.trash.IsEmpty())
        placement.refusal = "no home folder is set for the trash";
    else if (mountOfNearestExisting(placement.trash) != placement.mount)
        useTopDirectoryTrash(placement, mayCreate);
    return placement;
}

Move moveIntoTrash(Placement const& placement, String& reason)
{
    reason = makeTrashSubdirectories(placement.trash);
    return reason.IsEmpty() ? moveInto(placement, reason) : Move::failed;
}
} // namespace

Trash::Answer Trash::MoveToTrash(String const& path)
{
    Placement placement = placementOf(path, true);
    if (!placement.refusal.IsEmpty())
        return {false, placement.refusal};
    String reason;
    Move const moved = moveIntoTrash(placement, reason);
    if (moved != Move::acrossMounts || !placement.topDirectory.IsEmpty())
        return {moved == Move::done, reason};
    // The home trash seemed to share the item's mount but does not (a trash folder that
    // links elsewhere, or a system that cannot tell mounts apart): the item's own mount
    // has a trash of its own.
    useTopDirectoryTrash(placement, true);
    if (!placement.refusal.IsEmpty())
        return {false, placement.refusal};
    return {moveIntoTrash(placement, reason) == Move::done, reason};
}

Trash::Answer Trash::CanTake(String const& path)
{
    Placement const placement = placementOf(path, false);
    String reason = placement.refusal;
    if (reason.IsEmpty())
        reason = whyTrashSubdirectoriesCannotBeMade(placement.trash);
    if (reason.IsEmpty())
        reason = whyNoNameFits(placement);
    return {reason.IsEmpty(), reason};
}

} // namespace zet
