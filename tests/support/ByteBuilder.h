/*
 * Appends fields to one growing byte vector in call order. Each appender returns the builder
 * itself, so calls chain, and the result is read through Bytes or Size. Integers keep only their
 * low bytes, as many as the width named.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zet::test
{

/** Builds expected file bytes field by field. */
class ByteBuilder
{
public:
    ByteBuilder& Text(std::string const& text)
    {
        // Copies the characters only, with no terminating zero or length prefix, so "FORM" adds
        // exactly four bytes.
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    ByteBuilder& Le16(std::uint16_t value) { return little(value, 2); }
    ByteBuilder& Le32(std::uint32_t value) { return little(value, 4); }
    ByteBuilder& Le64(std::uint64_t value) { return little(value, 8); }
    ByteBuilder& Be16(std::uint16_t value) { return big(value, 2); }
    ByteBuilder& Be32(std::uint32_t value) { return big(value, 4); }
    ByteBuilder& Zeros(std::size_t count)
    {
        bytes.insert(bytes.end(), count, 0);
        return *this;
    }
    ByteBuilder& Raw(std::vector<unsigned char> const& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    std::vector<unsigned char> const& Bytes() const { return bytes; }
    std::size_t Size() const { return bytes.size(); }

private:
    // Least significant byte first: 0x1234 at width 2 gives 34 12.
    ByteBuilder& little(std::uint64_t value, int width)
    {
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        return *this;
    }
    // Counts i down from width - 1 to 0: 0x1234 at width 2 gives 12 34, and any bytes above the
    // width are dropped.
    ByteBuilder& big(std::uint64_t value, int width)
    {
        for (int i = width; i-- > 0;)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        return *this;
    }

    std::vector<unsigned char> bytes;
};

} // namespace zet::test
