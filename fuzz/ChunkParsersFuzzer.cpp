// Parses arbitrary bytes as bext and chna chunk bodies of every claimed size.
#include "FuzzSetup.h"

#include "audiofiles/BWAVChunk.h"
#include "audiofiles/ChnaChunk.h"
#include "files/InputStream.h"

#include <algorithm>
#include <cstring>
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
    return 0;
}
