#pragma once

#include <cstdint>

namespace zet
{

/** The kernel copies between a buffer and a file's cached pages fastest when both start at
    the same place within a cache line; at different places a copy takes half as long again
    or more. A buffer meant for the bytes at some file position is placed in step with it. */
class CacheLinePlacement
{
public:
    static constexpr unsigned long long lineBytes = 64;

    /** Bytes to allocate for size bytes placed anywhere within a line. */
    static constexpr unsigned long long RoomFor(unsigned long long size) { return size + 2 * lineBytes; }

    /** Where, within RoomFor bytes allocated at start, the bytes that lie at filePosition
        in their file begin. */
    static char* Place(char* start, unsigned long long filePosition)
    {
        auto const address = reinterpret_cast<std::uintptr_t>(start);
        std::uintptr_t const lineStart = (address + lineBytes - 1) & ~static_cast<std::uintptr_t>(lineBytes - 1);
        return start + (lineStart - address) + filePosition % lineBytes;
    }
};

} // namespace zet
