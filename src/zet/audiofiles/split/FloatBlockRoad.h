#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/split/BlockRoad.h"
#include "zet/containers/AudioBuffer.h"

#include <vector>

namespace zet::split
{

/** The road for every input: blocks of all channels read as floats, each chosen channel
    handed to its writer without a copy. */
class FloatBlockRoad : public BlockRoad
{
public:
    /** For the channels (0-based) of reader, blockSize frames at a time. */
    FloatBlockRoad(AudioFileReader& reader, std::vector<unsigned int> const& channels, unsigned long long blockSize);

    unsigned long long GetFramesPerRead() const override { return blockSize; }
    bool Read(unsigned long long position, unsigned long long count) override;
    /** A read is one block: all of it is taken at once. */
    unsigned long long Gather(unsigned long long first, unsigned long long count) override;
    unsigned long long GetGatheredFrames() const override { return gathered; }
    bool IsBlockFull() const override { return gathered != 0; }
    bool IsSilent(unsigned int output) const override;
    void HandOver() override;
    bool Write(AudioFileWriter& writer, unsigned int output) const override;
    std::optional<SampleEncoding> GetSilenceEncoding() const override { return std::nullopt; }

private:
    AudioFileReader& reader;
    std::vector<unsigned int> const& channels;
    unsigned long long blockSize;
    AudioBuffer blocks[2];
    int gathering = 0;
    unsigned long long gathered = 0;
    unsigned long long framesHandedOver = 0; // in the block written
};

} // namespace zet::split
