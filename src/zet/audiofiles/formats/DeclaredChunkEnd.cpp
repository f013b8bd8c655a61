#include "zet/audiofiles/formats/DeclaredChunkEnd.h"

#include "zet/files/InputStream.h"

#include <cstring>

namespace zet::DeclaredChunkEnd
{
namespace
{
constexpr long long chunkHeaderSize = 8;
constexpr long long id3v1Size = 128;

/** Whether a chunk, or an ID3 tag, begins at position: one whose body the file holds, or,
    where the container's size says that more chunks follow, any chunk (a copy cut short
    cuts the last one). */
bool followsAt(InputStream& input, long long position, long long fileLength, bool bigEndian, long long containerEnd)
{
    unsigned char head[chunkHeaderSize];
    if (!input.SetPosition(position) || input.ReadFully(head, chunkHeaderSize) != chunkHeaderSize)
        return false;
    // ID3 version 2 to 4 before or after the chunks, or the 128 bytes of version 1 at the very end.
    if (std::memcmp(head, "ID3", 3) == 0 && head[3] >= 2 && head[3] <= 4)
        return true;
    if (std::memcmp(head, "TAG", 3) == 0 && position + id3v1Size == fileLength)
        return true;
    int const id = static_cast<int>(head[0] | head[1] << 8 | head[2] << 16 | static_cast<unsigned int>(head[3]) << 24);
    unsigned long long size = 0;
    for (int i = 0; i < 4; ++i)
        size |= static_cast<unsigned long long>(head[bigEndian ? 7 - i : 4 + i]) << (8 * i);
    return IsChunkId(id) && (position + chunkHeaderSize + static_cast<long long>(size) <= fileLength ||
                             position + chunkHeaderSize <= containerEnd);
}
} // namespace

bool IsChunkId(int id)
{
    for (int shift = 0; shift < 32; shift += 8)
    {
        auto const character = static_cast<unsigned char>(static_cast<unsigned int>(id) >> shift);
        if (character < 0x20 || character > 0x7E)
            return false;
    }
    return true;
}

bool IsWhereDeclared(InputStream& input, long long bodyStart, long long declaredSize, bool bigEndian,
                     long long containerEnd)
{
    long long const fileLength = input.GetTotalLength();
    // Past the end of the file: a copy cut short (and no sum below can overflow).
    if (declaredSize > fileLength - bodyStart)
        return true;
    long long const end = bodyStart + declaredSize;
    long long const padded = end + (declaredSize & 1);
    // Fewer bytes than a chunk header after it are stray bytes, not a recording that went on.
    if (fileLength - padded < chunkHeaderSize)
        return true;
    // Some writers leave out the pad byte after an odd size.
    return followsAt(input, padded, fileLength, bigEndian, containerEnd) ||
           (padded != end && followsAt(input, end, fileLength, bigEndian, containerEnd));
}

} // namespace zet::DeclaredChunkEnd
