#include "zet/files/PathLimits.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zet::PathLimits
{
namespace
{
char const* c(String const& text)
{
    return text.GetCharPointer().GetAddress();
}

String folderOf(String const& path)
{
    long const lastSlash = path.IndexOfLastOccurence('/', false);
    return lastSlash <= 0 ? String("/") : path.SubString(0, static_cast<unsigned long>(lastSlash));
}

/** The folder itself when it exists, else its nearest ancestor that does: the one whose
    file system the missing folders would be made on. */
String nearestExisting(String folder)
{
    struct stat info {};
    while (::stat(c(folder), &info) != 0 && folder != "/")
        folder = folderOf(folder);
    return folder;
}

/** pathconf's answer, or none (-1) where the system sets no limit. */
long limitOf(String const& folder, int name)
{
    errno = 0;
    return ::pathconf(c(folder), name);
}

String tooLong(char const* what, unsigned long length, String const& folder, long limit)
{
    return String("its ") + what + " is " + String(length) + " bytes long, and " + folder.Quoted('"') + " takes " +
           what + "s of " + String(limit) + " bytes at most";
}
} // namespace

String WhyTooLong(String const& path)
{
    String const folder = folderOf(path);
    String const existing = nearestExisting(folder);
    unsigned long const nameLength = path.Length() - folder.Length() - (folder == "/" ? 0 : 1);
    if (long const limit = limitOf(existing, _PC_NAME_MAX); limit > 0 && nameLength > static_cast<unsigned long>(limit))
        return tooLong("name", nameLength, existing, limit);
    // The limit counts the terminating null byte.
    if (long const limit = limitOf(existing, _PC_PATH_MAX); limit > 0 && path.Length() >= static_cast<unsigned long>(limit))
        return tooLong("path", path.Length(), existing, limit - 1);
    return String();
}

} // namespace zet::PathLimits
