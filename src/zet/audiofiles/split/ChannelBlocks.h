#pragma once

#include "zet/containers/MemoryBlock.h"

#include <algorithm>
#include <vector>

namespace zet::split
{

/** Each channel of interleaved packed frames gathered into a block of its own, so that
    frames can be read in pieces that stay in the cache while every channel is written out
    in large ones. */
class ChannelBlocks
{
public:
    /** Room for framesPerBlock frames of numChannels samples of sampleBytes bytes. */
    ChannelBlocks(unsigned int numChannels, int sampleBytes, unsigned long long framesPerBlock);
    /** The same for the given channels (0-based, ascending) of frames of numChannels. */
    ChannelBlocks(unsigned int numChannels, std::vector<unsigned int> channels, int sampleBytes,
                  unsigned long long framesPerBlock);

    unsigned long long GetNumFrames() const noexcept { return numFrames; }
    bool IsFull() const noexcept { return numFrames == lastFrame; }
    /** The frames that the block has room for. */
    unsigned long long GetRoom() const noexcept { return framesPerBlock; }
    /** Makes the block full at numFrames frames, at most its room, until it is cleared. */
    void EndAt(unsigned long long numFrames) noexcept { lastFrame = std::min(numFrames, framesPerBlock); }
    /** Appends each sample of numFrames interleaved frames to its channel's block; takes
        as many as it holds before it is full and returns that count. */
    unsigned long long Append(char const* frames, unsigned long long numFrames);
    /** The packed samples of the index-th gathered channel, GetNumFrames() of them. */
    char const* GetChannel(unsigned int index) const { return channelStart(index); }
    void Clear() noexcept
    {
        numFrames = 0;
        lastFrame = framesPerBlock;
    }
    /** Places the index-th channel's samples in step with filePosition, where in its file
        they are to be written, so that the kernel copies them at full speed. Only while
        the block is empty. */
    void PlaceChannel(unsigned int index, unsigned long long filePosition);

private:
    unsigned long long channelRoom() const;
    char* channelStart(unsigned int index) const;

    unsigned int numChannels;
    std::vector<unsigned int> channels;
    int sampleBytes;
    unsigned long long framesPerBlock;
    unsigned long long numFrames = 0;
    /** Where the block is full. */
    unsigned long long lastFrame;
    MemoryBlock samples;
    /** Each channel's file position, of which only the place within a cache line counts. */
    std::vector<unsigned long long> channelPlacements;
};

} // namespace zet::split
