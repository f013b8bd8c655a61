/*
 * Checks the element-wise operations of zet::Array: multiplying two arrays, filling, and scaling
 * by a gain, each limited to the given count. The gain cases run over a 37-element ramp with a
 * sentinel after its end, writing both into a separate destination and in place. A zero gain must
 * give positive zeros even when the source holds NaN or infinities.
 */
#include "zet/math/Array.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

namespace
{
// Odd, so vectorised loops also run their scalar remainder.
constexpr std::size_t count = 37;
// Written past the count: the operations must not reach it.
constexpr float sentinel = 123.0f;

// The step alternates in sign, so start -3 gives -3, -3.25, -2.5, -3.75 and so on, mixing signs
// and magnitudes.
std::vector<float> ramp(std::size_t n, float start)
{
    std::vector<float> values(n);
    for (std::size_t i = 0; i < n; ++i)
        values[i] = start + 0.25f * static_cast<float>(i) * (i % 2 == 0 ? 1.0f : -1.0f);
    return values;
}
} // namespace

TEST(ArrayTest, MulMultipliesElementWiseUpToTheCount)
{
    std::vector<double> a{1.5, -2.0, 3.0, 7.0};
    std::vector<double> const b{2.0, 0.5, -1.0, 9.0};
    // Count 3 stops before the last element, so a keeps its 7.0.
    zet::Array::Mul(a.data(), b.data(), 3);
    EXPECT_EQ(a, (std::vector<double>{3.0, -1.0, -3.0, 7.0}));

    std::vector<float> af{1.5f, -2.0f, 3.0f, 7.0f};
    std::vector<float> const bf{2.0f, 0.5f, -1.0f, 9.0f};
    zet::Array::Mul(af.data(), bf.data(), 3);
    EXPECT_EQ(af, (std::vector<float>{3.0f, -1.0f, -3.0f, 7.0f}));
}

TEST(ArrayTest, FillSetsUpToTheCount)
{
    std::vector<double> a(5, 1.0);
    zet::Array::Fill(a.data(), -0.5, 4);
    EXPECT_EQ(a, (std::vector<double>{-0.5, -0.5, -0.5, -0.5, 1.0}));
}

struct GainCase
{
    float gain;
    bool inPlace;
};

class ArrayGainTest : public testing::TestWithParam<GainCase>
{
};

TEST_P(ArrayGainTest, WritesSourceTimesGainAndNothingBeyond)
{
    auto const [gain, inPlace] = GetParam();
    auto const source = ramp(count, -3.0f);
    // In place, destination begins as a copy of the source and is passed as both arguments;
    // otherwise it is filled with 99 so any element left unwritten fails the comparison.
    auto destination = inPlace ? source : std::vector<float>(count, 99.0f);
    // Index 37, one past count, holds the sentinel.
    destination.push_back(sentinel);

    zet::Array::Mul(destination.data(), inPlace ? destination.data() : source.data(), gain, count);

    for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(destination[i], source[i] * gain) << "at " << i;
    EXPECT_EQ(destination[count], sentinel);
}

// Each case is named from the streamed gain text followed by InPlace or Copy.
INSTANTIATE_TEST_SUITE_P(CheapAndGeneralGains, ArrayGainTest,
                         testing::Values(GainCase{1.0f, false}, GainCase{0.0f, false}, GainCase{-1.0f, false},
                                         GainCase{0.5f, false}, GainCase{-2.5f, false}, GainCase{1.0f, true},
                                         GainCase{0.0f, true}, GainCase{-1.0f, true}, GainCase{0.5f, true}),
                         [](auto const& info) {
                             std::ostringstream gain;
                             gain << info.param.gain;
                             return "Gain" + zet::test::NameFromText(gain.str()) +
                                    (info.param.inPlace ? "InPlace" : "Copy");
                         });

// The signbit check tells +0 from -0, since 0 times -1 gives -0 and 0 times infinity gives NaN.
TEST(ArrayTest, ZeroGainClearsWithoutReadingTheSource)
{
    // Multiplying would turn these into NaN and -0.
    float const inf = std::numeric_limits<float>::infinity();
    std::vector<float> const source{std::nanf(""), inf, -inf, -1.0f};

    std::vector<float> copy(source.size(), 5.0f);
    zet::Array::Mul(copy.data(), source.data(), 0.0f, source.size());
    std::vector<float> inPlace = source;
    zet::Array::Mul(inPlace.data(), inPlace.data(), 0.0f, inPlace.size());

    for (auto const& result : {copy, inPlace})
        for (float value : result)
        {
            EXPECT_EQ(value, 0.0f);
            EXPECT_FALSE(std::signbit(value));
        }
}
