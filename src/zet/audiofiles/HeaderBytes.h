#pragma once

#include <cstddef>
#include <vector>

namespace zet
{

/** A file header laid out in memory as the file holds it, in the file's byte order, so
    that it reaches the file in one write: a header rewritten while the file grows never
    stands half old, half new after a failed write, and costs one system call. */
class HeaderBytes
{
public:
    explicit HeaderBytes(bool bigEndian) : isBigEndian(bigEndian) {}

    void Write(void const* data, std::size_t numBytes);
    /** A chunk identifier's four bytes. */
    void WriteFourCC(char const (&code)[5]) { Write(code, 4); }
    void WriteRepeatedByte(unsigned char value, std::size_t count);
    void Write16(unsigned int value);
    void Write32(unsigned int value);
    void Write64(unsigned long long value);
    void Append(HeaderBytes const& other) { Write(other.GetData(), other.GetSize()); }

    char const* GetData() const noexcept { return bytes.data(); }
    std::size_t GetSize() const noexcept { return bytes.size(); }

private:
    template <typename Value>
    void writeValue(Value value);

    bool isBigEndian;
    std::vector<char> bytes;
};

} // namespace zet
