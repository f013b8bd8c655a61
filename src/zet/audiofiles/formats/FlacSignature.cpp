/*
 * Computes the MD5 of a stream of samples. Update packs each sample into bytesPerSample
 * little-endian bytes, 1024 samples at a time, and hands them to update. update fills the 64-byte
 * pending block and runs transform on every full block. length counts every byte taken, so length
 * % 64 is how much of pending is in use. Digest pads a copy, so more samples can still follow.
 */
#include "zet/audiofiles/formats/FlacSignature.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace zet
{
namespace
{
// The constant added in step i, one per step.
constexpr std::uint32_t sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Rotation of step i; each round of 16 steps repeats its own four shifts.
constexpr int shifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                            14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
constexpr unsigned long long blockSize = 64;

/** Step i of the 64 of a block: a takes the step's function of b, c and d. */
template <int i>
inline void step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t const* words)
{
    std::uint32_t f = 0;
    int g = 0;
    if constexpr (i < 16)
    {
        f = d ^ (b & (c ^ d)); // (b & c) | (~b & d)
        g = i;
    }
    else if constexpr (i < 32)
    {
        f = c ^ (d & (b ^ c)); // (d & b) | (~d & c)
        // Round two reads the words in a scattered order: i = 16 gives 81 % 16 = 1, and i = 17
        // gives 86 % 16 = 6.
        g = (5 * i + 1) % 16;
    }
    else if constexpr (i < 48)
    {
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
    }
    else
    {
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
    }
    // The caller rotates which variable plays a, so each of four consecutive steps updates a
    // different one.
    a = b + std::rotl(a + f + sines[i] + words[g], shifts[i]);
}
} // namespace

// Fewest whole bytes for the depth: 20 bits gives (20 + 7) / 8 = 3, and 16 bits gives 2.
FlacSignature::FlacSignature(int bitsPerSample) : bytesPerSample((bitsPerSample + 7) / 8) {}

void FlacSignature::Update(std::int32_t const* samples, unsigned long long count)
{
    // In stretches through a small buffer of bytes.
    constexpr unsigned long long stretch = 1024;
    unsigned char bytes[stretch * 4];
    for (unsigned long long done = 0; done < count;)
    {
        unsigned long long const n = std::min(stretch, count - done);
        unsigned char* out = bytes;
        for (unsigned long long i = 0; i < n; ++i)
        {
            // Going through uint32 keeps the two's complement bytes of negative samples: at 16
            // bits, -1 becomes FF FF.
            auto const value = static_cast<std::uint32_t>(samples[done + i]);
            for (int b = 0; b < bytesPerSample; ++b)
                *out++ = static_cast<unsigned char>(value >> (8 * b));
        }
        update(bytes, static_cast<unsigned long long>(out - bytes));
        done += n;
    }
}

void FlacSignature::update(unsigned char const* bytes, unsigned long long count)
{
    // Bytes already waiting in pending, read before length grows.
    unsigned long long used = length % blockSize;
    length += count;
    if (used != 0)
    {
        unsigned long long const n = std::min(blockSize - used, count);
        std::memcpy(pending.data() + used, bytes, n);
        bytes += n;
        count -= n;
        // The block is still short, so everything taken waits in pending.
        if (used + n < blockSize)
            return;
        transform(pending.data());
    }
    for (; count >= blockSize; bytes += blockSize, count -= blockSize)
        transform(bytes);
    // A tail under 64 bytes waits for the next call or for Digest.
    std::memcpy(pending.data(), bytes, count);
}

std::array<unsigned char, 16> FlacSignature::Digest() const
{
    // Padding goes into a copy, so the running state never sees it.
    FlacSignature last = *this;
    unsigned long long const bits = length * 8;
    unsigned char padding[blockSize + 8] = {0x80};
    unsigned long long const used = length % blockSize;
    // 0x80, then zeros, up to 56 mod 64, then the 64-bit bit count. For example, used = 60 gives
    // padLength 60, and 60 + 60 + 8 = 128 bytes, two blocks. padLength is at least 1, so the 0x80
    // byte always fits.
    unsigned long long const padLength = used < 56 ? 56 - used : 120 - used;
    for (int b = 0; b < 8; ++b)
        padding[padLength + b] = static_cast<unsigned char>(bits >> (8 * b));
    last.update(padding, padLength + 8);
    std::array<unsigned char, 16> digest{};
    // Each state word is written out little-endian.
    for (int word = 0; word < 4; ++word)
        for (int b = 0; b < 4; ++b)
            digest[word * 4 + b] = static_cast<unsigned char>(last.state[word] >> (8 * b));
    return digest;
}

void FlacSignature::transform(unsigned char const* block)
{
    std::uint32_t words[16];
    for (int i = 0; i < 16; ++i)
        words[i] = static_cast<std::uint32_t>(block[i * 4]) | static_cast<std::uint32_t>(block[i * 4 + 1]) << 8 |
                   static_cast<std::uint32_t>(block[i * 4 + 2]) << 16 | static_cast<std::uint32_t>(block[i * 4 + 3]) << 24;
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Four steps at a time, the variables taking turns: unrolled, each step's function,
    // word and shift are constants.
    [&]<int... group>(std::integer_sequence<int, group...>) {
        ((step<group * 4>(a, b, c, d, words), step<group * 4 + 1>(d, a, b, c, words),
          step<group * 4 + 2>(c, d, a, b, words), step<group * 4 + 3>(b, c, d, a, words)),
         ...);
    }(std::make_integer_sequence<int, 16>());
    // Adding the block's starting state back in chains this block to the ones before it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace zet
