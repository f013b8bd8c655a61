/*
 * Parses a chna body: two 16-bit counts, then 40-byte entries, each holding a track index, three
 * fixed-width text references and one pad byte.
 */
#include "zet/audiofiles/metadata/ChnaChunk.h"

#include "zet/files/InputStream.h"
#include "zet/utils/Allocation.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace zet
{
namespace
{
constexpr unsigned int headerSize = 4;
// Each entry is 2 + 12 + 14 + 11 + 1 pad = 40 bytes.
constexpr unsigned int entrySize = 40;

/** The field at its full width, or empty when it holds no byte at all. */
template <std::size_t width>
String readText(InputStream& input)
{
    std::array<char, width> field{};
    input.Read(field.data(), static_cast<long long>(width));
    // Any nonzero byte gives a String built from all width bytes of the field.
    if (std::all_of(field.begin(), field.end(), [](char c) { return c == 0; }))
        return String();
    return String(CharPointer(field.data()), width);
}

/** Entries declared by the chunk size, bounded by the entries that start inside the stream. */
unsigned long countEntries(InputStream& input, unsigned int chunkSize)
{
    // CreateFrom has already checked chunkSize against 44, so the subtraction cannot wrap.
    unsigned long const declared = (chunkSize - headerSize) / entrySize;
    long long const available = std::max(0LL, input.GetTotalLength() - input.GetPosition());
    // Rounds up, so an entry that starts inside the stream counts. E.g. chunkSize 124 declares
    // (124 − 4) / 40 = 3 entries; with 50 bytes left, (50 + 39) / 40 = 2 are read.
    unsigned long const present = static_cast<unsigned long>((available + entrySize - 1) / entrySize);
    return std::min(declared, present);
}
} // namespace

ChnaChunk ChnaChunk::CreateFrom(InputStream& input, unsigned int chunkSize)
{
    ChnaChunk chunk;
    chunk.numTracks = static_cast<unsigned short>(input.ReadShort());
    chunk.numUIDs = static_cast<unsigned short>(input.ReadShort());
    // Below one full entry only the two counts are read; the stored counts never decide how many
    // entries are read.
    if (chunkSize < headerSize + entrySize)
        return chunk;

    unsigned long const numEntries = countEntries(input, chunkSize);
    for (unsigned long i = 0; i < numEntries; ++i)
    {
        chunk.trackIndices.PushBack(static_cast<unsigned short>(input.ReadShort()));
        GuardAllocation([&] {
            chunk.UIDs.PushBack(readText<12>(input));
            chunk.trackRefs.PushBack(readText<14>(input));
            chunk.packRefs.PushBack(readText<11>(input));
        });
        // Skips the entry's pad byte, keeping the reads aligned to 40-byte entries.
        input.SkipNextBytes(1);
    }
    return chunk;
}

} // namespace zet
