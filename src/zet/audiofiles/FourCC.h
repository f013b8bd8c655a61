#pragma once

namespace zet
{

/** A chunk identifier as a little-endian 32-bit read of its four bytes gives it, so that
    identifiers compare the same in files of either byte order. */
constexpr int FourCC(char const (&code)[5])
{
    return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned char>(code[0])) |
                            static_cast<unsigned int>(static_cast<unsigned char>(code[1])) << 8 |
                            static_cast<unsigned int>(static_cast<unsigned char>(code[2])) << 16 |
                            static_cast<unsigned int>(static_cast<unsigned char>(code[3])) << 24);
}

} // namespace zet
