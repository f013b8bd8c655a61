#include "audiofiles/StagedFrameReader.h"

#include <algorithm>
#include <cstring>

namespace zet
{
namespace
{
// Whole frames are staged through a block of about this size: a multiple of 5760 bytes
// keeps common frame sizes whole, and large reads keep the system calls few.
constexpr long long stagingBytes = 5760 * 32;
} // namespace

void StagedFrameReader::SetLayout(long long dataStart_, int bytesPerFrame_, unsigned int numChannels_,
                                  ReadHelperFunction conversion_)
{
    dataStart = dataStart_;
    bytesPerFrame = bytesPerFrame_;
    numChannels = numChannels_;
    conversion = conversion_;
    if (!CanRead())
        return;
    // Never less than one whole frame per block, whatever the frame size.
    framesPerBlock = std::max(1LL, stagingBytes / bytesPerFrame);
    block.SetSize(static_cast<unsigned long>(framesPerBlock * bytesPerFrame), false);
}

void StagedFrameReader::Read(InputStream& input, int** destSamples, unsigned long long numSamples,
                             unsigned long long startFrame, unsigned long long numFramesHeld)
{
    unsigned long long const available =
        numFramesHeld > startFrame ? std::min(numFramesHeld - startFrame, numSamples) : 0;

    if (available > 0 && CanRead())
    {
        input.SetPosition(dataStart + bytesPerFrame * static_cast<long long>(startFrame));
        for (unsigned long long done = 0; done < available;)
        {
            long long const frames = std::min(framesPerBlock, static_cast<long long>(available - done));
            long long const wanted = frames * bytesPerFrame;
            long long const got = std::max(0LL, input.Read(block.GetData(), wanted));
            if (got < wanted)
                std::memset(block.GetData() + got, 0, static_cast<std::size_t>(wanted - got));
            conversion(destSamples, static_cast<long long>(done), numChannels, block.GetData(), numChannels, frames);
            done += static_cast<unsigned long long>(frames);
        }
    }

    if (available < numSamples)
    {
        for (unsigned int channel = 0; channel < numChannels; ++channel)
        {
            if (destSamples[channel] != nullptr)
                std::fill(destSamples[channel] + available, destSamples[channel] + numSamples, 0);
        }
    }
}

} // namespace zet
