#include "zet/audiofiles/formats/MP3FileReader.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/mp3/MP3Frame.h"
#include "mp3/MP3TestStreams.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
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

/** A vector as the file reader delivers it, the road every user takes. */
struct ReadVector
{
    unsigned int numChannels = 0;
    std::vector<float> channels[2];
    bool ok = false;
};

ReadVector readVector(std::string const& name)
{
    zet::MP3FileReader reader(zet::File(zet::String(mp3test::dataPath(name + ".bit").c_str())));
    auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    zet::AudioBuffer buffer(reader.GetNumChannels(), length);
    ReadVector read;
    read.numChannels = reader.GetNumChannels();
    read.ok = reader.ReadSamples(buffer, 0, length, 0);
    for (unsigned int channel = 0; channel < read.numChannels; ++channel)
        read.channels[channel].assign(buffer.GetReadPointer(channel), buffer.GetReadPointer(channel) + length);
    return read;
}

std::int16_t referenceSample(std::vector<unsigned char> const& reference, std::size_t index)
{
    std::size_t const at = 2 * index;
    return at + 1 < reference.size() ? static_cast<std::int16_t>(reference[at] | (reference[at + 1] << 8)) : 0;
}

/** Full accuracy: our output scaled to 16 bits and rounded is within one step of the
    reference, and the RMS difference is well below one step. */
class Accuracy
{
public:
    void add(float sample, std::int16_t expected)
    {
        long long const ours = std::clamp(std::llround(sample * 32768.0), -32768LL, 32767LL);
        long long const difference = std::llabs(ours - expected);
        largest = std::max(largest, difference);
        sumOfSquares += static_cast<double>(difference * difference);
        ++count;
    }

    void expectFullAccuracy(char const* name) const
    {
        double const rms = std::sqrt(sumOfSquares / static_cast<double>(std::max<std::size_t>(count, 1)));
        std::printf("%s: %zu samples, max difference %lld, rms %.4f\n", name, count, largest, rms);
        EXPECT_LE(largest, 1) << name;
        EXPECT_LT(rms, 0.25) << name;
    }

private:
    long long largest = 0;
    double sumOfSquares = 0.0;
    std::size_t count = 0;
};

class ConformanceTest : public testing::TestWithParam<ConformanceVector>
{
};

// Reference output: 16-bit little-endian, channels interleaved, cut after its last nonzero
// sample (zeros follow). The reference decoder let the synthesis filter ring out, so it
// may run up to 512 samples past the last frame.
TEST_P(ConformanceTest, DecodesWithinOneLsbOfTheReference)
{
    ConformanceVector const vector = GetParam();
    std::string const name(vector.name);
    ReadVector const decoded = readVector(name);
    std::vector<unsigned char> const reference = mp3test::readFile(mp3test::dataPath(name + ".pcm"));
    auto const numChannels = static_cast<std::size_t>(vector.numChannels);
    std::size_t const referenceLength = reference.size() / (2 * numChannels);

    EXPECT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.numChannels, static_cast<unsigned int>(vector.numChannels));
    ASSERT_EQ(decoded.channels[0].size(), vector.samplesPerChannel);
    std::size_t const delay = vector.referenceDelay;
    std::size_t const length = vector.samplesPerChannel - delay - vector.unreferencedTail;
    EXPECT_LE(referenceLength, length + 512) << "frames missing at the end";
    if (vector.unreferencedTail > 0)
    {
        EXPECT_EQ(referenceLength, length);
    }
    for (std::size_t i = 0; i < delay; ++i)
        for (std::size_t ch = 0; ch < numChannels; ++ch)
            ASSERT_EQ(decoded.channels[ch][i], 0.0f) << i;

    Accuracy accuracy;
    for (std::size_t i = 0; i < length; ++i)
        for (std::size_t ch = 0; ch < numChannels; ++ch)
            accuracy.add(decoded.channels[ch][delay + i], referenceSample(reference, i * numChannels + ch));
    accuracy.expectFullAccuracy(vector.name);
}

// Where the processor has AVX2 the filter banks use it; the baseline code must give every
// sample to the bit, since a file's samples may not depend on the machine that split it.
TEST_P(ConformanceTest, BaselineInstructionsGiveTheSameBits)
{
    if (!__builtin_cpu_supports("avx2"))
        GTEST_SKIP() << "this processor runs the baseline code only";
    std::vector<unsigned char> const stream =
        mp3test::readFile(mp3test::dataPath(std::string(GetParam().name) + ".bit"));
    mp3test::Decoded const wide = mp3test::decodeAll(stream, true);
    mp3test::Decoded const baseline = mp3test::decodeAll(stream, false);
    auto const sameBits = [](std::vector<float> const& a, std::vector<float> const& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](float x, float y) {
            return std::bit_cast<std::uint32_t>(x) == std::bit_cast<std::uint32_t>(y);
        });
    };
    EXPECT_TRUE(sameBits(wide.left, baseline.left));
    EXPECT_TRUE(sameBits(wide.right, baseline.right));
}

// l3-he_mode changes its channel mode from frame to frame: 10 mono, 10 dual-channel,
// 10 stereo, 80 joint-stereo and 18 mono frames. Its reference decoder wrote every frame
// with that frame's own channel count (read as two interleaved channels throughout, it
// seems to lack 14 frames: the 28 mono frames take half the room). We read the stream as
// two channels, a mono frame the same in both. Where the second channel begins, in the first
// two-channel frame after mono ones, it starts from silence, as the reference's does.
TEST(ChannelModeConformanceTest, EveryFrameDecodesWithinOneLsbOfTheReferenceWithItsOwnChannels)
{
    std::vector<mp3test::Frame> const frames =
        mp3test::splitFrames(mp3test::readFile(mp3test::dataPath("l3-he_mode.bit")));
    ASSERT_EQ(frames.size(), 128u);
    ReadVector const decoded = readVector("l3-he_mode");
    std::vector<unsigned char> const reference = mp3test::readFile(mp3test::dataPath("l3-he_mode.pcm"));

    EXPECT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.numChannels, 2u);
    ASSERT_EQ(decoded.channels[0].size(), frames.size() * 1152);

    Accuracy accuracy;
    std::size_t referenceIndex = 0;
    for (std::size_t f = 0; f < frames.size(); ++f)
    {
        MP3Decoder::MP3Frame header;
        header.decodeHeader(static_cast<unsigned int>(frames[f][0] << 24 | frames[f][1] << 16 | frames[f][2] << 8 |
                                                      frames[f][3]));
        bool const mono = header.mode == MP3Decoder::MP3Frame::SingleChannel;
        for (std::size_t i = f * 1152; i < (f + 1) * 1152; ++i)
        {
            if (mono)
            {
                ASSERT_EQ(decoded.channels[0][i], decoded.channels[1][i]) << "frame " << f;
                accuracy.add(decoded.channels[0][i], referenceSample(reference, referenceIndex++));
                continue;
            }
            accuracy.add(decoded.channels[0][i], referenceSample(reference, referenceIndex++));
            accuracy.add(decoded.channels[1][i], referenceSample(reference, referenceIndex++));
        }
    }
    EXPECT_EQ(2 * referenceIndex, reference.size());
    accuracy.expectFullAccuracy("l3-he_mode");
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
// l3-compl and l3-sin1k0db end in a frame cut short, which is left out of both.
INSTANTIATE_TEST_SUITE_P(Layer3, ConformanceTest,
                         testing::Values(ConformanceVector{"l3-compl", 1, 248832},
                                         ConformanceVector{"l3-he_32khz", 1, 172800, 0, 1152},
                                         ConformanceVector{"l3-he_44khz", 1, 472320, 0, 1152},
                                         ConformanceVector{"l3-he_48khz", 1, 172800, 0, 1152},
                                         ConformanceVector{"l3-he_free", 2, 78336, 0, 1152},
                                         ConformanceVector{"l3-hecommon", 2, 34560, 0, 1152},
                                         ConformanceVector{"l3-si", 1, 135936, 0, 1152},
                                         ConformanceVector{"l3-si_block", 1, 73728, 0, 1152},
                                         ConformanceVector{"l3-si_huff", 1, 86400, 0, 1152},
                                         // The bit reservoirs of the first two frames reach back
                                         // before the stream starts.
                                         ConformanceVector{"l3-sin1k0db", 2, 365184, 2304},
                                         ConformanceVector{"l3-test45", 2, 473472}),
                         vectorName);

INSTANTIATE_TEST_SUITE_P(Layer3LowerSamplingFrequencies, ConformanceTest,
                         testing::Values(ConformanceVector{"M2L3_bitrate_16_all", 1, 274176},
                                         ConformanceVector{"M2L3_bitrate_22_all", 1, 274176},
                                         ConformanceVector{"M2L3_compl24", 1, 122112}),
                         vectorName);

} // namespace
