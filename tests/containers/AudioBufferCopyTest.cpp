/*
 * Tests AudioBuffer's copying. CopyFrom takes samples from a raw array or from a channel of
 * another buffer, scales them by a gain, and writes them at an offset, copying only as many
 * samples as both sides have left. The tests also cover copies between channels of one buffer and
 * CopyTo, which reshapes a Matrix into one row per channel. Every destination is first filled with
 * the marker value untouched, so any write outside the expected range shows up.
 */
#include "zet/containers/AudioBuffer.h"
#include "zet/containers/AudioBufferReference.h"
#include "zet/math/Matrix.h"
#include "support/TestNames.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using zet::AudioBuffer;

namespace
{
// No case writes this value, so any sample still holding it was not written.
constexpr float untouched = -7.0f;

// Sample i of channel c becomes base + c*100 + i, for example 103.0 for channel 1, sample 2 with
// base 1.
void fill(AudioBuffer& buffer, float base)
{
    for (unsigned int channel = 0; channel < buffer.GetNumChannels(); ++channel)
        for (std::size_t i = 0; i < buffer.GetNumSamples(); ++i)
            buffer.GetWritePointer(channel)[i] = base + static_cast<float>(channel * 100 + i);
}

/** Expects samples [offset, offset + count) of the channel to be expected(i - offset), all others untouched. */
template <typename Expected>
void expectWrittenRange(AudioBuffer const& buffer, unsigned int channel, std::size_t offset, std::size_t count,
                        Expected expected)
{
    for (std::size_t i = 0; i < buffer.GetNumSamples(); ++i)
    {
        bool const written = i >= offset && i < offset + count;
        EXPECT_EQ(buffer.GetReadPointer(channel)[i], written ? expected(i - offset) : untouched) << "at " << i;
    }
}
} // namespace

class CopyFromArrayTest : public testing::TestWithParam<float>
{
};

TEST_P(CopyFromArrayTest, WritesTheSamplesTimesTheGainAtTheOffset)
{
    float const gain = GetParam();
    std::vector<float> const source{0.5f, -0.25f, 1.0f, -1.0f};
    AudioBuffer buffer(2, 8);
    // Fills both channels through channel 0's pointer, which depends on the channels lying back to
    // back in one block of 2 * 8 floats.
    std::fill_n(buffer.GetWritePointer(0), 16, untouched);

    buffer.CopyFrom(1, 3, source.data(), source.size(), gain);

    // A count of 0 means channel 0 must hold only the marker.
    expectWrittenRange(buffer, 0, 0, 0, [](std::size_t) { return 0.0f; });
    // Channel 1 must hold source[i] * gain at samples 3 to 6 and the marker everywhere else.
    expectWrittenRange(buffer, 1, 3, source.size(), [&](std::size_t i) { return source[i] * gain; });
}

INSTANTIATE_TEST_SUITE_P(Gains, CopyFromArrayTest, testing::Values(1.0f, 0.0f, -1.0f, 0.75f), [](auto const& info) {
    std::ostringstream gain;
    gain << info.param;
    return "Gain" + zet::test::NameFromText(gain.str());
});

struct BufferCopyCase
{
    std::size_t destSamples;
    std::size_t destOffset;
    std::size_t sourceSamples;
    std::size_t sourceOffset;
    // The shorter of destSamples - destOffset and sourceSamples - sourceOffset, or 0 when either
    // offset is at or past its end. For example {10, 2, 6, 1} gives min(8, 5) = 5.
    std::size_t expectedCount;
};

class CopyFromBufferTest : public testing::TestWithParam<BufferCopyCase>
{
};

TEST_P(CopyFromBufferTest, CopiesTheShorterRemainingLength)
{
    auto const c = GetParam();
    float const gain = -2.0f;
    AudioBuffer source(2, c.sourceSamples);
    fill(source, 1.0f);
    AudioBuffer destination(3, c.destSamples);
    // An empty destination has no samples to mark.
    if (c.destSamples > 0)
        std::fill_n(destination.GetWritePointer(0), 3 * c.destSamples, untouched);

    // Copies from source channel 1 into destination channel 2, so channels 0 and 1 must stay
    // untouched.
    destination.CopyFrom(2, c.destOffset, source, 1, c.sourceOffset, gain);

    expectWrittenRange(destination, 2, c.destOffset, c.expectedCount,
                       [&](std::size_t i) { return source.GetReadPointer(1)[c.sourceOffset + i] * gain; });
    for (unsigned int channel = 0; channel < 2; ++channel)
        expectWrittenRange(destination, channel, 0, 0, [](std::size_t) { return 0.0f; });
}

INSTANTIATE_TEST_SUITE_P(Lengths, CopyFromBufferTest,
                         testing::Values(BufferCopyCase{10, 2, 6, 1, 5},  // source runs out first
                                         BufferCopyCase{6, 4, 10, 0, 2},  // destination runs out first
                                         BufferCopyCase{5, 0, 5, 0, 5},   // both at once
                                         BufferCopyCase{4, 0, 4, 4, 0},   // source offset at its end
                                         BufferCopyCase{4, 6, 8, 0, 0},   // destination offset past its end
                                         BufferCopyCase{4, 0, 3, 5, 0},   // source offset past its end
                                         BufferCopyCase{0, 0, 3, 0, 0}), // empty destination
                         [](auto const& info) {
                             auto const& c = info.param;
                             return "Dest" + std::to_string(c.destSamples) + "From" + std::to_string(c.destOffset) +
                                    "Source" + std::to_string(c.sourceSamples) + "From" +
                                    std::to_string(c.sourceOffset);
                         });

TEST(AudioBufferCopyTest, CopiesBetweenChannelsOfOneBuffer)
{
    AudioBuffer buffer(2, 6);
    fill(buffer, 0.0f);
    // Channel 1 (100 to 105) is copied into channel 0 from sample 1 on. Only 5 samples fit, so
    // channel 0 becomes 0, 100, 101, 102, 103, 104.
    buffer.CopyFrom(0, 1, buffer, 1, 0, 1.0f);
    std::vector<float> const channel0(buffer.GetReadPointer(0), buffer.GetReadPointer(0) + 6);
    EXPECT_EQ(channel0, (std::vector<float>{0, 100, 101, 102, 103, 104}));
}

TEST(AudioBufferCopyTest, CopyToGivesOneRowPerChannel)
{
    AudioBuffer buffer(2, 3);
    fill(buffer, 0.5f);
    zet::Matrix<float> m(1, 1, untouched);
    // The 1x1 matrix is reshaped to 2 rows by 3 columns, and its data is laid out row by row.
    buffer.CopyTo(m);
    ASSERT_EQ(m.GetNumRows(), 2u);
    ASSERT_EQ(m.GetNumColumns(), 3u);
    std::vector<float> const values(m.GetData(), m.GetData() + 6);
    EXPECT_EQ(values, (std::vector<float>{0.5f, 1.5f, 2.5f, 100.5f, 101.5f, 102.5f}));

    // A channel that refers to nothing reads as silence.
    zet::AudioBufferReference view;
    view.Resize(2, 3);
    view.ReferenceExternalChannel(1, buffer, 0);
    view.CopyTo(m);
    std::vector<float> const viewed(m.GetData(), m.GetData() + 6);
    EXPECT_EQ(viewed, (std::vector<float>{0, 0, 0, 0.5f, 1.5f, 2.5f}));

    AudioBuffer empty(0, 0);
    // An empty buffer leaves the matrix with no elements.
    empty.CopyTo(m);
    EXPECT_EQ(m.GetNumElements(), 0u);
}
