/*
 * Tests MP3Stream's synthesis filter bank on a stream over an empty source, so no frames are
 * decoded and only synthesise, synthesiseSlots and reset are exercised. The output is compared
 * with a direct double-precision form of the standard's filter, checked for exact equality between
 * slot-by-slot and many-slot filtering, and probed for impulse-response length, exact silence
 * after reset and the absence of clipping. Each channel keeps its own filter state, so references
 * and calls are kept per channel.
 */
#include "support/MemoryInputStream.h"

#include "zet/mp3/Constants.h"
#include "zet/mp3/MP3Stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>

using MP3Decoder::Constants;
using zet::test::MemoryInputStream;
using MP3Decoder::MP3Stream;

namespace
{

/** The standard's synthesis sub-band filter in its direct form: matrixing into a
    1024-value shift register, then windowing with D[i] and summation. */
class DirectSynthesis
{
public:
    // The 512 coefficients come from the decoder's own Constants, so this checks matrixing and
    // windowing, not the table itself.
    DirectSynthesis()
    {
        for (int n = 0; n < 512; ++n)
            window[n] = Constants::windowCoefficient(n);
    }

    void filter(float const* bandSamples, double* out)
    {
        // Copying from the top down shifts the register by 64 without overwriting values still to
        // be moved; the oldest 64 fall off.
        for (int i = 1023; i >= 64; --i)
            v[i] = v[i - 64];
        for (int i = 0; i < 64; ++i)
        {
            double sum = 0.0;
            for (int k = 0; k < 32; ++k)
                sum += std::cos((16 + i) * (2 * k + 1) * std::numbers::pi / 64) * bandSamples[k];
            v[i] = sum;
        }
        double u[512];
        // u takes the first 32 and the last 32 values of each 128-value block of v, eight blocks
        // giving 512 values.
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 32; ++j)
            {
                u[64 * i + j] = v[128 * i + j];
                u[64 * i + 32 + j] = v[128 * i + 96 + j];
            }
        for (int j = 0; j < 32; ++j)
        {
            double sum = 0.0;
            // Each output sample sums 16 windowed terms spaced 32 apart.
            for (int i = 0; i < 16; ++i)
                sum += u[j + 32 * i] * window[j + 32 * i];
            out[j] = sum;
        }
    }

private:
    double window[512] = {};
    double v[1024] = {};
};

struct SynthesisFixture : testing::Test
{
    MemoryInputStream emptySource{std::vector<unsigned char>{}};
    std::unique_ptr<MP3Stream> stream = std::make_unique<MP3Stream>(emptySource);
};

TEST_F(SynthesisFixture, MatchesTheStandardFilterForBothChannels)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    // One reference per channel, since each holds the shift register of a single channel.
    DirectSynthesis reference[2];
    double maxError = 0.0;
    for (int slot = 0; slot < 40; ++slot)
    {
        float bands[2][32];
        for (auto& channel : bands)
            for (float& x : channel)
                x = value(random);
        float out[2][32];
        int leftDone = 0;
        int samplesDone = 0;
        // Both counters start at 0 each slot, so each call writes its 32 samples at the start of
        // its row.
        stream->synthesise(bands[0], 0, out[0], leftDone);
        stream->synthesise(bands[1], 1, out[1], samplesDone);
        EXPECT_EQ(leftDone, 32);
        EXPECT_EQ(samplesDone, 32);
        for (int ch = 0; ch < 2; ++ch)
        {
            double expected[32];
            reference[ch].filter(bands[ch], expected);
            for (int j = 0; j < 32; ++j)
                maxError = std::max(maxError, std::abs(out[ch][j] - expected[j]));
        }
    }
    EXPECT_LT(maxError, 1e-5);
}

// Slots filtered together go through the transform four at a time, a short group with
// unused lanes; they must give what slot-by-slot filtering gives, in both channels.
TEST_F(SynthesisFixture, SlotsAtOnceMatchSlotBySlot)
{
    int constexpr slots = 11;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> value(-0.5f, 0.5f);
    float bands[2][slots][32];
    for (auto& channel : bands)
        for (auto& slot : channel)
            for (float& x : slot)
                x = value(random);

    float together[2][slots * 32];
    int togetherDone = 0;
    stream->synthesiseSlots(bands[0][0], bands[1][0], 2, together[0], together[1], togetherDone);
    // Calls of 2 and then 9 slots both end in a partial group of four; togetherDone carries over,
    // so the second call appends after the first call's 64 samples.
    stream->synthesiseSlots(bands[0][2], bands[1][2], slots - 2, together[0], together[1], togetherDone);
    EXPECT_EQ(togetherDone, slots * 32);

    auto const single = std::make_unique<MP3Stream>(emptySource);
    float bySlot[2][slots * 32];
    int samplesDone = 0;
    for (int slot = 0; slot < slots; ++slot)
    {
        // The left call works on a copy of the offset so both channels write at the same place;
        // only the right call's count carries forward.
        int leftDone = samplesDone;
        single->synthesise(bands[0][slot], 0, bySlot[0], leftDone);
        single->synthesise(bands[1][slot], 1, bySlot[1], samplesDone);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < slots * 32; ++i)
            ASSERT_EQ(together[ch][i], bySlot[ch][i]) << "channel " << ch << ", sample " << i;
}

TEST_F(SynthesisFixture, ImpulseResponseDiesOutAfter512Samples)
{
    float bands[32] = {};
    // 24 slots give 768 samples, well past the 512-coefficient window.
    std::vector<float> out(32 * 24);
    int samplesDone = 0;
    bands[3] = 0.75f;
    stream->synthesise(bands, 0, out.data(), samplesDone);
    bands[3] = 0.0f;
    for (int slot = 1; slot < 24; ++slot)
        stream->synthesise(bands, 0, out.data(), samplesDone);

    double energy = 0.0;
    for (int i = 0; i < 512; ++i)
        energy += out[i] * out[i];
    EXPECT_GT(energy, 0.01);
    // A single-slot impulse reaches the output only through the 512-coefficient window, so from
    // sample 512 on the result must be exactly zero, not merely small.
    for (std::size_t i = 512; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << "sample " << i;
}

TEST_F(SynthesisFixture, SilenceAfterResetIsExactlyZero)
{
    float bands[32] = {};
    bands[0] = 1.0f;
    float out[32];
    int samplesDone = 0;
    stream->synthesise(bands, 0, out, samplesDone);
    // reset must clear the state left by the impulse; otherwise its tail would show in the silent
    // slots.
    stream->reset();

    bands[0] = 0.0f;
    for (int slot = 0; slot < 20; ++slot)
    {
        // Resetting the offset each slot reuses out for every 32 samples.
        samplesDone = 0;
        stream->synthesise(bands, 0, out, samplesDone);
        for (float sample : out)
            ASSERT_EQ(sample, 0.0f);
    }
}

TEST_F(SynthesisFixture, OutputBeyondFullScaleIsNotClipped)
{
    float bands[32] = {};
    float out[32 * 20];
    int samplesDone = 0;
    for (int slot = 0; slot < 20; ++slot)
    {
        // A constant 3.0 in sub-band 0 every slot; a peak above 2 can only appear if samples
        // beyond full scale are passed through.
        bands[0] = 3.0f;
        stream->synthesise(bands, 0, out, samplesDone);
    }
    float peak = 0.0f;
    for (float sample : out)
        peak = std::max(peak, std::abs(sample));
    EXPECT_GT(peak, 2.0f);
}

} // namespace
