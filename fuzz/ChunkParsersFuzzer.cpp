// Parses arbitrary bytes as bext and chna chunk bodies of every claimed size, and builds
// the bext and iXML bodies of a split channel from them.
#include "FuzzSetup.h"

#include "zet/audiofiles/metadata/BWAVChunk.h"
#include "zet/audiofiles/metadata/ChnaChunk.h"
#include "zet/audiofiles/metadata/CodingHistory.h"
#include "zet/audiofiles/metadata/IXmlTrackList.h"
#include "zet/files/InputStream.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class BytesStream : public zet::InputStream
{
public:
    BytesStream(std::uint8_t const* data, std::size_t size) : bytes(data), length(static_cast<long long>(size)) {}
    long long GetTotalLength() override { return length; }
    bool IsExhausted() override { return position >= length; }
    long long GetPosition() override { return position; }
    bool SetPosition(long long newPosition) override
    {
        position = std::clamp(newPosition, 0LL, length);
        return true;
    }
    long long Read(void* destination, long long numBytes) override
    {
        long long const count = std::clamp(length - position, 0LL, std::max(numBytes, 0LL));
        if (count > 0)
            std::memcpy(destination, bytes + position, static_cast<std::size_t>(count));
        position += count;
        return count;
    }

private:
    std::uint8_t const* bytes;
    long long length;
    long long position = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    SilenceLibraryMessages();
    if (size < 4)
        return 0;
    // The first four bytes are the claimed chunk size, the rest the body.
    std::uint32_t claimed;
    std::memcpy(&claimed, data, 4);
    BytesStream bext(data + 4, size - 4);
    zet::BWAVChunk::CreateFrom(bext, static_cast<int>(claimed)).GetAll();
    BytesStream chna(data + 4, size - 4);
    zet::ChnaChunk::CreateFrom(chna, claimed);

    zet::String const body(zet::CharPointer(reinterpret_cast<char const*>(data + 4)), size - 4);
    std::string const& bytes = body.ToStdString();
    std::string const withLine = zet::CodingHistory::AppendLine(body, "A=PCM\r\n").ToStdString();
    std::size_t const kept = std::min(bytes.size(), std::size_t{zet::CodingHistory::FixedFieldsSize});
    if (withLine.compare(0, kept, bytes, 0, kept) != 0 || !withLine.ends_with("A=PCM\r\n"))
        __builtin_trap();

    // The claimed size picks the channel (0 included). A reduced list holds its one track
    // at position 1, or none, so reducing it again to channel 1 changes nothing.
    zet::String const reduced = zet::IXmlTrackList::ReduceToTrack(body, claimed % 64);
    if (zet::IXmlTrackList::ReduceToTrack(reduced, 1).ToStdString() != reduced.ToStdString())
        __builtin_trap();
    return 0;
}
