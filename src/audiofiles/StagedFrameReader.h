#pragma once

#include "audiofiles/ReadHelper.h"
#include "containers/MemoryBlock.h"
#include "files/InputStream.h"

namespace zet
{

/** Reads the interleaved frames of an uncompressed sample area through one staging block,
    allocated when the layout is set so that reading allocates nothing, and converts them
    with a ReadHelper member. */
class StagedFrameReader
{
public:
    /** Frames of bytesPerFrame bytes start at dataStart; a null conversion means the
        samples cannot be read. */
    void SetLayout(long long dataStart, int bytesPerFrame, unsigned int numChannels, ReadHelperFunction conversion);

    bool CanRead() const noexcept { return conversion != nullptr && bytesPerFrame > 0; }

    /** numSamples frames from startFrame into destSamples[channel]; frames from numFramesHeld
        on are 0, a null pointer skips its channel. Without a conversion the frames held are
        left as they were. */
    void Read(InputStream& input, int** destSamples, unsigned long long numSamples, unsigned long long startFrame,
              unsigned long long numFramesHeld);

private:
    long long dataStart = 0;
    long long bytesPerFrame = 0;
    unsigned int numChannels = 0;
    ReadHelperFunction conversion = nullptr;
    MemoryBlock block;
    long long framesPerBlock = 0;
};

} // namespace zet
