#pragma once

#include "zet/files/InputStream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace zet::test
{

/** An InputStream over bytes held in memory, positioned like a file reader (positions are
    clamped to the content). It remembers the largest read asked of it, so a test can tell
    whether a parser trusted a size field beyond what the stream holds. */
class MemoryInputStream : public InputStream
{
public:
    explicit MemoryInputStream(std::vector<unsigned char> content) : bytes(std::move(content)) {}
    explicit MemoryInputStream(std::string const& content) : bytes(content.begin(), content.end()) {}

    long long GetTotalLength() override { return size(); }
    bool IsExhausted() override { return position >= size(); }
    long long GetPosition() override { return position; }

    bool SetPosition(long long newPosition) override
    {
        position = std::clamp(newPosition, 0LL, size());
        return true;
    }

    long long Read(void* destination, long long numBytes) override
    {
        largestReadRequest = std::max(largestReadRequest, numBytes);
        long long const count = std::min(numBytes, size() - position);
        if (count < 1)
            return 0;
        std::memcpy(destination, bytes.data() + position, static_cast<std::size_t>(count));
        position += count;
        return count;
    }

    long long GetLargestReadRequest() const { return largestReadRequest; }

private:
    long long size() const { return static_cast<long long>(bytes.size()); }

    std::vector<unsigned char> bytes;
    long long position = 0;
    long long largestReadRequest = 0;
};

} // namespace zet::test
