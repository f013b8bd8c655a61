/*
 * Checks the decoder's DCT routines. dct64x4 is compared with a direct double-precision cosine sum
 * for four 32-value slots. The four-lane dct36x4 and dct12x4 must match, bit for bit, four
 * separate calls to dct36 or dct12, including the overlap histories they update in place.
 */
#include "zet/mp3/Constants.h"
#include "zet/mp3/DCT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

using MP3Decoder::DCT;
using MP3Decoder::constants;

namespace
{

TEST(DCTTest, ComputesTheUnscaledCosineTransformOfFourSlots)
{
    // A fixed seed keeps the inputs, and so any failure, the same on every run.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    float input[4][32];
    for (auto& slot : input)
        for (float& x : slot)
            x = value(random);
    float const* const slots[4] = {input[0], input[1], input[2], input[3]};
    float transformed[4][32] = {};
    DCT::dct64x4(slots, transformed);

    for (int slot = 0; slot < 4; ++slot)
        for (int m = 0; m < 32; ++m)
        {
            double expected = 0.0;
            for (int n = 0; n < 32; ++n)
                expected += input[slot][n] * std::cos((2 * n + 1) * m * std::numbers::pi / 64);
            EXPECT_NEAR(transformed[slot][m], expected, 1e-5) << "slot " << slot << ", X[" << m << "]";
        }
}

// Four sub-bands side by side must give, lane by lane, what each gives alone with the
// window of its parity: the same lines, windows, histories and outputs in their places.
TEST(DCTTest, FourSubbandsAtOnceMatchOneAtATime)
{
    struct Case
    {
        char const* name;
        int blockType;
        void (*together)(float const (*)[18], float*, MP3Decoder::Float4 const*, float*);
        void (*alone)(float const*, float*, float const*, float*);
    };
    // Block types 1 and 3 use the 36-point routine with their own windows; type 2 uses the
    // 12-point one.
    Case const cases[] = {
        {"long", 0, DCT::dct36x4, DCT::dct36},
        {"start", 1, DCT::dct36x4, DCT::dct36},
        {"short", 2, DCT::dct12x4, DCT::dct12},
        {"stop", 3, DCT::dct36x4, DCT::dct36},
    };
    std::mt19937 random(23);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.name);
        float lines[4][18];
        for (auto& subband : lines)
            for (float& x : subband)
                x = value(random);
        // Histories and outputs are slot major, 32 sub-bands a slot; these four sit at 4..7.
        float overlap[18][32];
        for (auto& slot : overlap)
            for (float& x : slot)
                x = value(random);
        float overlapAlone[18][32];
        // Both paths start from the same history, since each routine overwrites the history it is
        // given.
        std::copy(&overlap[0][0], &overlap[0][0] + 18 * 32, &overlapAlone[0][0]);
        float out[18][32] = {};
        float outAlone[18][32] = {};

        // Pointers start at column 4 of 32-wide rows, so the four lanes are sub-bands 4 to 7.
        c.together(lines, overlap[0] + 4, constants.imdctLaneWindows[c.blockType], out[0] + 4);
        for (int sb = 0; sb < 4; ++sb)
            c.alone(lines[sb], overlapAlone[0] + 4 + sb, constants.imdctWindows[sb & 1][c.blockType],
                    outAlone[0] + 4 + sb);

        for (int slot = 0; slot < 18; ++slot)
            for (int sb = 0; sb < 32; ++sb)
            {
                // Every column is compared, so a stray write outside columns 4 to 7 would also
                // fail.
                ASSERT_EQ(out[slot][sb], outAlone[slot][sb]) << "slot " << slot << ", sub-band " << sb;
                ASSERT_EQ(overlap[slot][sb], overlapAlone[slot][sb]) << "slot " << slot << ", sub-band " << sb;
            }
    }
}

} // namespace
