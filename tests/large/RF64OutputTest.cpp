// Writes more than 4 GiB, so it is labelled "large" and left out of the default run.
#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/formats/WavFileReader.h"
#include "zet/audiofiles/formats/WavFormat.h"
#include "zet/containers/AudioBuffer.h"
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

class LargeWavOutput : public testing::Test
{
protected:
    /** Writes a mono 8-bit file of frames whose values repeat every 256 frames, checks
        that it starts with expectedHeader and that the reader finds every frame. */
    void writeAndCheck(unsigned long long frames, CarriedChunks const& carried,
                       zet::test::ByteBuilder const& expectedHeader)
    {
        char const* folder = std::getenv("ZET_LARGE_TEST_DIR");
        std::string const path = folder != nullptr ? std::string(folder) + "/large.wav" : directory / "large.wav";
        {
            auto writer = AudioFileWriter::CreateWriterFor(File(path.c_str()), 48000, 1, 8, true, false, carried);
            ASSERT_NE(writer, nullptr);
            AudioBuffer block(1, blockFrames);
            for (unsigned long long i = 0; i < blockFrames; ++i)
                block.GetWritePointer(0)[i] = valueAt(i);
            for (unsigned long long done = 0; done < frames;)
            {
                unsigned long long const count = std::min(blockFrames, frames - done);
                ASSERT_TRUE(writer->WriteSamples(block, 0, count, false));
                done += count;
            }
        }
        EXPECT_EQ(firstBytes(path, expectedHeader.Size()), expectedHeader.Bytes());

        WavFileReader reader(File(path.c_str()));
        EXPECT_TRUE(reader.IsRF64());
        EXPECT_EQ(reader.GetLengthInSamples(), static_cast<long long>(frames));
        AudioBuffer last(1, 2);
        ASSERT_TRUE(reader.ReadSamples(last, 0, 2, frames - 1));
        EXPECT_EQ(last.GetReadPointer(0)[0], valueAt((frames - 1) % blockFrames));
        EXPECT_EQ(last.GetReadPointer(0)[1], 0.0f);
        std::remove(path.c_str());
    }

    /** Everything up to the end of "fmt ". */
    static zet::test::ByteBuilder rf64Header(unsigned long long riffSize, unsigned long long frames)
    {
        zet::test::ByteBuilder header;
        // Raw, not Text: GCC 12 takes a first Text() into a returned builder for an overflow.
        header.Raw({'R', 'F', '6', '4'}).Le32(0xFFFFFFFF).Text("WAVE");
        header.Text("ds64").Le32(28).Le64(riffSize).Le64(frames).Zeros(12);
        header.Text("fmt ").Le32(40).Le16(0xFFFE).Le16(1).Le32(48000).Le32(48000).Le16(1).Le16(8);
        header.Le16(22).Le16(8).Le32(0).Raw(std::vector<unsigned char>(pcmFormat.begin(), pcmFormat.end()));
        return header;
    }

    static constexpr unsigned long long blockFrames = 1 << 20;
    static float valueAt(unsigned long long frame) { return static_cast<float>(frame % 256) / 128.0f - 1.0f; }

    zet::test::TemporaryDirectory directory;
};

TEST_F(LargeWavOutput, BecomesRF64AsSoonAsTheRiffSizeNoLongerFits)
{
    // Data of 4294967199 bytes (odd, so padded): the RIFF size would be 2^32, one too many.
    unsigned long long const frames = 4294967199ULL;
    auto expected = rf64Header(frames + 96 + 1, frames);
    expected.Text("data").Le32(0xFFFFFFFF);
    writeAndCheck(frames, {}, expected);
}

TEST_F(LargeWavOutput, CarriedChunksCountInTheSizeThatMakesItRF64)
{
    std::string const bext(610, 'b');
    CarriedChunks carried;
    carried.Add("bext", String(bext));
    // 618 bytes of carried chunk: the RIFF size of this odd data would be 2^32.
    unsigned long long const frames = 4294967296ULL - 96 - 618 - 1;
    auto expected = rf64Header(frames + 96 + 618 + 1, frames);
    expected.Text("bext").Le32(610).Text(bext).Text("data").Le32(0xFFFFFFFF);
    writeAndCheck(frames, carried, expected);
}
} // namespace
