#pragma once

#include <array>
#include <cstdint>

namespace zet
{

/** The MD5 signature of a FLAC stream's samples, as its stream information stores it: each
    sample in turn, interleaved, signed and little-endian in the fewest whole bytes of its
    depth. A copy holds the signature so far, so that a stream cut back after some frames
    can still be given the signature of the samples kept. */
class FlacSignature
{
public:
    explicit FlacSignature(int bitsPerSample);

    /** Takes count interleaved samples, right-justified. */
    void Update(std::int32_t const* samples, unsigned long long count);
    /** The signature of the samples taken so far; the state is left as it is. */
    std::array<unsigned char, 16> Digest() const;

private:
    void update(unsigned char const* bytes, unsigned long long count);
    void transform(unsigned char const* block);

    int bytesPerSample;
    std::array<std::uint32_t, 4> state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    std::array<unsigned char, 64> pending{};
    unsigned long long length = 0;
};

} // namespace zet
