#pragma once

#include "zet/text/String.h"

namespace zet
{

/** The library's version text. */
class ApiInfos
{
public:
    /** "libzet v5.0.0", followed by " (32-bit float)" with precision. */
    static String GetVersion(bool withPrecision);

    /** The width of the sample type: "32-bit float". */
    static String GetFloatingPointPrecisionString();
};

} // namespace zet
