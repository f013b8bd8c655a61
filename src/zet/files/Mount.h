#pragma once

#include "zet/text/String.h"

#include <istream>
#include <optional>
#include <string>

namespace zet
{

/** The mount that a path lies on. Bind mounts of one file system share its device number
    but not its mount, and rename never crosses mounts: the mount id tells them apart,
    from statx where the kernel gives it, else from the mount table. Without either, only
    the device is known. */
class Mount
{
public:
    /** The mount of an existing canonical path; none when the path cannot be looked at. */
    static std::optional<Mount> Of(String const& canonicalPath);
    /** The mount id that a table in the form of /proc/self/mountinfo gives a canonical
        path: that of the last mount whose mount point holds the path, which covers the
        others. */
    static std::optional<unsigned long long> IdInTable(std::istream& table, std::string const& canonicalPath);

    bool operator==(Mount const&) const = default;

private:
    Mount(bool isMountId, unsigned long long key) : isMountId(isMountId), key(key) {}

    bool isMountId;
    unsigned long long key;
};

} // namespace zet
