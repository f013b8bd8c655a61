/*
 * Keeps every channel's samples in one flat float vector, channel k starting at k times
 * numSamples, and points the base class's channel table into it after each allocation. Sizes are
 * checked for overflow before anything is allocated. Resize rebuilds the layout without keeping
 * per-channel content, while ResizeAndKeepContent copies into a fresh buffer first and then takes
 * its storage.
 */
#include "zet/containers/AudioBuffer.h"

#include "zet/utils/Exception.h"

#include <algorithm>

namespace zet
{
namespace
{
std::size_t storageSizeFor(unsigned int numChannels, std::size_t numSamples)
{
    std::size_t size = 0;
    // A wrapped product would give a small block that the channel pointers then run past, so it
    // throws instead.
    if (__builtin_mul_overflow(static_cast<std::size_t>(numChannels), numSamples, &size))
        ZET_THROW(String("memory re-allocation failed (numChannels = ") + String(numChannels)
                  + ", numSamples = " + String(numSamples) + ")");
    return size;
}
} // namespace

AudioBuffer::AudioBuffer(unsigned int numChannels_, std::size_t numSamples_)
    : AudioBufferBase(numChannels_, numSamples_), storage(storageSizeFor(numChannels_, numSamples_))
{
    pointChannelsIntoStorage();
}

void AudioBuffer::Resize(unsigned int newNumChannels, std::size_t newNumSamples)
{
    ReraiseWithLocation(__FILE__, __LINE__, [&] {
        if (newNumChannels == numChannels && newNumSamples == numSamples)
            return;
        // Computed before the base resize, so an overflowing size throws while both counts are
        // still the old ones.
        std::size_t const size = storageSizeFor(newNumChannels, newNumSamples);
        AudioBufferBase::Resize(newNumChannels, newNumSamples);
        storage.Resize(size);
        pointChannelsIntoStorage();
    });
}

float AudioBuffer::GetAllocatedSizeInMB() const
{
    // Capacity rather than size, so space reserved beyond the samples is counted too.
    return static_cast<float>(static_cast<double>(storage.Capacity() * sizeof(float)) / (1 << 20));
}

void AudioBuffer::ResizeAndKeepContent(unsigned int newNumChannels, std::size_t newNumSamples)
{
    if (newNumChannels == numChannels && newNumSamples == numSamples)
        return;
    AudioBuffer resized(newNumChannels, newNumSamples);
    std::size_t const keptSamples = std::min(numSamples, newNumSamples);
    // Only what both shapes share is copied: going from 2 channels of 4 to 3 channels of 6 copies
    // 4 samples of channels 0 and 1, and the rest of resized stays zero.
    for (unsigned int channel = 0; channel < std::min(numChannels, newNumChannels); ++channel)
        std::copy_n(channels[channel], keptSamples, resized.channels[channel]);
    Resize(newNumChannels, newNumSamples);
    // Same size, so the block stays where Resize put it and the channel pointers stay valid.
    storage = resized.storage;
}

void AudioBuffer::pointChannelsIntoStorage()
{
    // The product is taken in size_t, matching the size checked by storageSizeFor.
    for (unsigned int channel = 0; channel < numChannels; ++channel)
        channels[channel] = storage.GetData() + channel * numSamples;
}

} // namespace zet
