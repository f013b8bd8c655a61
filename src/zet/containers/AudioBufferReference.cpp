#include "zet/containers/AudioBufferReference.h"

namespace zet
{

void AudioBufferReference::ReferenceExternalChannel(unsigned int channel, AudioBufferBase const& source,
                                                    unsigned int sourceChannel)
{
    // The source is only read here; writing through the view is up to whoever owns both.
    channels[channel] = const_cast<float*>(source.GetReadPointer(sourceChannel));
}

} // namespace zet
