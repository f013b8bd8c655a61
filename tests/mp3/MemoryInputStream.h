/*
 * Serves an in-memory byte vector through the InputStream interface, with one read position that
 * Read advances and SetPosition moves, both kept between zero and the length.
 */
#pragma once

#include "files/InputStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

/** An input stream over bytes held in memory, standing in for a file. */
class MemoryInputStream : public zet::InputStream
{
public:
    explicit MemoryInputStream(std::vector<unsigned char> content) : bytes(std::move(content)) {}

    long long GetTotalLength() override { return static_cast<long long>(bytes.size()); }
    bool IsExhausted() override { return position >= GetTotalLength(); }
    long long Read(void* destination, long long numBytes) override
    {
        /* Copies at most what remains; a negative numBytes, or a position at the end, reads
           nothing and returns 0. */
        long long const count = std::clamp<long long>(GetTotalLength() - position, 0, std::max(numBytes, 0LL));
        if (count > 0)
            std::memcpy(destination, bytes.data() + position, static_cast<std::size_t>(count));
        position += count;
        return count;
    }
    long long GetPosition() override { return position; }
    bool SetPosition(long long newPosition) override
    {
        /* Out-of-range positions are clamped rather than refused, so this always reports success. */
        position = std::clamp<long long>(newPosition, 0, GetTotalLength());
        return true;
    }

private:
    std::vector<unsigned char> bytes;
    long long position = 0;
};
