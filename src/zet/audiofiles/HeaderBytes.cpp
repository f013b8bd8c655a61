/*
 * Builds a header in a growing byte vector. Raw writes are appended as given. Numbers are cut to
 * 16, 32 or 64 bits and laid out in the byte order chosen at construction.
 */
#include "zet/audiofiles/HeaderBytes.h"

#include "zet/files/FileByteOrder.h"

#include <cstdint>

namespace zet
{

void HeaderBytes::Write(void const* data, std::size_t numBytes)
{
    auto const* first = static_cast<char const*>(data);
    bytes.insert(bytes.end(), first, first + numBytes);
}

void HeaderBytes::WriteRepeatedByte(unsigned char value, std::size_t count)
{
    bytes.insert(bytes.end(), count, static_cast<char>(value));
}

void HeaderBytes::Write16(unsigned int value)
{
    // Only the low 16 bits are kept: 0x12345 is stored as 0x2345.
    writeValue(static_cast<std::uint16_t>(value));
}

void HeaderBytes::Write32(unsigned int value)
{
    writeValue(static_cast<std::uint32_t>(value));
}

void HeaderBytes::Write64(unsigned long long value)
{
    writeValue(static_cast<std::uint64_t>(value));
}

template <typename Value>
void HeaderBytes::writeValue(Value value)
{
    // The byte order is known only at run time, but BytesInFileOrder takes it as a template
    // argument, so both versions are built and one is chosen here.
    auto const stored = isBigEndian ? BytesInFileOrder<Value, true>(value) : BytesInFileOrder<Value, false>(value);
    Write(stored.data(), stored.size());
}

} // namespace zet
