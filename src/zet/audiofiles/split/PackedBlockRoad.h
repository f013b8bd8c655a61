#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/split/BlockRoad.h"
#include "zet/audiofiles/split/ChannelBlocks.h"
#include "zet/audiofiles/split/ChannelWriters.h"
#include "zet/containers/MemoryBlock.h"

#include <optional>
#include <vector>

namespace zet::split
{

/** The road that moves bytes, where input and outputs encode samples alike: the frames
    are read in pieces that stay in the cache, and each chosen channel gathers into a block
    of its own, written in one piece as large as the header updates allow. */
class PackedBlockRoad : public BlockRoad
{
public:
    /** For the channels (0-based, ascending) of reader, which packs them in encoding, and
        their writers: the first started tells how many frames an output takes between its
        header updates, each block of a channel is placed in step with where its writer will
        write it, and every writer ends its writes where the blocks end. */
    PackedBlockRoad(AudioFileReader& reader, std::vector<unsigned int> const& channels, SampleEncoding encoding,
                    ChannelWriters const& writers);

    /** Frames of frameBytes bytes read at once: a quarter mebibyte, few system calls, and
        still in the second-level cache when it is deinterleaved. */
    static unsigned long long FramesPerRead(unsigned long long frameBytes);

    unsigned long long GetFramesPerRead() const override { return framesPerRead; }
    bool Read(unsigned long long position, unsigned long long count) override;
    unsigned long long Gather(unsigned long long first, unsigned long long count) override;
    unsigned long long GetGatheredFrames() const override { return blocks[gathering].GetNumFrames(); }
    bool IsBlockFull() const override { return blocks[gathering].IsFull(); }
    bool IsSilent(unsigned int output) const override;
    void HandOver() override;
    bool Write(AudioFileWriter& writer, unsigned int output) const override;
    std::optional<SampleEncoding> GetSilenceEncoding() const override { return encoding; }

private:
    /** Lines the block being gathered up with the outputs, after the frames of the block
        being written, if any: places each channel where its output's next write lands, and
        ends the block just past the end of a write unit, in which every output writes. */
    void lineUpWithOutputs(unsigned long long framesBeingWritten);

    AudioFileReader& reader;
    ChannelWriters const& writers;
    SampleEncoding encoding;
    std::optional<char> silentByte;
    unsigned long long frameBytes;
    unsigned long long framesPerRead;
    MemoryBlock frames;
    /** Where the last read put its frames within frames, in step with their file. */
    char* framesRead = nullptr;
    ChannelBlocks blocks[2];
    int gathering = 0;
    /** The bytes of the file that each write of an output ends with a multiple of; 0 for
        none. */
    unsigned long long writeUnit;
};

} // namespace zet::split
