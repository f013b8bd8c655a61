#pragma once

#include "zet/containers/AudioBufferBase.h"

namespace zet
{

/** Channels that point at samples owned by other buffers, so channels can be re-routed
    without copying. */
class AudioBufferReference : public AudioBufferBase
{
public:
    AudioBufferReference() : AudioBufferBase(0, 0) {}

    /** The pointer stays valid only while the source is not resized; this buffer must
        already have more than `channel` channels. */
    void ReferenceExternalChannel(unsigned int channel, AudioBufferBase const& source, unsigned int sourceChannel);
};

} // namespace zet
