// Joins pieces into an output of more than 4 GiB, so it is labelled "large" and left out of
// the default run.
#include "zet/audiofiles/formats/WavFileReader.h"
#include "support/ByteBuilder.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

using namespace zet;

namespace
{
/** A mono 8-bit piece of frames, with a bext of timeReference: a sparse file of silence
    whose first and last frames hold marks. */
void writePiece(std::string const& path, unsigned long long frames, std::uint64_t timeReference,
                std::vector<unsigned char> const& firstFrames, std::vector<unsigned char> const& lastFrames)
{
    zet::test::ByteBuilder header;
    // Raw, not Text: GCC 12 takes a first Text() into a returned builder for an overflow.
    header.Raw({'R', 'I', 'F', 'F'}).Le32(static_cast<std::uint32_t>(4 + 610 + 24 + 8 + frames + (frames & 1)));
    header.Text("WAVE").Text("bext").Le32(602).Zeros(338).Le64(timeReference).Zeros(602 - 346);
    header.Text("fmt ").Le32(16).Le16(1).Le16(1).Le32(48000).Le32(48000).Le16(1).Le16(8);
    header.Text("data").Le32(static_cast<std::uint32_t>(frames));
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<char const*>(header.Bytes().data()), static_cast<std::streamsize>(header.Size()));
        out.write(reinterpret_cast<char const*>(firstFrames.data()), static_cast<std::streamsize>(firstFrames.size()));
        out.seekp(static_cast<std::streamoff>(header.Size() + frames - lastFrames.size()));
        out.write(reinterpret_cast<char const*>(lastFrames.data()), static_cast<std::streamsize>(lastFrames.size()));
    }
    std::filesystem::resize_file(path, header.Size() + frames + (frames & 1));
}

/** The 8-bit samples of frames from start of path, as stored. */
std::vector<unsigned char> storedFrames(WavFileReader& reader, unsigned long long start, unsigned int count)
{
    AudioBuffer buffer(1, count);
    if (!reader.ReadSamples(buffer, 0, count, start))
        return {};
    std::vector<unsigned char> bytes;
    for (unsigned int i = 0; i < count; ++i)
        bytes.push_back(static_cast<unsigned char>(buffer.GetReadPointer(0)[i] * 128.0f + 128.0f));
    return bytes;
}

TEST(LargeJoin, ASessionPast4GiBBecomesOneRF64OutputWithTheFirstPiecesTimeReference)
{
    zet::test::TemporaryDirectory directory;
    char const* folder = std::getenv("ZET_LARGE_TEST_DIR");
    std::string const base = folder != nullptr ? std::string(folder) : directory.Path();
    unsigned long long const first = 2200000001ULL; // odd: the piece has a pad byte
    unsigned long long const second = 2200000000ULL;
    std::uint64_t const start = 48000ULL * 3600 * 20;
    std::string const pieces[] = {base + "/LONG_0001.WAV", base + "/LONG_0002.WAV"};
    writePiece(pieces[0], first, start, {1, 2, 3}, {4, 5, 6});
    writePiece(pieces[1], second, start + first, {7, 8, 9}, {10, 11, 12});

    std::string const dataHome = directory / "data-home";
    auto const result = zet::test::RunProgram(MONOFAN_EXECUTABLE, {"--join", "-i", pieces[0], pieces[1]},
                                              [&] { setenv("XDG_DATA_HOME", dataHome.c_str(), 1); });
    ASSERT_EQ(result.status, 0) << result.err;

    std::string const output = base + "/LONG_0001_1.WAV";
    {
        WavFileReader reader(File(output.c_str()));
        EXPECT_TRUE(reader.IsRF64());
        EXPECT_EQ(reader.GetLengthInSamples(), static_cast<long long>(first + second));
        EXPECT_EQ(reader.GetTimeReference(), start);
        EXPECT_EQ(storedFrames(reader, 0, 3), (std::vector<unsigned char>{1, 2, 3}));
        EXPECT_EQ(storedFrames(reader, first - 3, 6), (std::vector<unsigned char>{4, 5, 6, 7, 8, 9}));
        EXPECT_EQ(storedFrames(reader, first + second - 3, 3), (std::vector<unsigned char>{10, 11, 12}));
    }
    for (auto const& path : {pieces[0], pieces[1], output})
        std::filesystem::remove(path);
}
} // namespace
