/*
 * Moves chosen channels as floats: each read fills one of two all-channel buffers, which is itself
 * the gathered block, and HandOver flips which buffer gathers so that the other can be written
 * from while the next one is read.
 */
#include "zet/audiofiles/split/FloatBlockRoad.h"

#include "zet/audiofiles/split/SilentSamples.h"
#include "zet/containers/AudioBufferReference.h"

#include <algorithm>

namespace zet::split
{

// Both buffers are capped at the input's length, so a short input is not given whole blocks.
FloatBlockRoad::FloatBlockRoad(AudioFileReader& reader_, std::vector<unsigned int> const& channels_,
                               unsigned long long blockSize_)
    : reader(reader_), channels(channels_), blockSize(blockSize_),
      blocks{AudioBuffer(reader_.GetNumChannels(),
                         std::min(blockSize_, static_cast<unsigned long long>(reader_.GetLengthInSamples()))),
             AudioBuffer(reader_.GetNumChannels(),
                         std::min(blockSize_, static_cast<unsigned long long>(reader_.GetLengthInSamples())))}
{
}

bool FloatBlockRoad::Read(unsigned long long position, unsigned long long count)
{
    AudioBuffer& block = blocks[gathering];
    block.Resize(static_cast<unsigned int>(reader.GetNumChannels()), count);
    return reader.ReadSamples(block, 0, count, position);
}

// The read already is the block, so gathering only records the frame count and takes every frame.
unsigned long long FloatBlockRoad::Gather(unsigned long long /*first*/, unsigned long long count)
{
    gathered = count;
    return count;
}

bool FloatBlockRoad::IsSilent(unsigned int output) const
{
    return SilentSamples::AreZero(blocks[gathering].GetReadPointer(channels[output]), gathered);
}

void FloatBlockRoad::HandOver()
{
    framesHandedOver = gathered;
    gathered = 0;
    gathering ^= 1;
}

bool FloatBlockRoad::Write(AudioFileWriter& writer, unsigned int output) const
{
    AudioBufferReference channelView;
    channelView.Resize(1, framesHandedOver);
    // gathering ^ 1 is the buffer handed over last; each output writes its own chosen channel of
    // it through a one-channel view.
    channelView.ReferenceExternalChannel(0, blocks[gathering ^ 1], channels[output]);
    return writer.WriteSamples(channelView, 0, framesHandedOver, false);
}

} // namespace zet::split
