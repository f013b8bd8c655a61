/*
 * Reads and presents a Broadcast WAV bext chunk. CreateFrom reads the fixed fields in file order
 * from the stream's current position, then reads whatever text the declared chunk size leaves over
 * as coding history. GetAll lists every field as named strings, and clear zeroes the fixed fields.
 * Text fields are fixed-width char arrays and are kept raw, as read.
 */
#include "zet/audiofiles/metadata/BWAVChunk.h"

#include "zet/files/InputStream.h"
#include "zet/utils/Allocation.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace zet
{
namespace
{
template <std::size_t width>
void readText(InputStream& input, std::array<char, width>& field)
{
    // Reads exactly width bytes into the field; the field has no terminator of its own.
    input.Read(field.data(), static_cast<long long>(width));
}

template <std::size_t width>
String fullWidthText(std::array<char, width> const& field)
{
    // The string is built from all width bytes of the field rather than stopping at a terminator.
    return String(CharPointer(field.data()), width);
}

/** Up to numBytes of the stream as text; never asks for more than the stream holds, so a
    corrupt size cannot drive a huge allocation. */
String readRemainingText(InputStream& input, long long numBytes)
{
    // Clamped at zero, so a position at or past the end gives an empty string below.
    long long const available = std::max(0LL, input.GetTotalLength() - input.GetPosition());
    long long const count = std::min(numBytes, available);
    if (count < 1)
        return String();

    std::string text;
    GuardAllocation([&] { text.resize(static_cast<unsigned long>(count)); });
    long long const numRead = std::max(0LL, input.Read(text.data(), count));
    // A short read shrinks the text to the bytes actually read.
    text.resize(static_cast<unsigned long>(numRead));
    return String(std::move(text));
}
} // namespace

void BWAVChunk::clear()
{
    description.fill(0);
    originator.fill(0);
    originatorReference.fill(0);
    originationDate.fill(0);
    originationTime.fill(0);
    timeReferenceLow = 0;
    timeReferenceHigh = 0;
    version = 0;
    umid.fill(0);
    reserved.fill(0);
}

BWAVChunk BWAVChunk::CreateFrom(InputStream& input, int chunkSize)
{
    BWAVChunk chunk;
    // Measuring from here lets consumed count the fixed fields as they were actually read.
    long long const start = input.GetPosition();

    readText(input, chunk.description);
    readText(input, chunk.originator);
    readText(input, chunk.originatorReference);
    readText(input, chunk.originationDate);
    readText(input, chunk.originationTime);
    // The 64-bit time reference is stored as two 32-bit halves, low half first.
    chunk.timeReferenceLow = input.ReadUnsignedInt();
    chunk.timeReferenceHigh = input.ReadUnsignedInt();
    chunk.version = static_cast<unsigned short>(input.ReadShort());
    for (unsigned char& byte : chunk.umid)
        byte = static_cast<unsigned char>(input.ReadByte());
    input.SkipNextBytes(static_cast<long long>(chunk.reserved.size()));

    long long const consumed = input.GetPosition() - start;
    // A chunk size no larger than the fixed fields leaves the coding history empty; a size 100
    // bytes past consumed reads up to 100 bytes of history.
    if (chunkSize > consumed)
        chunk.codingHistory = readRemainingText(input, chunkSize - consumed);
    return chunk;
}

StringPairArray BWAVChunk::GetAll() const
{
    // With high 1 and low 0, this gives 4294967296.
    long long const timeReference =
        static_cast<long long>((static_cast<unsigned long long>(timeReferenceHigh) << 32) | timeReferenceLow);

    String umidText;
    // Each UMID byte is appended as a decimal number, with no separator between bytes.
    for (unsigned char byte : umid)
        umidText.Append(String(static_cast<unsigned int>(byte)));

    StringPairArray all(true);
    all.Set("bwav description", fullWidthText(description));
    all.Set("bwav originator", fullWidthText(originator));
    all.Set("bwav originator ref", fullWidthText(originatorReference));
    all.Set("bwav origination date", fullWidthText(originationDate));
    all.Set("bwav origination time", fullWidthText(originationTime));
    all.Set("bwav time reference", String(timeReference));
    all.Set("bwav smpte umid", umidText);
    all.Set("bwav bwf version", String(version));
    all.Set("bwav coding history", codingHistory);
    return all;
}

} // namespace zet
