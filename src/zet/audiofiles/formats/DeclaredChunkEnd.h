#pragma once

namespace zet
{

class InputStream;

/** Where a chunk of a RIFF or IFF file ends: where its size says, unless that size was never
    brought up to date. A recorder that loses power leaves the size of its sample chunk as
    it last wrote it (often 0) with the samples after it up to the end of the file; what
    follows a size that is right is a chunk, a tag that programs append, or nothing. */
namespace DeclaredChunkEnd
{
/** Whether id, a little-endian 32-bit read of four bytes, is four printable characters, as
    every chunk id is. */
bool IsChunkId(int id);

/** Whether the chunk whose body starts at bodyStart ends as declaredSize says: fewer bytes
    than a chunk header lie past that end and its pad byte, or a chunk or an ID3 tag begins
    there (or, for an odd size, where it would without the pad byte). That chunk's body must
    lie in the file, unless containerEnd, where the RIFF or FORM ends by its size (0 where
    that size is unknown), puts the chunk's header inside it. Sizes are read big-endian
    when bigEndian is set. The stream's position is left anywhere. */
bool IsWhereDeclared(InputStream& input, long long bodyStart, long long declaredSize, bool bigEndian,
                     long long containerEnd);
} // namespace DeclaredChunkEnd

} // namespace zet
