#pragma once

#include "zet/text/String.h"

namespace zet
{

/** Facts about the platform the program runs on. */
class SystemInfos
{
public:
    /** The kernel's name alone, such as "Linux". */
    static String GetOperatingSystemNameWithoutVersion();
};

} // namespace zet
