#include "zet/audiofiles/ChannelBlocks.h"

#include "zet/files/CacheLinePlacement.h"
#include "zet/utils/Exception.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace zet
{
namespace
{
constexpr unsigned long long cachedStretchBytes = 16384;

template <std::size_t sampleBytes>
void copyEvery(char* dest, char const* source, std::size_t stride, unsigned long long numSamples)
{
    for (unsigned long long i = 0; i < numSamples; ++i)
        std::memcpy(dest + i * sampleBytes, source + i * stride, sampleBytes);
}

/** Three-byte samples move as four-byte words, one load and one store each, every word's
    spare byte overwritten by the next sample; the last moves alone, so that nothing is read
    or written past either end. */
template <>
void copyEvery<3>(char* dest, char const* source, std::size_t stride, unsigned long long numSamples)
{
    if (numSamples == 0)
        return;
    unsigned long long const last = numSamples - 1;
    for (unsigned long long i = 0; i < last; ++i)
        std::memcpy(dest + i * 3, source + i * stride, 4);
    std::memcpy(dest + last * 3, source + last * stride, 3);
}

/** The sample widths that extractChannel moves. */
constexpr std::array<int, 5> movedSampleBytes = {1, 2, 3, 4, 8};

/** One channel's samples of numFrames interleaved frames, packed side by side into dest. */
void extractChannel(char* dest, char const* frames, unsigned int channel, unsigned int numChannels,
                    int sampleBytes, unsigned long long numFrames)
{
    std::size_t const stride = static_cast<std::size_t>(numChannels) * static_cast<std::size_t>(sampleBytes);
    char const* first = frames + static_cast<std::size_t>(channel) * static_cast<std::size_t>(sampleBytes);
    // A fixed width lets each sample's copy become a plain load and store.
    switch (sampleBytes)
    {
    case 1:
        return copyEvery<1>(dest, first, stride, numFrames);
    case 2:
        return copyEvery<2>(dest, first, stride, numFrames);
    case 3:
        return copyEvery<3>(dest, first, stride, numFrames);
    case 4:
        return copyEvery<4>(dest, first, stride, numFrames);
    case 8:
        return copyEvery<8>(dest, first, stride, numFrames);
    default: // refused by the constructor; a default that copies costs the other widths their speed
        return;
    }
}

std::vector<unsigned int> everyChannel(unsigned int numChannels)
{
    std::vector<unsigned int> channels(numChannels);
    for (unsigned int channel = 0; channel < numChannels; ++channel)
        channels[channel] = channel;
    return channels;
}
} // namespace

ChannelBlocks::ChannelBlocks(unsigned int numChannels_, int sampleBytes_, unsigned long long framesPerBlock_)
    : ChannelBlocks(numChannels_, everyChannel(numChannels_), sampleBytes_, framesPerBlock_)
{
}

ChannelBlocks::ChannelBlocks(unsigned int numChannels_, std::vector<unsigned int> channels_, int sampleBytes_,
                             unsigned long long framesPerBlock_)
    : numChannels(numChannels_), channels(std::move(channels_)), sampleBytes(sampleBytes_),
      framesPerBlock(framesPerBlock_)
{
    // Any other width would leave the blocks' bytes as they were allocated.
    if (std::find(movedSampleBytes.begin(), movedSampleBytes.end(), sampleBytes) == movedSampleBytes.end())
        ZET_THROW("Cant gather samples of " + String(sampleBytes) + " bytes by channel.");
    samples.SetSize(static_cast<unsigned long>(channels.size() * channelRoom()), false);
    channelPlacements.resize(channels.size());
}

void ChannelBlocks::PlaceChannel(unsigned int index, unsigned long long filePosition)
{
    channelPlacements[index] = filePosition % CacheLinePlacement::lineBytes;
}

char* ChannelBlocks::channelStart(unsigned int index) const
{
    return CacheLinePlacement::Place(samples.GetData() + index * channelRoom(), channelPlacements[index]);
}

unsigned long long ChannelBlocks::channelRoom() const
{
    return CacheLinePlacement::RoomFor(framesPerBlock * static_cast<unsigned int>(sampleBytes));
}

unsigned long long ChannelBlocks::Append(char const* frames, unsigned long long count)
{
    unsigned long long const taken = std::min(count, framesPerBlock - numFrames);
    auto const frameBytes = static_cast<unsigned long long>(numChannels) * static_cast<unsigned int>(sampleBytes);
    // Every channel takes its samples from a stretch that stays in the first-level cache,
    // instead of each channel walking the whole piece again.
    unsigned long long const framesPerStretch = std::max(1ULL, cachedStretchBytes / frameBytes);
    for (unsigned long long done = 0; done < taken;)
    {
        unsigned long long const stretch = std::min(framesPerStretch, taken - done);
        auto const offset = static_cast<std::size_t>((numFrames + done) * static_cast<unsigned int>(sampleBytes));
        for (unsigned int index = 0; index < channels.size(); ++index)
            extractChannel(channelStart(index) + offset, frames + done * frameBytes, channels[index], numChannels,
                           sampleBytes, stretch);
        done += stretch;
    }
    numFrames += taken;
    return taken;
}

} // namespace zet
