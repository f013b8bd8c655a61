/*
 * Finds an identity for the mount that holds a path. It tries the statx mount id first, then the
 * mount id of the longest mount point in /proc/self/mountinfo that holds the path, and last the
 * device number. IdInTable parses each table line and undoes the octal escapes in mount points
 * before matching them.
 */
#include "zet/files/Mount.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace zet
{
namespace
{
/** A mount point as the mount table writes it, with space, tab, newline and backslash
    as octal escapes. */
std::string unescapedMountPoint(std::string const& field)
{
    auto const isOctal = [](char digit) { return digit >= '0' && digit <= '7'; };
    std::string point;
    for (std::size_t i = 0; i < field.size(); ++i)
    {
        // i + 3 < size makes sure three digits follow the backslash.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3]))
        {
            // "\040" gives 0*64 + 4*8 + 0 = 32, a space.
            point += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        }
        else
            point += field[i];
    }
    return point;
}
} // namespace

std::optional<Mount> Mount::Of(String const& canonicalPath)
{
    char const* const path = canonicalPath.GetCharPointer().GetAddress();
    struct statx details {};
    // AT_NO_AUTOMOUNT keeps the lookup from triggering an automount. The mask check covers kernels
    // that return success without filling in the mount id.
    if (::statx(AT_FDCWD, path, AT_NO_AUTOMOUNT, STATX_MNT_ID, &details) == 0 && (details.stx_mask & STATX_MNT_ID) != 0)
        return Mount(true, details.stx_mnt_id);
    struct stat info {};
    if (::stat(path, &info) != 0)
        return std::nullopt;
    std::ifstream table("/proc/self/mountinfo");
    if (auto const id = IdInTable(table, path))
        return Mount(true, *id);
    // isMountId false keeps a device number from ever equalling a mount id that has the same
    // value.
    return Mount(false, static_cast<unsigned long long>(info.st_dev));
}

std::optional<unsigned long long> Mount::IdInTable(std::istream& table, std::string const& canonicalPath)
{
    std::optional<unsigned long long> found;
    std::size_t longest = 0;
    for (std::string line; std::getline(table, line);)
    {
        // Mount id, parent id, device, root, mount point, …
        std::istringstream fields(line);
        std::string id, parent, device, root, pointField;
        // Lines with fewer than five fields are skipped.
        if (!(fields >> id >> parent >> device >> root >> pointField))
            continue;
        std::string const point = unescapedMountPoint(pointField);
        // The match must end at a slash, so "/mnt/a" does not hold "/mnt/ab".
        bool const holds = point == "/" || canonicalPath == point ||
                           (canonicalPath.starts_with(point) && canonicalPath[point.size()] == '/');
        // With >=, a later mount at the same point wins: it is the one stacked on top.
        if (holds && point.size() >= longest)
        {
            longest = point.size();
            found = std::strtoull(id.c_str(), nullptr, 10);
        }
    }
    return found;
}

} // namespace zet
