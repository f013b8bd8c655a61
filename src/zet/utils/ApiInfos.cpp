#include "zet/utils/ApiInfos.h"

namespace zet
{
namespace
{
// The build gives the project's version, so that the library and the tool never disagree.
constexpr unsigned int majorVersion = ZET_VERSION_MAJOR;
constexpr unsigned int minorVersion = ZET_VERSION_MINOR;
constexpr unsigned int patchVersion = ZET_VERSION_PATCH;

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
