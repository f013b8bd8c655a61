/*
 * Checks ReadHelper's read functions, first one sample of each encoding and then the channel
 * layout and in-place reading. As these calls use it, read takes the destination channel pointers,
 * the first destination index, the destination channel count, the source bytes, the source channel
 * count and the frame count. Integer samples come out left-aligned in a 32-bit int, and floats
 * keep their bit pattern.
 */
#include "zet/audiofiles/ReadHelper.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zet;
using namespace zet::AudioData;

namespace
{
// One case: the bytes of a single source sample, the int expected in the destination, and the read
// function under test.
struct Conversion
{
    char const* name;
    std::vector<unsigned char> bytes; // one sample
    int expected;
    void (*read)(int**, long long, unsigned int, void const*, unsigned int, long long);
};

TEST(ReadHelperTest, OneSampleOfEachEncoding)
{
    // uint8 is offset by 128, so 0x80 reads as zero and 0xFF as 127 << 24 = 0x7F000000. int24
    // 0xFFFFFF is -1 moved up 8 bits, which gives -256.
    std::vector<Conversion> const cases = {
        {"uint8 zero is -full scale", {0x00}, INT32_MIN, ReadHelper<Int32, UInt8, LittleEndian>::read},
        {"uint8 128 is zero", {0x80}, 0, ReadHelper<Int32, UInt8, LittleEndian>::read},
        {"uint8 255", {0xFF}, 0x7F000000, ReadHelper<Int32, UInt8, LittleEndian>::read},
        {"int8", {0x80}, INT32_MIN, ReadHelper<Int32, Int8, BigEndian>::read},
        {"int16 little", {0x00, 0x80}, INT32_MIN, ReadHelper<Int32, Int16, LittleEndian>::read},
        {"int16 little max", {0xFF, 0x7F}, 0x7FFF0000, ReadHelper<Int32, Int16, LittleEndian>::read},
        {"int16 big", {0x12, 0x34}, 0x12340000, ReadHelper<Int32, Int16, BigEndian>::read},
        {"int24 little", {0x56, 0x34, 0x12}, 0x12345600, ReadHelper<Int32, Int24, LittleEndian>::read},
        {"int24 big", {0x12, 0x34, 0x56}, 0x12345600, ReadHelper<Int32, Int24, BigEndian>::read},
        {"int24 negative", {0xFF, 0xFF, 0xFF}, -256, ReadHelper<Int32, Int24, LittleEndian>::read},
        {"int32 little", {0x78, 0x56, 0x34, 0x12}, 0x12345678, ReadHelper<Int32, Int32, LittleEndian>::read},
        {"int32 big", {0x12, 0x34, 0x56, 0x78}, 0x12345678, ReadHelper<Int32, Int32, BigEndian>::read},
        {"float little keeps bits", {0x00, 0x00, 0x80, 0x3F}, 0x3F800000, ReadHelper<Float32, Float32, LittleEndian>::read},
        {"float big swaps bytes", {0x3F, 0x80, 0x00, 0x00}, 0x3F800000, ReadHelper<Float32, Float32, BigEndian>::read},
    };
    for (auto const& c : cases)
    {
        // The preset 12345 makes an untouched destination show up as a mismatch.
        int value = 12345;
        int* dest[] = {&value};
        c.read(dest, 0, 1, c.bytes.data(), 1, 1);
        EXPECT_EQ(value, c.expected) << c.name;
    }
}

TEST(ReadHelperTest, DeinterleavesSkipsNullAndZeroesMissingChannels)
{
    // Two frames of two 16-bit channels.
    unsigned char const source[] = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00};
    std::vector<int> first(3, -1), third(3, -1);
    int* dest[] = {first.data(), nullptr, third.data()};
    // Start index 1 leaves entry 0 at -1. The null pointer for channel 1 is skipped. Channel 2 has
    // no source channel, because the source holds only 2, so it receives zeros. Channel 0 takes
    // source samples 1 and 3, widened to 1 << 16 and 3 << 16.
    ReadHelper<Int32, Int16, LittleEndian>::read(dest, 1, 3, source, 2, 2);
    EXPECT_EQ(first, (std::vector<int>{-1, 1 << 16, 3 << 16}));
    EXPECT_EQ(third, (std::vector<int>{-1, 0, 0}));
}

TEST(ReadHelperTest, WidensInPlaceWhenSourceIsTheDestination)
{
    // Mono 16-bit samples read into the destination's own storage.
    std::vector<int> storage(4, 0);
    auto* bytes = reinterpret_cast<unsigned char*>(storage.data());
    short const samples[] = {1, -1, 32767, -32768};
    std::memcpy(bytes, samples, sizeof(samples));
    int* dest[] = {storage.data()};
    // The 16-bit samples fill the first 8 bytes of the same storage the 32-bit results land in.
    // Every sample is still widened correctly, with -32768 becoming INT32_MIN.
    ReadHelper<Int32, Int16, LittleEndian>::read(dest, 0, 1, bytes, 1, 4);
    EXPECT_EQ(storage, (std::vector<int>{1 << 16, -(1 << 16), 32767 << 16, INT32_MIN}));
}
} // namespace
