#include "zet/files/BufferedInputStream.h"

#include "zet/utils/Allocation.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zet
{

BufferedInputStream::BufferedInputStream(std::unique_ptr<InputStream> source_, int bufferSize)
    : source(std::move(source_)), position(source->GetPosition())
{
    ResizeVector(buffer, static_cast<unsigned long>(std::max(1, bufferSize)));
}

bool BufferedInputStream::SetPosition(long long newPosition)
{
    position = std::clamp(newPosition, 0LL, std::max(0LL, GetTotalLength()));
    return true;
}

long long BufferedInputStream::readSource(void* destination, long long numBytes)
{
    source->SetPosition(position);
    if (source->GetPosition() != position)
        return 0;
    // An error counts as nothing read; never more than asked, so what is buffered stays
    // inside the buffer.
    return std::clamp(source->Read(destination, numBytes), 0LL, numBytes);
}

long long BufferedInputStream::Read(void* destination, long long numBytes)
{
    auto* const bytes = static_cast<char*>(destination);
    auto const capacity = static_cast<long long>(buffer.size());
    long long done = 0;
    // A source that gave less than asked has no more for now: asking again costs a call.
    bool sourceCameShort = false;
    while (done < numBytes)
    {
        if (isBuffered())
        {
            long long const count = std::min(numBytes - done, bufferEnd - position);
            std::memcpy(bytes + done, buffer.data() + (position - bufferStart), static_cast<std::size_t>(count));
            done += count;
            position += count;
            continue;
        }
        if (sourceCameShort)
            break;
        long long const wanted = numBytes - done;
        if (wanted >= capacity)
        {
            // Copying through the buffer would only add work.
            long long const count = readSource(bytes + done, wanted);
            sourceCameShort = count < wanted;
            done += count;
            position += count;
            continue;
        }
        bufferStart = position;
        bufferEnd = bufferStart + readSource(buffer.data(), capacity);
        sourceCameShort = bufferEnd - bufferStart < capacity;
    }
    return done;
}

} // namespace zet
