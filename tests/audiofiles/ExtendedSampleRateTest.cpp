/*
 * Checks the ten-byte sample rate encoding in both directions. The first test pins the exact bytes
 * of the usual rates and that they decode back unchanged. The others show that encoding drops any
 * fraction and gives the bytes of 1 for every rate below 1, zero and negatives included, and that
 * decoding yields the integer part of any value from 1 up to below 2^64 and 0 for everything else.
 */
#include "zet/audiofiles/formats/ExtendedSampleRate.h"

#include <gtest/gtest.h>

using namespace zet;
using Bytes = ExtendedSampleRate::Bytes;

namespace
{
// A rate paired with its ten bytes; the two later tests each use the pair in one direction only.
struct Encoding
{
    double rate;
    Bytes bytes;
};

TEST(ExtendedSampleRateTest, EveryWritableRateEncodesAndDecodesExactly)
{
    // Every rate here is whole, so Encode and Decode must agree exactly, with no rounding either
    // way.
    std::vector<Encoding> const cases = {
        {4410, {0x40, 0x0B, 0x89, 0xD0, 0, 0, 0, 0, 0, 0}},   {8820, {0x40, 0x0C, 0x89, 0xD0, 0, 0, 0, 0, 0, 0}},
        {11025, {0x40, 0x0C, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},  {22050, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {32000, {0x40, 0x0D, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}},  {44100, {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {48000, {0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},  {88200, {0x40, 0x0F, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {96000, {0x40, 0x0F, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},  {176400, {0x40, 0x10, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {192000, {0x40, 0x10, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}}, {352800, {0x40, 0x11, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {384000, {0x40, 0x11, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}},
    };
    for (auto const& c : cases)
    {
        EXPECT_EQ(ExtendedSampleRate::Encode(c.rate), c.bytes) << c.rate;
        EXPECT_EQ(ExtendedSampleRate::Decode(c.bytes), c.rate) << c.rate;
    }
}

TEST(ExtendedSampleRateTest, EncodingKeepsTheIntegerPartAndGivesOneForSmallRates)
{
    // 22050.5 must give the same bytes as 22050 in the first test, and 0 and -44100 the same bytes
    // as 1.0.
    std::vector<Encoding> const cases = {
        {22050.5, {0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},
        {1.0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {0.0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {-44100.0, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {2.0, {0x40, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {3.0, {0x40, 0x00, 0xC0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ExtendedSampleRate::Encode(c.rate), c.bytes) << c.rate;
}

TEST(ExtendedSampleRateTest, DecodingGivesTheIntegerPartOfEveryRateFromOne)
{
    // The results are compared as doubles, so 2^63 is held exactly, while the next exponent up,
    // 2^64, must give 0.
    std::vector<Encoding> const cases = {
        {22050, {0x40, 0x0D, 0xAC, 0x45, 0, 0, 0, 0, 0, 0}},                         // 22050.5
        {1, {0x3F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},                                // lowest exponent
        {1, {0x3F, 0xFF, 0xC0, 0, 0, 0, 0, 0, 0, 0}},                                // 1.5
        {2, {0x40, 0x00, 0x80, 0, 0, 0, 0, 0, 0, 0}},
        {1073741824, {0x40, 0x1D, 0x80, 0, 0, 0, 0, 0, 0, 0}},                       // 2^30
        {4294967297.0, {0x40, 0x1F, 0x80, 0, 0, 0, 0x80, 0, 0, 0}},                  // 2^32 + 1, past 32 bits
        {9223372036854775808.0, {0x40, 0x3E, 0x80, 0, 0, 0, 0, 0, 0, 0}},            // 2^63, highest exponent
        {0, {0x40, 0x3F, 0x80, 0, 0, 0, 0, 0, 0, 0}},                                // 2^64: above the range
        {0, {0x3F, 0xFE, 0x80, 0, 0, 0, 0, 0, 0, 0}},                                // 0.5: below it
        {0, {0xC0, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}},                             // -44100
        {0, {0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}},                                // infinity
        {0, {0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0}},
    };
    for (auto const& c : cases)
        EXPECT_EQ(ExtendedSampleRate::Decode(c.bytes), c.rate) << c.rate;
}
} // namespace
