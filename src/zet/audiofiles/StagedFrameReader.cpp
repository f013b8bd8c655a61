/*
 * Reads frames of an uncompressed sample area through one staging block and either converts them
 * with the chosen ReadHelper function or copies them raw when their layout already matches.
 * SetLayout must run first. It fixes the offsets, decides whether samples need packing and sizes
 * the block, so neither Read nor ReadPacked allocates. Read fills the block, packs it if needed,
 * converts it, then zero-fills frames past those held.
 */
#include "zet/audiofiles/StagedFrameReader.h"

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
                                  ReadHelperFunction conversion_, SampleContainer container_)
{
    dataStart = dataStart_;
    bytesPerFrame = bytesPerFrame_;
    numChannels = numChannels_;
    conversion = conversion_;
    container = container_;
    // Packed when no container is given, or when containers match the sample width and the frame
    // holds nothing else; 3-byte samples in 4-byte containers are not packed.
    isPacked = container.containerBytes == 0 ||
               (container.containerBytes == container.sampleBytes &&
                bytesPerFrame == static_cast<long long>(numChannels) * container.sampleBytes);
    if (!CanRead())
        return;
    // Never less than one whole frame per block, whatever the frame size.
    framesPerBlock = std::max(1LL, stagingBytes / bytesPerFrame);
    block.SetSize(static_cast<unsigned long>(framesPerBlock * bytesPerFrame), false);
}

bool StagedFrameReader::Read(InputStream& input, int** destSamples, unsigned long long numSamples,
                             unsigned long long startFrame, unsigned long long numFramesHeld)
{
    // The frames that exist from startFrame, capped at numSamples: 100 held, a start of 90 and 20
    // asked give 10; a start at or past the end gives 0.
    unsigned long long const available =
        numFramesHeld > startFrame ? std::min(numFramesHeld - startFrame, numSamples) : 0;

    if (available > 0 && CanRead())
    {
        input.SetPosition(dataStart + bytesPerFrame * static_cast<long long>(startFrame));
        for (unsigned long long done = 0; done < available;)
        {
            long long const frames = std::min(framesPerBlock, static_cast<long long>(available - done));
            long long const wanted = frames * bytesPerFrame;
            // A short read means the input no longer holds the frames; channels already converted
            // keep what they got.
            if (input.ReadFully(block.GetData(), wanted) < wanted)
                return false;
            if (!isPacked)
                packSamples(frames);
            // done as the destination offset lands each block right after the previous one.
            conversion(destSamples, static_cast<long long>(done), numChannels, block.GetData(), numChannels, frames);
            done += static_cast<unsigned long long>(frames);
        }
    }

    // Zeroing starts at available, so without a conversion the frames held are left untouched and
    // only the rest is cleared.
    if (available < numSamples)
    {
        for (unsigned int channel = 0; channel < numChannels; ++channel)
        {
            if (destSamples[channel] != nullptr)
                std::fill(destSamples[channel] + available, destSamples[channel] + numSamples, 0);
        }
    }
    return true;
}

bool StagedFrameReader::ReadPacked(InputStream& input, char* dest, int bytesPerSample, unsigned long long numFrames,
                                   unsigned long long startFrame, unsigned long long numFramesHeld)
{
    // startFrame is checked first so that numFramesHeld - startFrame cannot wrap.
    if (!CanReadPacked(bytesPerSample) || startFrame > numFramesHeld || numFrames > numFramesHeld - startFrame)
        return false;
    long long const wanted = static_cast<long long>(numFrames) * bytesPerFrame;
    return input.SetPosition(dataStart + bytesPerFrame * static_cast<long long>(startFrame)) &&
           input.ReadFully(dest, wanted) == wanted;
}

void StagedFrameReader::packSamples(long long frames)
{
    // A packed sample never lies after its source, so one pass from the front is safe.
    char* const bytes = block.GetData();
    auto const sampleBytes = static_cast<std::size_t>(container.sampleBytes);
    long long packedAt = 0;
    for (long long frame = 0; frame < frames; ++frame)
    {
        // Each frame is addressed from its own start, so bytes after the last container are
        // skipped; 3-byte samples at offset 1 in 4-byte containers move from byte 1 to 0 and from
        // 5 to 3.
        char const* sample = bytes + frame * bytesPerFrame + container.sampleOffset;
        for (unsigned int channel = 0; channel < numChannels; ++channel)
        {
            std::memmove(bytes + packedAt, sample, sampleBytes);
            packedAt += container.sampleBytes;
            sample += container.containerBytes;
        }
    }
}

} // namespace zet
