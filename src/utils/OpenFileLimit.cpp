/*
 * Raises the soft open-file limit only when it is below the request. If getrlimit or setrlimit
 * fails, the limit stays as it was.
 */
#include "utils/OpenFileLimit.h"

#include <algorithm>
#include <sys/resource.h>

namespace zet::OpenFileLimit
{

void EnsureAtLeast(unsigned long numFiles)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= numFiles)
        return;
    limit.rlim_cur = std::min<rlim_t>(numFiles, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
}

} // namespace zet::OpenFileLimit
