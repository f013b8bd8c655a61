/*
 * Tests AudioFilesMetadata's default values and its marker list, which holds Marker pointers.
 * AddMarker, copy construction and copy assignment must each produce new Marker objects with equal
 * values, so a copy never shares markers with its source. withMarkers builds numbered markers, and
 * expectSameMarkersInDistinctObjects checks for equal values at distinct addresses.
 */
#include "zet/audiofiles/AudioFilesMetadata.h"

#include <gtest/gtest.h>

using zet::AudioFilesMetadata;
using Marker = zet::AudioFilesMetadata::Marker;

namespace
{
// Marker i gets id i + 1, position 1000 * i and name "marker i", so the third marker is {3, 2000,
// "marker 2"}.
AudioFilesMetadata withMarkers(int count)
{
    AudioFilesMetadata metadata;
    for (int i = 0; i < count; ++i)
        metadata.AddMarker({static_cast<short>(i + 1), 1000 * i, zet::String("marker ") + zet::String(i)});
    return metadata;
}

void expectSameMarkersInDistinctObjects(AudioFilesMetadata const& copy, AudioFilesMetadata const& source)
{
    ASSERT_EQ(copy.markers.Size(), source.markers.Size());
    for (unsigned long i = 0; i < source.markers.Size(); ++i)
    {
        EXPECT_EQ(*copy.markers[i], *source.markers[i]) << i;
        // Different pointers show that the copy owns its own Marker objects.
        EXPECT_NE(copy.markers[i], source.markers[i]) << i;
    }
}
} // namespace

TEST(AudioFilesMetadataTest, StartsAsAnUnknownEmptyDescription)
{
    AudioFilesMetadata const metadata;

    EXPECT_EQ(metadata.sampleRate, 0.0);
    EXPECT_EQ(metadata.bitsPerSample, 0);
    EXPECT_EQ(metadata.lengthInSamples, 0);
    EXPECT_EQ(metadata.numChannels, 0);
    EXPECT_FALSE(metadata.isFloatingPoint);
    EXPECT_EQ(metadata.formatName, "unknown");
    EXPECT_FALSE(metadata.isRF64);
    EXPECT_FALSE(metadata.hasBWAVMetadata);
    EXPECT_TRUE(metadata.markers.IsEmpty());
}

TEST(AudioFilesMetadataTest, AddMarkerAppendsAnIndependentCopy)
{
    AudioFilesMetadata metadata;
    Marker marker{4, 48000, "verse"};
    metadata.AddMarker(marker);
    metadata.AddMarker({-2, 96000, "chorus"});
    // Changing the local after it was added must not reach the stored marker.
    marker.name = "changed afterwards";

    ASSERT_EQ(metadata.markers.Size(), 2u);
    EXPECT_EQ(*metadata.markers[0], (Marker{4, 48000, "verse"}));
    EXPECT_EQ(*metadata.markers[1], (Marker{-2, 96000, "chorus"}));
}

TEST(AudioFilesMetadataTest, CopyAssignmentReplacesEveryFieldAndTheMarkers)
{
    AudioFilesMetadata source = withMarkers(3);
    source.sampleRate = 44100.0;
    source.bitsPerSample = 24;
    // A length above the 32-bit range checks that the field keeps a 64-bit value.
    source.lengthInSamples = 5000000000LL;
    source.numChannels = 6;
    source.isFloatingPoint = true;
    source.formatName = "WAV File";
    source.isRF64 = true;
    source.hasBWAVMetadata = true;
    // The target's five markers must be replaced, not extended, leaving the source's three.
    AudioFilesMetadata target = withMarkers(5);

    target = source;

    EXPECT_EQ(target.sampleRate, 44100.0);
    EXPECT_EQ(target.bitsPerSample, 24);
    EXPECT_EQ(target.lengthInSamples, 5000000000LL);
    EXPECT_EQ(target.numChannels, 6);
    EXPECT_TRUE(target.isFloatingPoint);
    EXPECT_EQ(target.formatName, "WAV File");
    EXPECT_TRUE(target.isRF64);
    EXPECT_TRUE(target.hasBWAVMetadata);
    expectSameMarkersInDistinctObjects(target, source);
}

TEST(AudioFilesMetadataTest, SelfAssignmentKeepsTheMarkers)
{
    AudioFilesMetadata metadata = withMarkers(3);
    Marker* const first = metadata.markers[0];
    AudioFilesMetadata& alias = metadata;

    // Self-assignment must keep the very same Marker objects, so the first pointer is unchanged.
    metadata = alias;

    ASSERT_EQ(metadata.markers.Size(), 3u);
    EXPECT_EQ(metadata.markers[0], first);
    EXPECT_EQ(*metadata.markers[2], (Marker{3, 2000, "marker 2"}));
}

TEST(AudioFilesMetadataTest, CopyOutlivesItsSource)
{
    auto source = std::make_unique<AudioFilesMetadata>(withMarkers(2));
    AudioFilesMetadata const copy(*source);
    expectSameMarkersInDistinctObjects(copy, *source);

    // Destroying the source must leave the copy's markers intact and readable.
    source.reset();

    ASSERT_EQ(copy.markers.Size(), 2u);
    EXPECT_EQ(*copy.markers[1], (Marker{2, 1000, "marker 1"}));
}
