/*
 * Reads the kernel name from uname, falling back to "unknown" when the call fails.
 */
#include "zet/utils/SystemInfos.h"

#include <sys/utsname.h>

namespace zet
{

String SystemInfos::GetOperatingSystemNameWithoutVersion()
{
    utsname names{};
    if (uname(&names) != 0)
        return String("unknown");
    return String(names.sysname);
}

} // namespace zet
