/*
 * Copies the description of an audio file. The plain fields are assigned one by one. The markers
 * are held by pointer in an OwnedVector, so each one is re-created on the heap, and each
 * description owns its own markers.
 */
#include "zet/audiofiles/AudioFilesMetadata.h"

#include "zet/utils/Allocation.h"

#include <memory>

namespace zet
{

// The markers list starts empty, so assignment only has to append the copies.
AudioFilesMetadata::AudioFilesMetadata(AudioFilesMetadata const& other)
{
    *this = other;
}

AudioFilesMetadata& AudioFilesMetadata::operator=(AudioFilesMetadata const& other)
{
    // Without this guard, ResizeAndDelete(0) would empty other.markers before they were copied.
    if (this == &other)
        return *this;

    sampleRate = other.sampleRate;
    bitsPerSample = other.bitsPerSample;
    lengthInSamples = other.lengthInSamples;
    numChannels = other.numChannels;
    isFloatingPoint = other.isFloatingPoint;
    companding = other.companding;
    formatName = other.formatName;
    isRF64 = other.isRF64;
    hasBWAVMetadata = other.hasBWAVMetadata;

    // Deletes the markers this description held before it takes copies of the other's.
    markers.ResizeAndDelete(0);
    for (Marker const* marker : other.markers)
        AddMarker(*marker);
    return *this;
}

void AudioFilesMetadata::AddMarker(Marker const& marker)
{
    std::unique_ptr<Marker> copy;
    GuardAllocation([&] { copy = std::make_unique<Marker>(marker); });
    markers.PushBack(copy.get());
    // The list owns it only once the append has succeeded.
    copy.release();
}

} // namespace zet
