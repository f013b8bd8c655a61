#include "zet/audiofiles/split/ChannelBlocks.h"
#include "zet/utils/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using zet::split::ChannelBlocks;

namespace
{
/** Checks that each of the numChannels channels gathered holds its own samples of the
    interleaved frames, in order. */
void expectEachChannelHoldsItsSamples(ChannelBlocks const& blocks, std::vector<char> const& interleaved,
                                      unsigned int numChannels, int sampleBytes)
{
    auto const bytes = static_cast<std::size_t>(sampleBytes);
    std::size_t const frameBytes = numChannels * bytes;
    for (unsigned int channel = 0; channel < numChannels; ++channel)
        for (unsigned long long frame = 0; frame < blocks.GetNumFrames(); ++frame)
            ASSERT_EQ(std::memcmp(blocks.GetChannel(channel) + frame * bytes,
                                  interleaved.data() + frame * frameBytes + channel * bytes, bytes),
                      0)
                << "channel " << channel << ", frame " << frame;
}

// Every sample width and channel counts with odd strides; frame counts of one sample, a
// few, and more than a cached stretch, appended in uneven pieces.
TEST(ChannelBlocksTest, EachChannelGathersItsOwnSamplesInOrder)
{
    for (int const sampleBytes : {1, 2, 3, 4, 8})
        for (unsigned int const numChannels : {1u, 2u, 3u, 8u, 13u})
            for (unsigned long long const numFrames : {1ULL, 2ULL, 7ULL, 5000ULL})
            {
                SCOPED_TRACE(std::to_string(sampleBytes) + " bytes, " + std::to_string(numChannels) + " channels, " +
                             std::to_string(numFrames) + " frames");
                std::size_t const frameBytes = numChannels * static_cast<std::size_t>(sampleBytes);
                std::vector<char> interleaved(numFrames * frameBytes);
                for (std::size_t i = 0; i < interleaved.size(); ++i)
                    interleaved[i] = static_cast<char>(i * 131 + i / 7);

                ChannelBlocks blocks(numChannels, sampleBytes, numFrames);
                unsigned long long done = 0;
                for (unsigned long long piece = 1; done < numFrames; piece = piece * 3 + 1)
                {
                    // Each piece from a buffer of its own exact size: a read past its end shows.
                    unsigned long long const count = std::min(piece, numFrames - done);
                    std::vector<char> const bytes(interleaved.begin() + static_cast<long>(done * frameBytes),
                                                  interleaved.begin() + static_cast<long>((done + count) * frameBytes));
                    ASSERT_EQ(blocks.Append(bytes.data(), count), count);
                    done += count;
                }
                ASSERT_TRUE(blocks.IsFull());
                ASSERT_EQ(blocks.GetNumFrames(), numFrames);
                expectEachChannelHoldsItsSamples(blocks, interleaved, numChannels, sampleBytes);
            }
}

// Each channel starts where its file position lies within a cache line, whatever that
// place, and keeps its own samples whole beside its neighbours.
TEST(ChannelBlocksTest, PlacedChannelsStartInStepWithTheirFilesAndKeepTheirSamples)
{
    constexpr unsigned long long line = 64;
    for (int const sampleBytes : {1, 2, 3, 8})
        for (unsigned long long const shift : {0ULL, 1ULL, 40ULL, 63ULL})
        {
            SCOPED_TRACE(std::to_string(sampleBytes) + " bytes, file positions from " + std::to_string(shift));
            unsigned int const numChannels = 5;
            unsigned long long const numFrames = 1001;
            std::size_t const frameBytes = numChannels * static_cast<std::size_t>(sampleBytes);
            std::vector<char> interleaved(numFrames * frameBytes);
            for (std::size_t i = 0; i < interleaved.size(); ++i)
                interleaved[i] = static_cast<char>(i * 29 + i / 5);

            ChannelBlocks blocks(numChannels, sampleBytes, numFrames);
            auto const filePosition = [&](unsigned int channel) { return 1000 * channel + shift + channel * 7; };
            for (unsigned int channel = 0; channel < numChannels; ++channel)
                blocks.PlaceChannel(channel, filePosition(channel));
            ASSERT_EQ(blocks.Append(interleaved.data(), numFrames), numFrames);
            for (unsigned int channel = 0; channel < numChannels; ++channel)
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks.GetChannel(channel)) % line,
                          filePosition(channel) % line)
                    << "channel " << channel;
            expectEachChannelHoldsItsSamples(blocks, interleaved, numChannels, sampleBytes);
        }
}

// A block is full at its room or where it was told to end, until it is cleared.
TEST(ChannelBlocksTest, TakesOnlyWhatFitsBeforeItIsFullAndStartsOverWhenCleared)
{
    std::vector<char> const frames = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ChannelBlocks blocks(2, 3, 1);
    EXPECT_EQ(blocks.Append(frames.data(), 2), 1u);
    EXPECT_TRUE(blocks.IsFull());
    EXPECT_EQ(blocks.Append(frames.data() + 6, 1), 0u);
    blocks.Clear();
    EXPECT_EQ(blocks.Append(frames.data() + 6, 1), 1u);
    EXPECT_EQ(std::memcmp(blocks.GetChannel(0), frames.data() + 6, 3), 0);
    EXPECT_EQ(std::memcmp(blocks.GetChannel(1), frames.data() + 9, 3), 0);

    ChannelBlocks ending(1, 2, 5);
    ending.EndAt(2);
    EXPECT_EQ(ending.Append(frames.data(), 3), 2u);
    EXPECT_TRUE(ending.IsFull());
    ending.Clear();
    EXPECT_EQ(ending.Append(frames.data(), 6), 5u);
    EXPECT_TRUE(ending.IsFull());
    ending.Clear();
    ending.EndAt(9);
    EXPECT_EQ(ending.Append(frames.data(), 6), 5u);
}

// A width that no sample is moved in is refused rather than left as uninitialised bytes.
TEST(ChannelBlocksTest, RefusesWidthsItCannotMove)
{
    for (int const sampleBytes : {0, 5, 6, 7, 16, -3})
    {
        SCOPED_TRACE(std::to_string(sampleBytes) + " bytes");
        EXPECT_THROW(ChannelBlocks(2, sampleBytes, 16), zet::Exception);
        EXPECT_THROW(ChannelBlocks(4, {1, 3}, sampleBytes, 16), zet::Exception);
    }
}
} // namespace
