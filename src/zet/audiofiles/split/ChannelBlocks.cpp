#include "zet/audiofiles/split/ChannelBlocks.h"

#include "zet/files/CacheLinePlacement.h"
#include "zet/utils/Exception.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace zet::split
{
namespace
{
constexpr unsigned long long cachedStretchBytes = 16384;

/** Samples of up to four bytes go eight at a time into whole 64-bit words, so that a
    gathering loop makes fewer stores than samples: its stores, not its loads, limit it.
    Three-byte samples load as four bytes; the groups stop before the last sample, so that
    the byte after each lies within the frames. Bytes keep their order on a little-endian
    host; elsewhere every sample moves alone. */
template <std::size_t sampleBytes>
void copyEvery(char* dest, char const* source, std::size_t stride, unsigned long long numSamples)
{
    unsigned long long i = 0;
    if constexpr (sampleBytes <= 4 && std::endian::native == std::endian::little)
    {
        constexpr unsigned int groupSize = 8;
        constexpr unsigned int bits = 8 * sampleBytes;
        constexpr std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
        constexpr std::size_t loadBytes = sampleBytes == 3 ? 4 : sampleBytes;
        for (; i + groupSize < numSamples; i += groupSize)
        {
            std::uint64_t words[sampleBytes] = {};
#pragma GCC unroll 8
            for (unsigned int k = 0; k < groupSize; ++k)
            {
                std::uint32_t sample = 0;
                std::memcpy(&sample, source + (i + k) * stride, loadBytes);
                std::uint64_t const value = sample & mask;
                unsigned int const at = k * bits;
                words[at / 64] |= value << (at % 64);
                if (at % 64 + bits > 64)
                    words[at / 64 + 1] |= value >> (64 - at % 64);
            }
            // Word by word: one copy of all of them would go through the stack.
            for (std::size_t w = 0; w < sampleBytes; ++w)
                std::memcpy(dest + i * sampleBytes + w * sizeof(std::uint64_t), &words[w], sizeof(std::uint64_t));
        }
    }
    for (; i < numSamples; ++i)
        std::memcpy(dest + i * sampleBytes, source + i * stride, sampleBytes);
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
      framesPerBlock(framesPerBlock_), lastFrame(framesPerBlock_)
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
    unsigned long long const taken = std::min(count, lastFrame - numFrames);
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

} // namespace zet::split
