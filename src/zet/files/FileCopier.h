#pragma once

#include "zet/text/String.h"

namespace zet
{

/** Copies a file's bytes with plain descriptor reads and writes. */
class FileCopier
{
public:
    /** Copies the regular file at source to destination, which must not exist yet; the
        permission bits go along. On failure nothing is left at destination. */
    static bool CopyRegularFile(String const& source, String const& destination);
};

} // namespace zet
