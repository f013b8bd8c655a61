#include "zet/audiofiles/HeaderBytes.h"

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
    writeValue(value, 2);
}

void HeaderBytes::Write32(unsigned int value)
{
    writeValue(value, 4);
}

void HeaderBytes::Write64(unsigned long long value)
{
    writeValue(value, 8);
}

void HeaderBytes::writeValue(unsigned long long value, unsigned int width)
{
    for (unsigned int i = 0; i < width; ++i)
    {
        unsigned int const shift = 8 * (isBigEndian ? width - 1 - i : i);
        bytes.push_back(static_cast<char>(static_cast<unsigned char>(value >> shift)));
    }
}

} // namespace zet
