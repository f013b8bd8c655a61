#pragma once

namespace zet::OpenFileLimit
{
/** Raises the soft limit of open files, up to the hard limit, so that at least
    numFiles descriptors can be open at once. */
void EnsureAtLeast(unsigned long numFiles);
} // namespace zet::OpenFileLimit
