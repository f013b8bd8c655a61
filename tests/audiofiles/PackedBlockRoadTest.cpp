/*
 * Splits a multichannel 48 kHz file into one mono file per channel with PackedBlockRoad, driving
 * it step by step, and checks both where each block's writes end and that each output holds its
 * channel exactly. The road is used in a fixed order: Read a span of frames, Gather from it until
 * IsBlockFull, then HandOver and Write to every output. A final HandOver and Write sends the last,
 * partial block before writers.Finish. After each full block the test takes every output's file
 * size and keeps the smallest power of two that divides any of them.
 */
#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/split/ChannelWriters.h"
#include "zet/audiofiles/split/PackedBlockRoad.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/files/FileArray.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <string>

using namespace zet;
using namespace zet::split;

namespace
{
/** numChannels channels of seconds at 48 kHz, every sample its own value. */
void writeInput(File const& file, unsigned int numChannels, int bits, int seconds)
{
    unsigned long long const frames = 48000ULL * static_cast<unsigned long long>(seconds);
    AudioBuffer samples(numChannels, frames);
    // Each sample is ((i * 7919 + channel * 104729) mod 65521 - 32760) / 32768. Channel 0 frame 0
    // is -32760/32768 and frame 1 is -24841/32768, and all values stay within ±32760/32768.
    // Neighbouring frames and channels differ, so a shifted or swapped sample fails the comparison
    // at the end.
    for (unsigned int channel = 0; channel < numChannels; ++channel)
        for (unsigned long long i = 0; i < frames; ++i)
            samples.GetWritePointer(channel)[i] =
                static_cast<float>(static_cast<int>((i * 7919 + channel * 104729) % 65521) - 32760) / 32768.0f;
    auto writer = AudioFileWriter::CreateWriterFor(file, 48000, numChannels, bits, true);
    // A failed assertion here returns from writeInput alone and marks the test failed; the caller
    // goes on.
    ASSERT_NE(writer, nullptr);
    ASSERT_TRUE(writer->WriteSamples(samples, 0, frames, false));
    ASSERT_TRUE(writer->Finish());
}

// Every block of a split ends just past the end of a unit of its outputs: each block's
// writes end where a unit of the file ends, the largest power of two within a second, so
// that the page cache takes the outputs in large folios; the outputs hold their channels.
TEST(PackedBlockRoadTest, EveryBlockEndsEachOutputsWritesWhereAUnitEnds)
{
    struct Case
    {
        char const* extension;
        int bits;
        unsigned int numChannels;
    };
    // The cases are 3 channels of 24-bit WAV, 2 of 16-bit AIFF and 5 of 8-bit WAV, which cover
    // three sample widths and both containers.
    for (auto const& c : {Case{".wav", 24, 3}, Case{".aiff", 16, 2}, Case{".wav", 8, 5}})
    {
        std::string const name = std::to_string(c.bits) + "-bit" + c.extension;
        SCOPED_TRACE(name);
        zet::test::TemporaryDirectory directory;
        File const input((directory / ("input" + std::string(c.extension))).c_str());
        writeInput(input, c.numChannels, c.bits, 7);
        auto reader = AudioFileReader::CreateReaderFor(input);
        ASSERT_NE(reader, nullptr);

        FileArray outputs;
        std::vector<unsigned int> channels;
        for (unsigned int channel = 0; channel < c.numChannels; ++channel)
        {
            outputs.PushBack(File((directory / (std::to_string(channel) + c.extension)).c_str()));
            channels.push_back(channel);
        }
        // Output index n gets a mono writer with the input's rate and depth, so each output takes
        // one input channel unchanged.
        ChannelWriters writers(outputs, [&](unsigned int output) {
            return AudioFileWriter::CreateWriterFor(outputs[output], 48000, 1, c.bits, true);
        });
        for (unsigned int output = 0; output < c.numChannels; ++output)
            writers.Start(output);
        if (!writers.GetFirstStarted().CanAlignWrites())
            GTEST_SKIP() << "the outputs lie in memory, where writes take no units";
        auto const encoding = writers.GetFirstStarted().GetPackedSampleEncoding();
        ASSERT_TRUE(encoding.has_value());
        // Every input channel is chosen in order, so output n receives channel n.
        PackedBlockRoad road(*reader, channels, *encoding, writers);

        auto const length = static_cast<unsigned long long>(reader->GetLengthInSamples());
        // One channel's bytes per second: 144000 at 24 bits, 96000 at 16 and 48000 at 8. Their
        // bit_floor values 131072, 65536 and 32768 are what the unit must be a multiple of.
        unsigned long long const oneSecond = 48000ULL * static_cast<unsigned int>(c.bits / 8);
        // The largest power of two that every block's end is a multiple of.
        unsigned long long unit = 1ULL << 40;
        // Each output is written in turn after HandOver. A failed write returns from this lambda
        // only, but the test is still marked failed.
        auto const writeBlock = [&] {
            road.HandOver();
            for (unsigned int output = 0; output < c.numChannels; ++output)
                ASSERT_TRUE(road.Write(*writers[output], output));
        };
        for (unsigned long long position = 0; position < length;)
        {
            // The last read may be shorter than GetFramesPerRead.
            unsigned long long const count = std::min(road.GetFramesPerRead(), length - position);
            ASSERT_TRUE(road.Read(position, count));
            for (unsigned long long done = 0; done < count;)
            {
                // Gather returns how many frames of the current read it took, starting at offset
                // done. One read can fill several blocks, and each full block is written at once.
                done += road.Gather(done, count - done);
                if (!road.IsBlockFull())
                    continue;
                writeBlock();
                for (unsigned int output = 0; output < c.numChannels; ++output)
                {
                    // size & (~size + 1) keeps the lowest set bit, the largest power of two that
                    // divides size. For example, 393216 (3 × 131072) gives 131072.
                    auto const size = std::filesystem::file_size(outputs[output].GetFullPathName().ToStdString());
                    unit = std::min<unsigned long long>(unit, size & (~size + 1));
                }
            }
            position += count;
        }
        // The final, partial block is written but not measured, because only full blocks have to
        // end on a unit.
        writeBlock();
        // Units as large as the header updates allow: the blocks hold more than a second.
        EXPECT_EQ(unit % std::bit_floor(oneSecond), 0u) << unit;
        EXPECT_NO_THROW(writers.Finish());

        // The input is read back whole and serves as the reference for every output.
        AudioBuffer all(c.numChannels, length);
        ASSERT_TRUE(reader->ReadSamples(all, 0, length, 0));
        for (unsigned int output = 0; output < c.numChannels; ++output)
        {
            auto split = AudioFileReader::CreateReaderFor(outputs[output]);
            ASSERT_NE(split, nullptr);
            ASSERT_EQ(split->GetLengthInSamples(), static_cast<long long>(length));
            AudioBuffer channel(1, length);
            ASSERT_TRUE(split->ReadSamples(channel, 0, length, 0));
            // Exact float equality holds because each output has the input's depth and decodes to
            // the same values.
            for (unsigned long long i = 0; i < length; ++i)
                ASSERT_EQ(channel.GetReadPointer(0)[i], all.GetReadPointer(output)[i]) << "frame " << i;
        }
    }
}
} // namespace
