/*
 * Tests AudioBufferReference, a view whose channels point into other buffers. It allocates no
 * samples, starts with every channel pointing at nothing, writes through to the source, and keeps
 * its existing channel references when it is resized.
 */
#include "zet/containers/AudioBufferReference.h"

#include "zet/containers/AudioBuffer.h"

#include <gtest/gtest.h>

using zet::AudioBuffer;
using zet::AudioBufferReference;

TEST(AudioBufferReferenceTest, StartsEmptyAndOwnsNothing)
{
    AudioBufferReference view;
    EXPECT_EQ(view.GetNumChannels(), 0u);
    EXPECT_EQ(view.GetNumSamples(), 0u);
    view.Resize(2, 1000);
    EXPECT_EQ(view.GetAllocatedSizeInMB(), 0.0f);
    EXPECT_EQ(view.GetReadPointer(0), nullptr);
    EXPECT_EQ(view.GetReadPointer(1), nullptr);
}

TEST(AudioBufferReferenceTest, ChannelsPointIntoTheSourceAndSurviveResizing)
{
    AudioBuffer source(3, 4);
    AudioBufferReference view;
    view.Resize(2, 4);
    view.ReferenceExternalChannel(0, source, 2);
    view.ReferenceExternalChannel(1, source, 0);

    view.GetWritePointer(0)[3] = 0.5f;
    EXPECT_EQ(source.GetReadPointer(2)[3], 0.5f);
    EXPECT_EQ(view.GetReadPointer(1), source.GetReadPointer(0));

    // Shrinking the sample count and adding a channel keeps the two existing references; the added
    // channel refers to nothing.
    view.SetNumSamples(2);
    view.SetNumChannels(3);
    EXPECT_EQ(view.GetReadPointer(0), source.GetReadPointer(2));
    EXPECT_EQ(view.GetReadPointer(1), source.GetReadPointer(0));
    EXPECT_EQ(view.GetReadPointer(2), nullptr);
    EXPECT_EQ(source.GetReadPointer(2)[3], 0.5f) << "resizing a view must not touch samples";

    // Dropping channel 1 forgets its reference, so after growing back to two channels it is null
    // rather than the old source channel.
    view.Resize(1, 2);
    view.Resize(2, 2);
    EXPECT_EQ(view.GetReadPointer(1), nullptr) << "a channel dropped and added again refers to nothing";
}
