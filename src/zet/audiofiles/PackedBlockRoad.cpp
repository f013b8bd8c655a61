#include "zet/audiofiles/PackedBlockRoad.h"

#include "zet/audiofiles/SilentSamples.h"
#include "zet/files/CacheLinePlacement.h"

#include <algorithm>

namespace zet
{
namespace
{
constexpr unsigned long long readBytes = 256ULL << 10;
// A block of fewer bytes than this costs more to hand over to the writing thread than to
// write: with two channels, one header update's worth of each is only tens of kilobytes.
constexpr unsigned long long minChannelBlocksBytes = 1ULL << 20;
// The two blocks in which the channels gather for their writes take at most 16 MiB.
constexpr unsigned long long maxChannelBlocksBytes = 8ULL << 20;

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
             blockFor(reader_, channels, encoding_, writers_.GetFirstStarted())}
{
    frames.SetSize(static_cast<unsigned long>(CacheLinePlacement::RoomFor(framesPerRead * frameBytes)), false);
    placeGathering(0);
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
    placeGathering(blocks[gathering ^ 1].GetNumFrames());
}

void PackedBlockRoad::placeGathering(unsigned long long framesBeingWritten)
{
    // Called while no write runs: the writers' positions hold still.
    unsigned long long const bytesBeingWritten =
        framesBeingWritten * static_cast<unsigned int>(encoding.GetBytesPerSample());
    for (unsigned int output = 0; output < writers.Size(); ++output)
        if (AudioFileWriter const* const writer = writers[output])
            blocks[gathering].PlaceChannel(output, writer->GetNextFramePosition() + bytesBeingWritten);
}

bool PackedBlockRoad::Write(AudioFileWriter& writer, unsigned int output) const
{
    ChannelBlocks const& written = blocks[gathering ^ 1];
    return writer.WritePackedFrames(written.GetChannel(output), written.GetNumFrames());
}

} // namespace zet
