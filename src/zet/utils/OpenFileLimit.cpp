#include "zet/utils/OpenFileLimit.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/resource.h>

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
    // New descriptors take the lowest free numbers: those open now and the limit tell
    // how many more can be opened.
    DIR* const listing = ::opendir("/dev/fd");
    if (listing == nullptr)
        // Not even one more when the limit is reached; otherwise the opens will tell.
        return errno != EMFILE;
    unsigned long openNow = 0;
    while (dirent const* entry = ::readdir(listing))
        if (entry->d_name[0] != '.')
            ++openNow;
    ::closedir(listing);
    --openNow; // the listing's own

    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return true;
    if (openNow > limit.rlim_max || numFiles > limit.rlim_max - openNow)
        return false;
    rlim_t const needed = openNow + numFiles;
    if (limit.rlim_cur >= needed)
        return true;
    limit.rlim_cur = std::min(needed + spareFiles, limit.rlim_max);
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

} // namespace zet::OpenFileLimit
