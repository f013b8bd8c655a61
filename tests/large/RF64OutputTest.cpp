// Writes more than 4 GiB, so it is labelled "large" and left out of the default run.
#include "audiofiles/AudioFileWriter.h"
#include "audiofiles/WavFileReader.h"
#include "containers/AudioBuffer.h"
#include "support/ByteBuilder.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace zet;

namespace
{
std::vector<unsigned char> firstBytes(std::string const& path, std::size_t count)
{
    std::vector<unsigned char> bytes(count);
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
    return bytes;
}

TEST(LargeWavOutput, BecomesRF64AsSoonAsTheRiffSizeNoLongerFits)
{
    // Data of 4294967199 bytes (odd, so padded): the RIFF size would be 2^32, one too many.
    unsigned long long const frames = 4294967199ULL;
    char const* folder = std::getenv("ZET_LARGE_TEST_DIR");
    zet::test::TemporaryDirectory directory;
    std::string const path = folder != nullptr ? std::string(folder) + "/large.wav" : directory / "large.wav";
    {
        auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 48000, 1, 8, true);
        ASSERT_NE(writer, nullptr);
        unsigned long long const blockFrames = 1 << 20;
        AudioBuffer block(1, blockFrames);
        for (unsigned long long i = 0; i < blockFrames; ++i)
            block.GetWritePointer(0)[i] = static_cast<float>(i % 256) / 128.0f - 1.0f;
        for (unsigned long long done = 0; done < frames;)
        {
            unsigned long long const count = std::min(blockFrames, frames - done);
            ASSERT_TRUE(writer->WriteSamples(block, 0, count, false));
            done += count;
        }
    }
    zet::test::ByteBuilder expected;
    expected.Text("RF64").Le32(0xFFFFFFFF).Text("WAVE");
    expected.Text("ds64").Le32(28).Le64(frames + 96 + 1).Le64(frames).Zeros(12);
    expected.Text("fmt ").Le32(40).Le16(0xFFFE).Le16(1).Le32(48000).Le32(48000).Le16(1).Le16(8);
    EXPECT_EQ(firstBytes(path, expected.Size()), expected.Bytes());

    WavFileReader reader(File(path.c_str()));
    EXPECT_TRUE(reader.IsRF64());
    EXPECT_EQ(reader.GetLengthInSamples(), static_cast<long long>(frames));
    AudioBuffer last(1, 2);
    ASSERT_TRUE(reader.ReadSamples(last, 0, 2, frames - 1));
    unsigned long long const lastIndex = (frames - 1) % (1 << 20);
    EXPECT_EQ(last.GetReadPointer(0)[0], static_cast<float>(lastIndex % 256) / 128.0f - 1.0f);
    EXPECT_EQ(last.GetReadPointer(0)[1], 0.0f);
    std::remove(path.c_str());
}
} // namespace
