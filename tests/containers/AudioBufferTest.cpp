/*
 * Tests AudioBuffer's storage: all channels lie back to back in one zeroed block, and resizing and
 * allocation failures behave as the tests require. Resize keeps the samples at their place in the
 * block, while ResizeAndKeepContent keeps each sample at its channel and index. A size too large
 * to address, or an allocation that fails, must throw zet::Exception, print the message once, and
 * leave the buffer as it was.
 */
#include "zet/containers/AudioBuffer.h"

#include "support/ImpossibleAllocation.h"
#include "support/ScopedNotificationType.h"
#include "zet/utils/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using zet::AudioBuffer;

namespace
{
// Distinct and non-zero everywhere, so a moved or lost sample shows.
float sampleValue(unsigned int channel, std::size_t index)
{
    // For example, channel 1, sample 3 holds 1004. No value is 0, so a sample that was zeroed
    // shows.
    return static_cast<float>(channel * 1000 + index + 1);
}

void fillWithSampleValues(zet::AudioBufferBase& buffer)
{
    for (unsigned int channel = 0; channel < buffer.GetNumChannels(); ++channel)
        for (std::size_t i = 0; i < buffer.GetNumSamples(); ++i)
            buffer.GetWritePointer(channel)[i] = sampleValue(channel, i);
}

void expectContiguousChannels(AudioBuffer const& buffer)
{
    // Channel c must start c * numSamples floats after channel 0.
    for (unsigned int channel = 1; channel < buffer.GetNumChannels(); ++channel)
        EXPECT_EQ(buffer.GetReadPointer(channel), buffer.GetReadPointer(0) + channel * buffer.GetNumSamples());
}
} // namespace

TEST(AudioBufferTest, StartsZeroedWithChannelsOneAfterAnother)
{
    AudioBuffer const buffer(3, 5);
    EXPECT_EQ(buffer.GetNumChannels(), 3u);
    EXPECT_EQ(buffer.GetNumSamples(), 5u);
    expectContiguousChannels(buffer);
    for (unsigned int channel = 0; channel < 3; ++channel)
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(buffer.GetReadPointer(channel)[i], 0.0f);
}

TEST(AudioBufferTest, EmptyShapesHoldNothingAndResizeBetweenThemQuietly)
{
    struct Shape
    {
        unsigned int channels;
        std::size_t samples;
    };
    for (auto const [channels, samples] : {Shape{0, 0}, Shape{0, 512}, Shape{4, 0}})
    {
        AudioBuffer buffer(channels, samples);
        EXPECT_EQ(buffer.GetAllocatedSizeInMB(), 0.0f) << channels << " x " << samples;
        // Moves between empty shapes: {0, 512} goes to 2 x 0, while {0, 0} and {4, 0} go to 0 x 0,
        // then each returns to its own shape.
        EXPECT_NO_THROW(buffer.Resize(samples == 0 ? 0 : 2, 0));
        EXPECT_NO_THROW(buffer.Resize(channels, samples));
        EXPECT_EQ(buffer.GetNumChannels(), channels);
        EXPECT_EQ(buffer.GetNumSamples(), samples);
    }
}

TEST(AudioBufferTest, ResizeToTheSameCountsKeepsPointersAndSamples)
{
    AudioBuffer buffer(2, 8);
    fillWithSampleValues(buffer);
    float const* const first = buffer.GetReadPointer(0);
    float const* const second = buffer.GetReadPointer(1);

    // Resizing or setting the same counts must not reallocate, so both pointers and the samples
    // stay where they were.
    buffer.Resize(2, 8);
    buffer.SetNumChannels(2);
    buffer.SetNumSamples(8);

    EXPECT_EQ(buffer.GetReadPointer(0), first);
    EXPECT_EQ(buffer.GetReadPointer(1), second);
    EXPECT_EQ(buffer.GetReadPointer(1)[7], sampleValue(1, 7));
}

TEST(AudioBufferTest, ResizeKeepsSamplesAtTheirPlaceInTheBlockAndZeroesTheGrowth)
{
    AudioBuffer buffer(2, 4);
    fillWithSampleValues(buffer);

    buffer.Resize(2, 6);

    expectContiguousChannels(buffer);
    // The block holds the old 8 samples first; channel 1 now starts at block index 6.
    EXPECT_EQ(buffer.GetReadPointer(0)[5], sampleValue(1, 1));
    EXPECT_EQ(buffer.GetReadPointer(1)[0], sampleValue(1, 2));
    EXPECT_EQ(buffer.GetReadPointer(1)[1], sampleValue(1, 3));
    // The 4 samples the block grew by are zeroed.
    for (std::size_t i = 2; i < 6; ++i)
        EXPECT_EQ(buffer.GetReadPointer(1)[i], 0.0f);
}

TEST(AudioBufferTest, SetNumChannelsAndSetNumSamplesReachTheSamples)
{
    AudioBuffer buffer(1, 4);
    buffer.SetNumChannels(3);
    ASSERT_NE(buffer.GetWritePointer(2), nullptr);
    expectContiguousChannels(buffer);

    buffer.SetNumSamples(100);
    expectContiguousChannels(buffer);
    buffer.GetWritePointer(2)[99] = 1.0f; // out of bounds unless the block grew
    // 3 channels x 100 samples x 4 bytes = 1200 bytes, expressed in MiB.
    EXPECT_EQ(buffer.GetAllocatedSizeInMB(), 300.0f * sizeof(float) / (1 << 20));
}

TEST(AudioBufferTest, AllocatedSizeCountsTheSampleBlock)
{
    // 2 x 262144 floats x 4 bytes = 2097152 bytes, exactly 2 MiB.
    EXPECT_EQ(AudioBuffer(2, 262144).GetAllocatedSizeInMB(), 2.0f);
}

struct KeepContentCase
{
    unsigned int fromChannels;
    std::size_t fromSamples;
    unsigned int toChannels;
    std::size_t toSamples;
};

class ResizeAndKeepContentTest : public testing::TestWithParam<KeepContentCase>
{
};

TEST_P(ResizeAndKeepContentTest, KeepsEveryOldSampleAtItsChannelAndIndex)
{
    auto const c = GetParam();
    AudioBuffer buffer(c.fromChannels, c.fromSamples);
    fillWithSampleValues(buffer);

    buffer.ResizeAndKeepContent(c.toChannels, c.toSamples);

    ASSERT_EQ(buffer.GetNumChannels(), c.toChannels);
    ASSERT_EQ(buffer.GetNumSamples(), c.toSamples);
    expectContiguousChannels(buffer);
    for (unsigned int channel = 0; channel < c.toChannels; ++channel)
        for (std::size_t i = 0; i < c.toSamples; ++i)
        {
            // Samples inside the old shape keep their values; any added channel or sample reads 0.
            bool const kept = channel < c.fromChannels && i < c.fromSamples;
            EXPECT_EQ(buffer.GetReadPointer(channel)[i], kept ? sampleValue(channel, i) : 0.0f)
                << "channel " << channel << ", sample " << i;
        }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ResizeAndKeepContentTest,
                         testing::Values(KeepContentCase{2, 4, 3, 7}, KeepContentCase{3, 7, 2, 4},
                                         KeepContentCase{2, 7, 3, 4}, KeepContentCase{3, 4, 2, 7},
                                         KeepContentCase{2, 4, 2, 4}, KeepContentCase{0, 0, 2, 3},
                                         KeepContentCase{2, 3, 0, 0}),
                         [](auto const& info) {
                             auto const& c = info.param;
                             return "From" + std::to_string(c.fromChannels) + "x" + std::to_string(c.fromSamples) +
                                    "To" + std::to_string(c.toChannels) + "x" + std::to_string(c.toSamples);
                         });

class AudioBufferFailureTest : public testing::Test
{
protected:
    // Sends library notifications to stderr, where the tests capture them.
    ScopedNotificationType const log{zet::ConsoleLog::NotificationType::StandardError};
};

TEST_F(AudioBufferFailureTest, ASampleCountTooLargeToAddressIsRefusedBeforeAnythingChanges)
{
    AudioBuffer buffer(2, 4);
    // On a 64-bit size_t this is 2^63 samples, so 2 channels of them overflow any byte count.
    std::size_t const tooMany = SIZE_MAX / 2 + 1;
    testing::internal::CaptureStderr();
    try
    {
        buffer.Resize(2, tooMany);
        FAIL() << "no exception";
    }
    catch (zet::Exception const& e)
    {
        EXPECT_EQ(e.GetMessage(), "memory re-allocation failed (numChannels = 2, numSamples = 9223372036854775808)");
        EXPECT_EQ(e.GetSourceFileName(), "AudioBuffer.cpp");
    }
    auto const printed = testing::internal::GetCapturedStderr();
    auto const first = printed.find("memory re-allocation failed");
    EXPECT_NE(first, std::string::npos) << printed;
    // The message must appear only once in what was printed.
    EXPECT_EQ(printed.find("memory re-allocation failed", first + 1), std::string::npos)
        << "printed once, where it was raised:\n"
        << printed;
    // The failed resize left the buffer's size and layout unchanged.
    EXPECT_EQ(buffer.GetNumSamples(), 4u);
    expectContiguousChannels(buffer);
}

TEST_F(AudioBufferFailureTest, AnAllocationFailureBecomesALibraryError)
{
    SKIP_UNLESS_IMPOSSIBLE_ALLOCATIONS_THROW();
    AudioBuffer buffer(1, 4);
    testing::internal::CaptureStderr();
    try
    {
        // 2^59 samples is 2^61 bytes, an allocation that cannot succeed and must surface as
        // zet::Exception.
        buffer.Resize(1, std::size_t{1} << 59);
        FAIL() << "no exception";
    }
    catch (zet::Exception const& e)
    {
        // The first 25 characters are compared with the library's text exactly as spelled there.
        EXPECT_EQ(e.GetMessage().SubString(0, 25), "out of memory occured in ");
    }
    catch (...)
    {
        FAIL() << "something other than zet::Exception escaped";
    }
    testing::internal::GetCapturedStderr();
}
