#include "zet/utils/ApiInfos.h"

namespace zet
{
namespace
{
constexpr unsigned int majorVersion = 5;
constexpr unsigned int minorVersion = 0;
constexpr unsigned int patchVersion = 0;

// Samples travel between readers, buffers and writers as this type.
using Sample = float;
} // namespace

String ApiInfos::GetVersion(bool withPrecision)
{
    String version("libzet v");
    version << String(majorVersion) << "." << String(minorVersion) << "." << String(patchVersion);
    if (withPrecision)
        version << " (" << GetFloatingPointPrecisionString() << ")";
    return version;
}

String ApiInfos::GetFloatingPointPrecisionString()
{
    return String(static_cast<unsigned int>(sizeof(Sample) * 8)) + "-bit float";
}

} // namespace zet
