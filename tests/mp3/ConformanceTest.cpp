#include "mp3/MP3TestStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace
{

struct ConformanceVector
{
    char const* name;
    int numChannels;
    std::size_t samplesPerChannel;
    /** Samples of ours before the reference starts: its decoder left out frames that
        cannot be decoded, where we deliver silence to keep the timeline. */
    std::size_t referenceDelay = 0;
    /** Samples at our end that the reference lacks: its decoder did not output the last
        frame. */
    std::size_t unreferencedTail = 0;
};

class ConformanceTest : public testing::TestWithParam<ConformanceVector>
{
};

// Reference output: 16-bit little-endian, channels interleaved, cut after its last nonzero
// sample (zeros follow). The reference decoder let the synthesis filter ring out, so it
// may run up to 512 samples past the last frame. Full accuracy: our output scaled to 16
// bits and rounded is within one step of the reference over everything we decode.
TEST_P(ConformanceTest, DecodesWithinOneLsbOfTheReference)
{
    ConformanceVector const vector = GetParam();
    std::string const name(vector.name);
    mp3test::Decoded const decoded = mp3test::decodeAll(mp3test::readFile(mp3test::dataPath(name + ".bit")));
    std::vector<unsigned char> const reference = mp3test::readFile(mp3test::dataPath(name + ".pcm"));
    std::size_t const referenceLength = reference.size() / (2 * static_cast<std::size_t>(vector.numChannels));

    ASSERT_TRUE(decoded.ended);
    ASSERT_EQ(decoded.numChannels, vector.numChannels);
    ASSERT_EQ(decoded.left.size(), vector.samplesPerChannel);
    if (vector.numChannels == 2)
    {
        ASSERT_EQ(decoded.right.size(), vector.samplesPerChannel);
    }
    std::size_t const delay = vector.referenceDelay;
    std::size_t const length = vector.samplesPerChannel - delay - vector.unreferencedTail;
    EXPECT_LE(referenceLength, length + 512) << "frames missing at the end";
    if (vector.unreferencedTail > 0)
    {
        EXPECT_EQ(referenceLength, length);
    }
    for (std::size_t i = 0; i < delay; ++i)
    {
        ASSERT_EQ(decoded.left[i], 0.0f) << i;
        if (vector.numChannels == 2)
        {
            ASSERT_EQ(decoded.right[i], 0.0f) << i;
        }
    }

    long long maxDifference = 0;
    double sumOfSquares = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        for (int ch = 0; ch < vector.numChannels; ++ch)
        {
            std::size_t const at = 2 * (i * static_cast<std::size_t>(vector.numChannels) + static_cast<std::size_t>(ch));
            auto const expected =
                at < reference.size() ? static_cast<std::int16_t>(reference[at] | (reference[at + 1] << 8)) : 0;
            float const sample = ch == 0 ? decoded.left[delay + i] : decoded.right[delay + i];
            long long const ours = std::clamp(std::llround(sample * 32768.0), -32768LL, 32767LL);
            long long const difference = std::llabs(ours - expected);
            maxDifference = std::max(maxDifference, difference);
            sumOfSquares += static_cast<double>(difference * difference);
        }
    }
    double const rms = std::sqrt(sumOfSquares / static_cast<double>(length * static_cast<std::size_t>(vector.numChannels)));
    std::printf("%s: %zu samples per channel, max difference %lld, rms %.4f\n", vector.name, length, maxDifference, rms);
    EXPECT_LE(maxDifference, 1);
    EXPECT_LT(rms, 0.25);
}

std::string vectorName(testing::TestParamInfo<ConformanceVector> const& info)
{
    std::string name(info.param.name);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Layer1, ConformanceTest,
                         testing::Values(ConformanceVector{"l1-fl1", 2, 18816}, ConformanceVector{"l1-fl2", 2, 18816},
                                         ConformanceVector{"l1-fl3", 2, 18816}, ConformanceVector{"l1-fl4", 1, 18816},
                                         ConformanceVector{"l1-fl5", 2, 18816}, ConformanceVector{"l1-fl6", 2, 18816},
                                         ConformanceVector{"l1-fl7", 2, 24192}),
                         vectorName);

INSTANTIATE_TEST_SUITE_P(Layer2, ConformanceTest,
                         testing::Values(ConformanceVector{"l2-fl10", 2, 56448}, ConformanceVector{"l2-fl11", 2, 56448},
                                         ConformanceVector{"l2-fl12", 2, 56448}, ConformanceVector{"l2-fl13", 1, 56448},
                                         ConformanceVector{"l2-fl14", 2, 18432}, ConformanceVector{"l2-fl15", 2, 18432},
                                         ConformanceVector{"l2-test32", 2, 72576}),
                         vectorName);

// The references of the MPEG-1 streams end one frame (1152 samples) before the streams.
INSTANTIATE_TEST_SUITE_P(Layer3, ConformanceTest,
                         testing::Values(ConformanceVector{"l3-compl", 1, 249984, 0, 1152},
                                         ConformanceVector{"l3-he_32khz", 1, 172800, 0, 1152},
                                         ConformanceVector{"l3-he_44khz", 1, 472320, 0, 1152},
                                         ConformanceVector{"l3-he_48khz", 1, 172800, 0, 1152},
                                         ConformanceVector{"l3-he_free", 2, 78336, 0, 1152},
                                         ConformanceVector{"l3-si", 1, 135936, 0, 1152},
                                         ConformanceVector{"l3-si_huff", 1, 86400, 0, 1152},
                                         // The bit reservoirs of the first two frames reach back
                                         // before the stream starts.
                                         ConformanceVector{"l3-sin1k0db", 2, 366336, 2304, 1152},
                                         ConformanceVector{"l3-test45", 2, 473472}),
                         vectorName);

INSTANTIATE_TEST_SUITE_P(Layer3LowerSamplingFrequencies, ConformanceTest,
                         testing::Values(ConformanceVector{"M2L3_bitrate_16_all", 1, 274176},
                                         ConformanceVector{"M2L3_bitrate_22_all", 1, 274176},
                                         ConformanceVector{"M2L3_compl24", 1, 122112}),
                         vectorName);

} // namespace
