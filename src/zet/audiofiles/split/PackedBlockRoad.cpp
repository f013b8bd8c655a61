#include "zet/audiofiles/split/PackedBlockRoad.h"

#include "zet/audiofiles/split/SilentSamples.h"
#include "zet/files/CacheLinePlacement.h"

#include <algorithm>
#include <bit>

namespace zet::split
{
namespace
{
constexpr unsigned long long readBytes = 256ULL << 10;
// A block of fewer bytes than this costs more to hand over to the writing thread than to
// write: with two channels, one header update's worth of each is only tens of kilobytes.
constexpr unsigned long long minChannelBlocksBytes = 1ULL << 20;
// The two blocks in which the channels gather for their writes take at most 16 MiB.
constexpr unsigned long long maxChannelBlocksBytes = 8ULL << 20;
// The page cache takes a file written in whole, aligned units in folios of their size;
// below this, the larger folios gain less than the shorter blocks cost (1,000 channels of
// 16 bits wrote 4 to 8 % slower in units of 8 KiB than as they came).
constexpr unsigned long long smallestWriteUnit = 32ULL << 10;

/** Frames of each output written at once: as many as one header update covers, or as many
    whole such stretches as fill the smallest worthwhile block (the writer still updates the
    header after each), or an equal share of one where the blocks of all channels would take
    too much memory. */
unsigned long long framesPerWrite(AudioFileWriter const& writer, unsigned int numChannels, int sampleBytes)
{
    unsigned long long const betweenUpdates = writer.GetFramesBetweenHeaderUpdates();
    unsigned long long const bytes = betweenUpdates * numChannels * static_cast<unsigned int>(sampleBytes);
    if (bytes < minChannelBlocksBytes)
        return betweenUpdates * (minChannelBlocksBytes / bytes);
    unsigned long long const shares = (bytes + maxChannelBlocksBytes - 1) / maxChannelBlocksBytes;
    return std::max(1ULL, betweenUpdates / std::max(1ULL, shares));
}

/** The largest power of two, 32 KiB at least, in which the writes of an output can end: no
    more bytes than a header update allows, and no more than a block of the output's channel
    reaches past any position. 0 where there is none. */
unsigned long long writeUnitFor(AudioFileWriter const& firstOutput, ChannelBlocks const& block, int sampleBytes)
{
    if (!firstOutput.CanAlignWrites())
        return 0;
    auto const bytes = static_cast<unsigned int>(sampleBytes);
    unsigned long long const reach = std::min(firstOutput.GetFramesBetweenHeaderUpdates(), block.GetRoom()) * bytes;
    // A block ends within the sample that passes the end of a unit.
    unsigned long long const most = reach - (bytes - 1);
    return most >= smallestWriteUnit ? std::bit_floor(most) : 0;
}

ChannelBlocks blockFor(AudioFileReader const& reader, std::vector<unsigned int> const& channels,
                       SampleEncoding encoding, AudioFileWriter const& firstOutput)
{
    auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    int const sampleBytes = encoding.GetBytesPerSample();
    unsigned long long const framesPerBlock =
        std::min(length, framesPerWrite(firstOutput, static_cast<unsigned int>(channels.size()), sampleBytes));
    return ChannelBlocks(static_cast<unsigned int>(reader.GetNumChannels()), channels, sampleBytes, framesPerBlock);
}
} // namespace

PackedBlockRoad::PackedBlockRoad(AudioFileReader& reader_, std::vector<unsigned int> const& channels,
                                 SampleEncoding encoding_, ChannelWriters const& writers_)
    : reader(reader_), writers(writers_), encoding(encoding_), silentByte(SilentSamples::PackedByte(encoding_)),
      frameBytes(static_cast<unsigned long long>(reader_.GetNumChannels()) *
                 static_cast<unsigned int>(encoding_.GetBytesPerSample())),
      framesPerRead(std::min(static_cast<unsigned long long>(reader_.GetLengthInSamples()), FramesPerRead(frameBytes))),
      blocks{blockFor(reader_, channels, encoding_, writers_.GetFirstStarted()),
             blockFor(reader_, channels, encoding_, writers_.GetFirstStarted())},
      writeUnit(writeUnitFor(writers_.GetFirstStarted(), blocks[0], encoding_.GetBytesPerSample()))
{
    frames.SetSize(static_cast<unsigned long>(CacheLinePlacement::RoomFor(framesPerRead * frameBytes)), false);
    lineUpWithOutputs(0);
}

unsigned long long PackedBlockRoad::FramesPerRead(unsigned long long frameBytes)
{
    return std::max(1ULL, readBytes / frameBytes);
}

bool PackedBlockRoad::Read(unsigned long long position, unsigned long long count)
{
    framesRead = CacheLinePlacement::Place(frames.GetData(), reader.GetPackedFramePosition(position).value_or(0));
    return reader.ReadPackedFrames(framesRead, count, position);
}

unsigned long long PackedBlockRoad::Gather(unsigned long long first, unsigned long long count)
{
    return blocks[gathering].Append(framesRead + first * frameBytes, count);
}

bool PackedBlockRoad::IsSilent(unsigned int output) const
{
    ChannelBlocks const& block = blocks[gathering];
    return silentByte.has_value() &&
           SilentSamples::ArePacked(block.GetChannel(output),
                                    block.GetNumFrames() * static_cast<unsigned int>(encoding.GetBytesPerSample()),
                                    *silentByte);
}

void PackedBlockRoad::HandOver()
{
    gathering ^= 1;
    blocks[gathering].Clear();
    lineUpWithOutputs(blocks[gathering ^ 1].GetNumFrames());
}

void PackedBlockRoad::lineUpWithOutputs(unsigned long long framesBeingWritten)
{
    // Called while no write runs: the writers' positions hold still. Outputs that started
    // late take the unit here too.
    auto const sampleBytes = static_cast<unsigned int>(encoding.GetBytesPerSample());
    unsigned long long const bytesBeingWritten = framesBeingWritten * sampleBytes;
    ChannelBlocks& block = blocks[gathering];
    for (unsigned int output = 0; output < writers.Size(); ++output)
        if (AudioFileWriter* const writer = writers[output])
        {
            writer->AlignWritesTo(writeUnit);
            block.PlaceChannel(output, writer->GetNextFramePosition() + bytesBeingWritten);
        }
    if (writeUnit == 0 || !writers.AnyStarted())
        return;
    // Outputs of one input have headers of one size: where one's unit ends, all do.
    unsigned long long const start = writers.GetFirstStarted().GetNextFramePosition() + bytesBeingWritten;
    unsigned long long const unitEnd = (start + block.GetRoom() * sampleBytes) / writeUnit * writeUnit;
    if (unitEnd > start)
        block.EndAt((unitEnd - start + sampleBytes - 1) / sampleBytes);
}

bool PackedBlockRoad::Write(AudioFileWriter& writer, unsigned int output) const
{
    ChannelBlocks const& written = blocks[gathering ^ 1];
    return writer.WritePackedFrames(written.GetChannel(output), written.GetNumFrames());
}

} // namespace zet::split
