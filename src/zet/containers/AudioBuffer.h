#pragma once

#include "zet/containers/AudioBufferBase.h"

namespace zet
{

/** Owns its samples in one zeroed block, channel after channel, so each channel is contiguous. */
class AudioBuffer : public AudioBufferBase
{
public:
    AudioBuffer(unsigned int numChannels, std::size_t numSamples);
    // A copy's channel pointers would point into the original's samples.
    AudioBuffer(AudioBuffer const&) = delete;
    AudioBuffer& operator=(AudioBuffer const&) = delete;

    /** Does nothing when both counts are unchanged; otherwise the samples are not kept per
        channel (see ResizeAndKeepContent). */
    void Resize(unsigned int newNumChannels, std::size_t newNumSamples) override;
    float GetAllocatedSizeInMB() const override;
    /** Keeps every old sample at its channel and index; the added samples are zero. */
    virtual void ResizeAndKeepContent(unsigned int newNumChannels, std::size_t newNumSamples);

private:
    void pointChannelsIntoStorage();

    Vector<float> storage;
};

} // namespace zet
