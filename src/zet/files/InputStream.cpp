#include "zet/files/InputStream.h"

#include "zet/containers/MemoryBlock.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace zet
{
namespace
{
/** Reads width bytes; false when fewer arrive. */
template <unsigned int width>
bool readBytes(InputStream& stream, unsigned char (&bytes)[width])
{
    return stream.Read(bytes, width) == width;
}

template <typename Result, unsigned int width>
Result littleEndian(unsigned char const (&bytes)[width])
{
    std::uint64_t value = 0;
    for (unsigned int i = width; i-- > 0;)
        value = (value << 8) | bytes[i];
    return static_cast<Result>(value);
}

template <typename Result, unsigned int width>
Result bigEndian(unsigned char const (&bytes)[width])
{
    std::uint64_t value = 0;
    for (unsigned int i = 0; i < width; ++i)
        value = (value << 8) | bytes[i];
    return static_cast<Result>(value);
}

template <typename Result, unsigned int width, bool isBigEndian>
Result readValue(InputStream& stream)
{
    unsigned char bytes[width];
    if (!readBytes(stream, bytes))
        return 0;
    return isBigEndian ? bigEndian<Result>(bytes) : littleEndian<Result>(bytes);
}
} // namespace

char InputStream::ReadByte()
{
    return readValue<char, 1, false>(*this);
}

short InputStream::ReadShort()
{
    return readValue<short, 2, false>(*this);
}

short InputStream::ReadShortBigEndian()
{
    return readValue<short, 2, true>(*this);
}

int InputStream::ReadInt()
{
    return readValue<int, 4, false>(*this);
}

int InputStream::ReadIntBigEndian()
{
    return readValue<int, 4, true>(*this);
}

unsigned int InputStream::ReadUnsignedInt()
{
    return readValue<unsigned int, 4, false>(*this);
}

unsigned int InputStream::ReadUnsignedIntBigEndian()
{
    return readValue<unsigned int, 4, true>(*this);
}

long long InputStream::ReadInt64()
{
    return readValue<long long, 8, false>(*this);
}

long long InputStream::ReadFully(void* destination, long long numBytes)
{
    auto* bytes = static_cast<char*>(destination);
    long long done = 0;
    while (done < numBytes)
    {
        long long const got = Read(bytes + done, numBytes - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

void InputStream::SkipNextBytes(long long numBytes)
{
    // Reading in chunks ends where byte-by-byte reads would, without a call per byte,
    // and stops at the end of the stream instead of spinning on a huge count.
    char ignored[4096];
    while (numBytes > 0)
    {
        long long const chunk = std::min<long long>(numBytes, sizeof(ignored));
        if (Read(ignored, chunk) < chunk)
            return;
        numBytes -= chunk;
    }
}

long long InputStream::ReadIntoMemoryBlock(MemoryBlock& block, long numBytes)
{
    // Never more than the stream still holds: a size field read from a file must not
    // decide how much memory is taken.
    long long const remaining = std::max(0LL, GetTotalLength() - GetPosition());
    long long const count = (numBytes < 0 || numBytes > remaining) ? remaining : numBytes;
    if (count < 1)
        return 0;
    long long const bounded = std::min<long long>(count, std::numeric_limits<std::int32_t>::max());
    block.SetSize(static_cast<unsigned long>(bounded), false);
    return Read(block.GetData(), bounded);
}

} // namespace zet
