#include "zet/utils/OpenFileLimit.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/resource.h>
#include <vector>

namespace zet::OpenFileLimit
{
namespace
{
// Raised with room to spare for what holds a descriptor for a moment (the time zone, a
// trash entry, the sanitizers' memory checks).
constexpr rlim_t spareFiles = 16;
} // namespace

bool MakeRoomFor(unsigned long numFiles)
{
    DIR* const listing = ::opendir("/dev/fd");
    if (listing == nullptr)
        // Not even one more when the limit is reached; otherwise the opens will tell.
        return errno != EMFILE;
    int const listingsOwn = ::dirfd(listing);
    std::vector<rlim_t> openNow;
    while (dirent const* entry = ::readdir(listing))
    {
        if (entry->d_name[0] == '.')
            continue;
        if (long const number = std::strtol(entry->d_name, nullptr, 10); number != listingsOwn)
            openNow.push_back(static_cast<rlim_t>(number));
    }
    ::closedir(listing);
    std::sort(openNow.begin(), openNow.end());

    // New descriptors take the lowest free numbers, and only numbers below the soft limit
    // are given: the limit must reach past numFiles free numbers. Descriptors at or above
    // it take none of them.
    rlim_t needed = numFiles;
    for (rlim_t const number : openNow)
    {
        if (number >= needed)
            break;
        ++needed;
    }

    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return true;
    if (limit.rlim_cur >= needed)
        return true;
    if (needed > limit.rlim_max)
        return false;
    limit.rlim_cur = std::min(needed + spareFiles, limit.rlim_max);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace zet::OpenFileLimit
