/*
 * Runs the splitter program on audio files that the tests build byte by byte or convert with
 * ffmpeg, sox or the flac tool, then checks its outputs against an external decoder. A split that
 * succeeds must write one file per channel, named stem_N with the input's extension, and each must
 * decode to that channel of the input as ffmpeg (or sox) decodes it, with bit-exact double
 * comparisons. A refused split must exit with status 1, print a named message and leave the input
 * as the only regular file in the temporary directory. All tests share that fixture directory, and
 * most cases call clear() before writing their input, so leftovers from a previous case do not
 * break the file count.
 */
#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "zet/audiofiles/formats/FlacFileReader.h"
#include "support/AiffBuilder.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <signal.h>

using namespace zet;
using zet::test::ByteBuilder;

namespace
{
// Path of the program under test, fixed when the test is built; split() and the killing test run
// it.
std::string const monofan = MONOFAN_EXECUTABLE;
// Absolute path of the reference decoder; SetUp skips every test in the fixture when it is
// missing.
std::string const ffmpeg = "/usr/bin/ffmpeg";

/** Splits checked against ffmpeg's decoding of their inputs: every frame the file holds,
    each sample as ffmpeg decodes it, or one message and nothing written. */
class SplitAgainstFfmpeg : public testing::Test
{
protected:
    // GTEST_SKIP in SetUp skips the test body as well, so no test runs without ffmpeg.
    void SetUp() override
    {
        if (!std::filesystem::exists(ffmpeg))
            GTEST_SKIP() << "ffmpeg decodes the reference";
    }

    // Runs the program with "-i input" and passes a hook that points XDG_DATA_HOME at a data-home
    // folder inside the temporary directory. That folder is not a regular file, so the refusal
    // checks, which count only regular files, ignore it.
    zet::test::ProgramResult split(std::string const& input)
    {
        std::string const dataHome = directory / "data-home";
        return zet::test::RunProgram(monofan, {"-i", input}, [&] { setenv("XDG_DATA_HOME", dataHome.c_str(), 1); });
    }

    // Writes bytes under the temporary directory and returns the full path; several tests call it
    // only for this side effect.
    std::string write(std::string const& name, std::vector<unsigned char> const& bytes)
    {
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, bytes);
        return path;
    }

    /** ffmpeg's decoding as 64-bit floats, which hold every integer and float sample
        exactly, channels interleaved; empty when it fails. */
    static std::vector<double> decode(std::string const& path)
    {
        // -nostdin keeps ffmpeg from reading the terminal, and "-f f64le -" sends raw
        // little-endian doubles to standard output.
        auto const result = zet::test::RunProgram(ffmpeg, {"-nostdin", "-v", "error", "-i", path, "-f", "f64le", "-"});
        // A nonzero status gives an empty vector. Integer division drops any trailing partial
        // double: 20 bytes of output give 2 samples.
        std::vector<double> samples(result.status == 0 ? result.out.size() / sizeof(double) : 0);
        if (!samples.empty())
            std::memcpy(samples.data(), result.out.data(), samples.size() * sizeof(double));
        return samples;
    }

    /** What ffprobe shows of a file's first stream: codec, sample format. */
    static std::string probe(std::string const& path)
    {
        // csv=p=0 prints bare values, one line per stream, such as "pcm_f64le,dbl\n", which the
        // tests compare as whole strings.
        return zet::test::RunProgram("/usr/bin/ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,sample_fmt",
                                                          "-of", "csv=p=0", path})
            .out;
    }

    /** Empties the folder for the next case. */
    void clear()
    {
        // The directory is recreated at once because write() and the directory iterators expect it
        // to exist.
        std::filesystem::remove_all(directory.Path());
        std::filesystem::create_directory(directory.Path());
    }

    /** Splits input and expects every output to hold its channel of ffmpeg's decoding of
        the input, frames of them. */
    void expectSplitLikeFfmpeg(std::string const& input, unsigned int channels, std::size_t frames)
    {
        // The exit status is asserted before decoding, so a failed split reports the program's
        // error output instead of a size mismatch.
        auto const result = split(input);
        ASSERT_EQ(result.status, 0) << result.err;
        auto const reference = decode(input);
        // The reference is interleaved: sample channel c of frame f sits at f * channels + c. With
        // 3 channels, frame 2 channel 1 is index 7.
        ASSERT_EQ(reference.size(), frames * channels);
        // rfind finds the last dot, so "/tmp/d/take.flac" gives output names such as
        // "/tmp/d/take_1.flac", numbered from 1. The input name must have an extension.
        std::string const stem = input.substr(0, input.rfind('.'));
        std::string const extension = input.substr(input.rfind('.'));
        for (unsigned int channel = 0; channel < channels; ++channel)
        {
            auto const output = decode(stem + "_" + std::to_string(channel + 1) + extension);
            ASSERT_EQ(output.size(), frames) << "channel " << channel + 1;
            // Exact equality of doubles: any rounding or scaling in the split shows up as a
            // mismatch at the first differing frame.
            for (std::size_t frame = 0; frame < frames; ++frame)
                ASSERT_EQ(output[frame], reference[frame * channels + channel]) << "channel " << channel + 1;
        }
    }

    /** Expects the split to be refused as unreadable, with the input alone in its folder. */
    void expectRefused(std::string const& input)
    {
        // Exit status 1 and the exact "Cant read" text are both required. The file count then
        // shows that no partial output was left behind.
        auto const result = split(input);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("Cant read \"" + input + "\" file.\n"), std::string::npos) << result.err;
        std::size_t files = 0;
        for (auto const& entry : std::filesystem::directory_iterator(directory.Path()))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1u);
    }

    /** Expects the split to be refused by the name of the encoding, with the input alone in
        its folder; and, when given, the channels the header tells. */
    void expectRefusedByName(std::string const& input, std::string const& encoding, unsigned int channels = 0)
    {
        // Only the first output's name, stem_1, appears in the expected message, so the refusal is
        // expected before any channel is written.
        auto const result = split(input);
        EXPECT_EQ(result.status, 1);
        // A channels value of 0 skips the check of the "Splitting" announcement; callers pass the
        // count when the header can be parsed.
        if (channels != 0)
        {
            EXPECT_NE(result.out.find("Splitting : \"" + input + "\" (" + std::to_string(channels) + " channels)"),
                      std::string::npos)
                << result.out;
        }
        std::string const output = input.substr(0, input.rfind('.')) + "_1" + input.substr(input.rfind('.'));
        EXPECT_NE(result.err.find(encoding + " encoding is not supported. Cannot write file \"" + output + "\"\n"),
                  std::string::npos)
            << result.err;
        std::size_t files = 0;
        for (auto const& entry : std::filesystem::directory_iterator(directory.Path()))
            files += entry.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, 1u);
    }

    zet::test::TemporaryDirectory directory;
};

/** The stereo FLAC test file with its header's 36-bit total (from the low half of byte
    21) set to total. */
std::vector<unsigned char> flacWithTotal(long long total)
{
    // ZET_TEST_DATA_DIR is a build-time macro pointing at the test data folder.
    auto bytes = zet::test::ReadAllBytes(std::string(ZET_TEST_DATA_DIR) + "/sndfile/triangles.flac");
    // Bits 32 to 35 of total go into the low nibble of byte 21 and its high nibble is kept, so
    // total must stay below 2^36.
    bytes[21] = static_cast<unsigned char>((bytes[21] & 0xF0) | (total >> 32));
    // Bytes 22 to 25 take bits 31 to 0, most significant first. For a total of 10000 (0x2710), the
    // nibble is 0 and the bytes are 00 00 27 10.
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = static_cast<unsigned char>(total >> (24 - 8 * i));
    return bytes;
}

/** Runs ffmpeg with the given arguments between its input and its output; its status. */
int convert(std::string const& input, std::vector<std::string> const& arguments, std::string const& output)
{
    // Builds the argument list as input options, then the caller's arguments, then the output
    // path. Only the exit status is returned, so ffmpeg's error text is lost.
    std::vector<std::string> all{"-nostdin", "-v", "error", "-i", input};
    all.insert(all.end(), arguments.begin(), arguments.end());
    all.push_back(output);
    return zet::test::RunProgram(ffmpeg, all).status;
}

// Frames the FLAC test file holds. It is used both as the header total that matches the stream and
// as the frame count expected from a split.
constexpr std::size_t flacFrames = 22000;

// Reads count bytes, most significant first; count must be 8 or less to fit. The bytes 00 00 01 02
// with count 4 give 258.
std::uint64_t bigEndian(std::vector<unsigned char> const& bytes, std::size_t at, unsigned int count)
{
    std::uint64_t value = 0;
    for (unsigned int i = 0; i < count; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

// Counts down from the last byte so that it becomes the most significant one; "i-- > 0" lets the
// unsigned index stop after 0. The bytes 02 01 give 0x0102, which is 258.
std::uint64_t littleEndian(std::vector<unsigned char> const& bytes, std::size_t at, unsigned int count)
{
    std::uint64_t value = 0;
    for (unsigned int i = count; i-- > 0;)
        value = value << 8 | bytes[at + i];
    return value;
}

/** Bytes of sample data that a Wave64 or CAF file's header describes, and that follow the
    data chunk's header in the file; -1 described when the header leaves it unknown. */
struct DataSizes
{
    // Stays at -1 when the data chunk's size is all ones, and also when no data chunk is found, in
    // which case onDisk stays 0.
    long long described = -1;
    long long onDisk = 0;
};

// Walks the chunks from the first one after the file header: 40 bytes in Wave64, which are the
// RIFF GUID, its size and the WAVE GUID, and 8 bytes in CAF. It returns at the first chunk whose
// type begins with "data".
DataSizes dataSizesOf(std::string const& path)
{
    auto const bytes = zet::test::ReadAllBytes(path);
    auto const fileSize = static_cast<long long>(bytes.size());
    bool const caf = path.ends_with(".caf");
    // Wave64: 16-byte GUIDs and little-endian sizes that count the 24-byte chunk header, 8-byte
    // aligned. CAF: four-character types and big-endian sizes of the body alone, whose data
    // starts with a 4-byte edit count.
    std::size_t const headerSize = caf ? 12 : 24;
    for (std::size_t at = caf ? 8 : 40; at + headerSize <= bytes.size();)
    {
        bool const isData = bytes[at] == 'd' && bytes[at + 1] == 'a' && bytes[at + 2] == 't' && bytes[at + 3] == 'a';
        // The size is cast to a signed value, so an all-ones CAF size reads as -1 and becomes an
        // unknown described size instead of a huge one.
        auto const size = static_cast<long long>(caf ? bigEndian(bytes, at + 4, 8) : littleEndian(bytes, at + 16, 8));
        if (isData)
        {
            // For CAF, the body starts after the 4-byte edit count, so both sizes count only
            // sample bytes.
            long long const bodyStart = static_cast<long long>(at + headerSize) + (caf ? 4 : 0);
            // A Wave64 size includes the 24-byte chunk header: a size of 1,000,024 describes
            // 1,000,000 bytes. A CAF size of 1,000,004 also gives 1,000,000, once the edit count
            // is taken away.
            long long const described = size < 0 ? -1 : caf ? size - 4 : size - 24;
            // onDisk counts every byte from the body's start to the end of the file, including any
            // bytes past the size the header describes.
            return {described, fileSize - bodyStart};
        }
        // A Wave64 size below 24 would not move past the chunk's own header; a size of 0 would
        // loop forever, so the walk stops instead.
        if (size < 0 || (!caf && size < 24))
            break;
        // Wave64 chunks are padded to 8 bytes, so a size of 30 advances 32. A CAF chunk advances
        // by its 12-byte header plus its body size.
        at += caf ? headerSize + static_cast<std::size_t>(size) : (static_cast<std::size_t>(size) + 7) / 8 * 8;
    }
    // No data chunk was found, so the result is described -1 and onDisk 0.
    return {};
}

// A header total of 0 (unknown) or of 10000 (fewer frames than the stream holds) must still yield
// all 22000 frames per channel, read to the end of the stream.
TEST_F(SplitAgainstFfmpeg, FlacIsSplitToTheEndOfItsStream)
{
    if (!SoundFileDecoder::IsAvailable())
        GTEST_SKIP() << "built without libsndfile";
    struct Case
    {
        char const* name;
        long long total;
    };
    for (auto const& c : std::vector<Case>{{"unknown", 0}, {"short of the stream", 10000}})
    {
        SCOPED_TRACE(c.name);
        clear();
        expectSplitLikeFfmpeg(write("take.flac", flacWithTotal(c.total)), 2, flacFrames);
    }
}

// There is no clear() between the two cases. The second write overwrites take.flac, and the file
// count still holds only because the first refusal wrote nothing.
TEST_F(SplitAgainstFfmpeg, FlacShortOfItsTotalIsRefusedBeforeAnythingIsWritten)
{
    if (!SoundFileDecoder::IsAvailable())
        GTEST_SKIP() << "built without libsndfile";
    // Keeps the correct total but drops every byte past 15000, so the stream ends before the
    // frames its header counts.
    auto cut = flacWithTotal(flacFrames);
    cut.resize(15000);
    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
    };
    // A total 4096 frames beyond what the stream holds must be refused before anything is written,
    // as must the truncated file.
    for (auto const& c : std::vector<Case>{{"total beyond the stream", flacWithTotal(flacFrames + 4096)},
                                           {"cut inside a frame", cut}})
    {
        SCOPED_TRACE(c.name);
        expectRefused(write("take.flac", c.bytes));
    }
}

// Three channels of 16-bit PCM. The first file keeps its data after a RIFF size that ends early.
// The cases after it must be refused, and ffmpeg must also decode nothing from them.
TEST_F(SplitAgainstFfmpeg, WavDataIsFoundOrTheFileIsRefused)
{
    constexpr unsigned int channels = 3;
    constexpr unsigned int frames = 5000;
    // The products wrap modulo 2^32 and are then truncated to 16 bits, giving varied signed values
    // per channel; frame 1, channel 0 gives 7919.
    auto const sample = [](unsigned int frame, unsigned int channel) {
        return static_cast<std::int64_t>(static_cast<std::int16_t>(frame * 7919u + channel * 104729u));
    };
    auto const samples = zet::test::LittleEndianFrames(channels, 2, frames, sample);
    ByteBuilder list;
    // An empty LIST chunk of size 4 holding only "INFO" sits between the format and data chunks.
    list.Text("LIST").Le32(4).Text("INFO");
    // Riff's second argument, 4 + 24, covers "WAVE" plus this 24-byte format chunk (8-byte header,
    // 16-byte body), so the data chunk lies outside the stated RIFF size.
    auto const format = zet::test::FormatChunk(1, channels, 48000, 16);
    // A RIFF size that ends after the format chunk: ffmpeg reads the data after it.
    expectSplitLikeFfmpeg(write("short-riff.wav", zet::test::Riff({format, list, zet::test::DataChunk(samples)}, 4 + 24)),
                          channels, frames);

    // An odd size of 5 with no pad byte: a reader that pads odd chunks to even length lands one
    // byte into the data chunk's header.
    ByteBuilder oddListWithoutPad;
    oddListWithoutPad.Text("LIST").Le32(5).Text("INFOx");
    auto const whole = zet::test::Riff({format, zet::test::DataChunk(samples)});
    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
    };
    // 12 + 24 ends exactly where the data chunk starts. The extra 6 bytes keep "data" and only two
    // of its four size bytes.
    for (auto const& c : std::vector<Case>{
             {"cut before its data chunk", {whole.begin(), whole.begin() + 12 + 24}},
             {"cut inside its data chunk's header", {whole.begin(), whole.begin() + 12 + 24 + 6}},
             {"a chunk without its pad byte", zet::test::Riff({format, oddListWithoutPad, zet::test::DataChunk(samples)})},
         })
    {
        SCOPED_TRACE(c.name);
        clear();
        std::string const input = write("take.wav", c.bytes);
        // ffmpeg finds no frames in it either.
        EXPECT_TRUE(decode(input).empty());
        expectRefused(input);
    }
}
} // namespace

// Three channels of 64-bit floats in many containers, each split and checked bit for bit against
// ffmpeg and by the first output's codec and sample format.
TEST_F(SplitAgainstFfmpeg, DoubleFloatsAreSplitIntoDoubleFloats)
{
    // Values that no 32-bit float holds, beyond full scale too: any rounding on the way shows.
    constexpr unsigned int channels = 3;
    constexpr unsigned int frames = 70000; // more than one block
    ByteBuilder samples;
    for (unsigned int frame = 0; frame < frames; ++frame)
        for (unsigned int channel = 0; channel < channels; ++channel)
        {
            // Frame 0, channel 0 gives -500/333, about -1.5015, beyond full scale. The values
            // repeat every 1000 frames.
            double const value = (static_cast<double>(frame % 1000) - 500.0 + channel) / 333.0;
            std::uint64_t bits = 0;
            std::memcpy(&bits, &value, sizeof(bits));
            // Stores the double's bit pattern little-endian, low 32 bits first, since Le32 writes
            // 32-bit words.
            samples.Le32(static_cast<std::uint32_t>(bits)).Le32(static_cast<std::uint32_t>(bits >> 32));
        }
    auto const source = zet::test::Riff({zet::test::FormatChunk(3, channels, 48000, 64), zet::test::DataChunk(samples.Bytes())});
    struct Case
    {
        char const* name;
        std::vector<std::string> conversion; // ffmpeg's arguments, or sox's when the first is "sox"
        char const* outputFormat;            // as ffprobe shows it
        bool needsDecoder;
    };
    // An empty conversion renames the tag-3 WAV as it is. Note that a little-endian CAF input is
    // expected to come out big-endian.
    for (auto const& c : std::vector<Case>{
             {"take.wav", {}, "pcm_f64le,dbl\n", false}, // format tag 3
             {"take.wav", {"-c:a", "pcm_f64le"}, "pcm_f64le,dbl\n", false}, // extensible, as ffmpeg writes 3 channels
             {"take.aifc", {"-c:a", "pcm_f64be"}, "pcm_f64be,dbl\n", false}, // "fl64"
             {"take.caf", {"-c:a", "pcm_f64be"}, "pcm_f64be,dbl\n", true},
             {"take.caf", {"-c:a", "pcm_f64le"}, "pcm_f64be,dbl\n", true},
             {"take.w64", {"sox", "-e", "floating-point", "-b", "64"}, "pcm_f64le,dbl\n", true},
             {"take.w64", {"-c:a", "pcm_f64le"}, "pcm_f64le,dbl\n", true}, // extensible, as ffmpeg writes 3 channels
         })
    {
        SCOPED_TRACE(std::string(c.name) + " from " + (c.conversion.empty() ? "ours" : c.conversion.back()));
        // Containers read through libsndfile are skipped case by case when it is absent, without
        // failing the test.
        if (c.needsDecoder && !SoundFileDecoder::IsAvailable())
            continue;
        clear();
        std::string const made = write("source.wav", source);
        std::string const input = directory / c.name;
        // After a rename, made no longer exists, so the existence check below removes the source
        // only after a conversion.
        if (c.conversion.empty())
            std::filesystem::rename(made, input);
        else if (c.conversion[0] == "sox")
        {
            // sox takes the input path, then the output options, then the output path, so the
            // "sox" marker itself is dropped.
            std::vector<std::string> arguments{made};
            arguments.insert(arguments.end(), c.conversion.begin() + 1, c.conversion.end());
            arguments.push_back(input);
            ASSERT_EQ(zet::test::RunProgram("/usr/bin/sox", arguments).status, 0);
        }
        else
        {
            std::vector<std::string> arguments{"-nostdin", "-v", "error", "-i", made};
            arguments.insert(arguments.end(), c.conversion.begin(), c.conversion.end());
            arguments.push_back(input);
            ASSERT_EQ(zet::test::RunProgram(ffmpeg, arguments).status, 0);
        }
        if (std::filesystem::exists(made))
            std::filesystem::remove(made);
        expectSplitLikeFfmpeg(input, channels, frames);
        std::string const stem = input.substr(0, input.rfind('.'));
        // Checks that the first output keeps 64-bit floats instead of being narrowed on the way
        // out.
        EXPECT_EQ(probe(stem + "_1" + input.substr(input.rfind('.'))), c.outputFormat);
    }
}

// Four channels of 3,000,000 frames are converted to each container, and the split is killed
// partway. Each output header must then describe nearly all of the frames on disk.
TEST_F(SplitAgainstFfmpeg, KilledSplitsLeaveOutputsThatDescribeAlmostEverything)
{
    if (!SoundFileDecoder::IsAvailable())
        GTEST_SKIP() << "built without libsndfile";
    constexpr unsigned int rate = 44100;
    std::string const source = write("source.wav", zet::test::CountingWav(4, 3000000, rate));
    struct Case
    {
        char const* name;
        char const* codec;
        std::uintmax_t killAt; // bytes of the first output
    };
    // Kill thresholds in bytes of the first output: 2u << 20 is 2,097,152 for Wave64 and CAF, and
    // 64u << 10 is 65,536 for FLAC.
    for (auto const& c : std::vector<Case>{{"long.w64", "pcm_s16le", 2u << 20},
                                           {"long.caf", "pcm_s16be", 2u << 20},
                                           {"long.flac", "flac", 64u << 10}})
    {
        SCOPED_TRACE(c.name);
        std::string const input = directory / c.name;
        ASSERT_EQ(zet::test::RunProgram(ffmpeg, {"-nostdin", "-v", "error", "-i", source, "-c:a", c.codec, input}).status, 0);
        std::string const stem = input.substr(0, input.rfind('.'));
        std::string const extension = input.substr(input.rfind('.'));
        std::string const firstOutput = stem + "_1" + extension;
        bool killed = false;
        std::string const dataHome = directory / "data-home";
        // The second hook receives the child's process id. The killed flag makes it send SIGKILL
        // only once, after the first output has grown past killAt.
        auto const result = zet::test::RunProgram(
            monofan, {"-i", input}, [&] { setenv("XDG_DATA_HOME", dataHome.c_str(), 1); },
            [&](pid_t child) {
                std::error_code ignored;
                // file_size with an error code returns (uintmax_t)-1 on failure, which would pass
                // the comparison, so the check also requires that no error was set.
                if (!killed && std::filesystem::file_size(firstOutput, ignored) > c.killAt && !ignored)
                {
                    kill(child, SIGKILL);
                    killed = true;
                }
            });
        // 128 + SIGKILL is the status expected for a killed child, so this asserts that the split
        // did not finish first.
        ASSERT_EQ(result.status, 128 + SIGKILL);
        for (unsigned int channel = 1; channel <= 4; ++channel)
        {
            std::string const output = stem + "_" + std::to_string(channel) + extension;
            if (extension == ".flac")
            {
                // The total stays 0, unknown: read to the end of the frames written.
                auto const reader = AudioFileReader::CreateReaderFor(File(output.c_str()));
                EXPECT_GT(reader->GetLengthInSamples(), 0) << output;
                EXPECT_EQ(static_cast<long long>(decode(output).size()), reader->GetLengthInSamples()) << output;
                continue;
            }
            // The header is at most a second from the frames on disk: behind them, or, in
            // Wave64, whose readers refuse bytes past the data chunk, ahead of them.
            auto const [described, onDisk] = dataSizesOf(output);
            // 16-bit mono output, so one second is 44,100 × 2 = 88,200 bytes, and min(described,
            // onDisk) / 2 is the number of frames expected from decoding.
            long long const oneSecond = static_cast<long long>(rate) * 2;
            EXPECT_GE(described, 0) << output;
            if (extension == ".w64")
                EXPECT_TRUE(described >= onDisk && described - onDisk <= oneSecond) << output << ": " << described;
            else
                EXPECT_TRUE(described <= onDisk && onDisk - described <= oneSecond) << output << ": " << described;
            // Others read every frame that the header describes and the disk holds.
            EXPECT_EQ(static_cast<long long>(decode(output).size()), std::min(described, onDisk) / 2) << output;
        }
    }
}

// Ogg Vorbis renamed as CAF or FLAC, and ADPCM in Wave64, must be refused by the content's
// encoding name, whatever the extension says.
TEST_F(SplitAgainstFfmpeg, LossyContentIsRefusedWhateverTheFileIsCalled)
{
    if (!SoundFileDecoder::IsAvailable())
        GTEST_SKIP() << "built without libsndfile";
    std::string const vorbis = std::string(ZET_TEST_DATA_DIR) + "/sndfile/triangles.ogg";
    struct Case
    {
        char const* name;
        std::vector<std::string> conversion; // ffmpeg's codec arguments; none: the Ogg Vorbis file renamed
        char const* encoding;
    };
    for (auto const& c : std::vector<Case>{
             {"take.caf", {}, "Ogg Vorbis"},
             {"take.flac", {}, "Ogg Vorbis"},
             {"take.w64", {"-c:a", "adpcm_ima_wav"}, "IMA ADPCM"},
             {"take.w64", {"-c:a", "adpcm_ms"}, "Microsoft ADPCM"},
         })
    {
        SCOPED_TRACE(std::string(c.name) + " holding " + c.encoding);
        clear();
        std::string const input = directory / c.name;
        // With no conversion, the Vorbis file is copied byte for byte under the new name.
        if (c.conversion.empty())
            std::filesystem::copy_file(vorbis, input);
        else
            ASSERT_EQ(convert(vorbis, c.conversion, input), 0);
        expectRefusedByName(input, c.encoding);
    }
}

TEST_F(SplitAgainstFfmpeg, LossyOrUnwritableContentOfLosslessContainersIsRefusedByName)
{
    // A CAF description's format id lies 28 bytes into the file.
    auto const withCafFormat = [](std::string const& path, char const (&id)[5]) {
        // The id must be exactly four characters; the array of 5 includes the literal's
        // terminator, and only the first 4 are copied.
        auto bytes = zet::test::ReadAllBytes(path);
        std::copy(id, id + 4, bytes.begin() + 28);
        zet::test::WriteAllBytes(path, bytes);
    };
    // A copy of pcmFormat with its first byte changed, used by the hand-made extensible WAV case.
    WavSubFormat mp3SubFormat = pcmFormat;
    mp3SubFormat[0] = 0x55;
    struct Case
    {
        char const* name;
        std::vector<std::string> conversion; // ffmpeg's codec arguments; none: made here
        char const* encoding;
    };
    for (auto const& c : std::vector<Case>{
             {"take.wav", {"-c:a", "libmp3lame"}, "MP3"},
             {"take.wav", {"-c:a", "mp2"}, "MPEG audio"},
             {"take.wav", {"-c:a", "adpcm_ima_wav"}, "IMA ADPCM"},
             {"take.wav", {"-c:a", "adpcm_ms"}, "Microsoft ADPCM"},
             {"take.wav", {"-c:a", "aac"}, "AAC"},
             {"take.wav", {}, "MP3"}, // extensible, MP3's sub-format
             {"take.w64", {"-c:a", "libmp3lame"}, "MP3"},
             {"take.caf", {"-c:a", "libmp3lame"}, "MP3"},
             {"take.caf", {"-c:a", "adpcm_ima_qt"}, "IMA ADPCM"},
             {"aac.caf", {"-c:a", "libmp3lame"}, "AAC"}, // its format id made AAC's, which ffmpeg does not write
             {"take.ogg", {"-c:a", "libspeex"}, "Speex"},
             {"take.aifc", {"-c:a", "adpcm_ima_qt"}, "IMA ADPCM"},
             {"sixty-four.wav", {}, "64-bit integer PCM"}, // which no writer takes
         })
    {
        SCOPED_TRACE(std::string(c.name) + " holding " + c.encoding);
        clear();
        std::string const input = directory / c.name;
        // 4000 bytes of 0x11 with 2 channels of 64 bits fill 250 frames of 16 bytes each.
        if (std::string(c.name) == "sixty-four.wav")
            write(c.name, zet::test::Riff({zet::test::FormatChunk(1, 2, 16000, 64),
                                           zet::test::DataChunk(std::vector<unsigned char>(4000, 0x11))}));
        else if (c.conversion.empty())
            write(c.name, zet::test::Riff({zet::test::ExtensibleFormatChunk(2, 16000, 16, mp3SubFormat),
                                           zet::test::DataChunk(std::vector<unsigned char>(4000, 0xFF))}));
        else
        {
            // The source is removed after conversion so that the input is the only regular file
            // when the refusal is checked.
            std::string const source = write("source.wav", zet::test::CountingWav(2, 16000, 16000));
            ASSERT_EQ(convert(source, c.conversion, input), 0);
            std::filesystem::remove(source);
        }
        // Converted as MP3, then relabelled by its CAF format id alone, so the refusal must follow
        // the header's id.
        if (std::string(c.name) == "aac.caf")
            withCafFormat(input, "aac ");
        // Channels of 2 also require the "Splitting" announcement, so these inputs are parsed and
        // refused only when writing.
        expectRefusedByName(input, c.encoding, 2);
    }
}

// There is no clear() between cases. Each case deletes its input and outputs at the end, so only
// source.wav carries over.
TEST_F(SplitAgainstFfmpeg, ALawAndMuLawCallsAreSplitCodeForCode)
{
    // A call recorded at 8 kHz: caller and agent, on channels of their own.
    std::string const source = write("source.wav", zet::test::PcmWav(2, 8000, 16, 16000, [](unsigned int frame, unsigned int channel) {
        return static_cast<std::int64_t>(static_cast<std::int16_t>(frame * 7919u + channel * 104729u));
    }));
    struct Case
    {
        char const* name;
        char const* codec;
        char const* layout; // ffmpeg's pan filter, or none
        unsigned int channels;
        char const* outputFormat;
    };
    for (auto const& c : std::vector<Case>{
             {"call.wav", "pcm_alaw", nullptr, 2, "pcm_alaw,s16\n"},
             {"call.wav", "pcm_mulaw", nullptr, 2, "pcm_mulaw,s16\n"},
             // Three channels, which ffmpeg writes in the extensible layout.
             {"call.wav", "pcm_alaw", "pan=3c|c0=c0|c1=c1|c2=c0", 3, "pcm_alaw,s16\n"},
             {"call.aifc", "pcm_alaw", nullptr, 2, "pcm_alaw,s16\n"},
             {"call.aifc", "pcm_mulaw", nullptr, 2, "pcm_mulaw,s16\n"},
             {"call.w64", "pcm_alaw", nullptr, 2, "pcm_alaw,s16\n"},
             {"call.w64", "pcm_mulaw", nullptr, 2, "pcm_mulaw,s16\n"},
             // Extensible, which libsndfile takes for 8-bit samples: the codes are read as codes.
             {"call.w64", "pcm_alaw", "pan=3c|c0=c0|c1=c1|c2=c0", 3, "pcm_alaw,s16\n"},
             {"call.w64", "pcm_mulaw", "pan=3c|c0=c0|c1=c1|c2=c0", 3, "pcm_mulaw,s16\n"},
             {"call.caf", "pcm_alaw", nullptr, 2, "pcm_alaw,s16\n"},
             {"call.caf", "pcm_mulaw", nullptr, 2, "pcm_mulaw,s16\n"},
         })
    {
        SCOPED_TRACE(std::string(c.name) + " of " + c.codec + " in " + std::to_string(c.channels) + " channels");
        // WAV and AIFF-C cases run without libsndfile; Wave64 and CAF are skipped when it is
        // absent.
        bool const needsDecoder = std::string(c.name).ends_with(".w64") || std::string(c.name).ends_with(".caf");
        if (needsDecoder && !SoundFileDecoder::IsAvailable())
            continue;
        std::string const input = directory / c.name;
        std::vector<std::string> arguments{"-c:a", c.codec};
        // The pan filter makes a third channel copying the first, giving the 3-channel layouts.
        if (c.layout != nullptr)
            arguments.insert(arguments.end(), {"-af", c.layout});
        ASSERT_EQ(convert(source, arguments, input), 0);
        // Each decoded value stands for one code only: equal values are equal codes.
        expectSplitLikeFfmpeg(input, c.channels, 16000);
        std::string const stem = input.substr(0, input.rfind('.'));
        std::string const extension = input.substr(input.rfind('.'));
        EXPECT_EQ(probe(stem + "_1" + extension), c.outputFormat);
        // These removals replace clear() and keep source.wav for the next case.
        for (unsigned int channel = 1; channel <= c.channels; ++channel)
            std::filesystem::remove(stem + "_" + std::to_string(channel) + extension);
        std::filesystem::remove(input);
    }
}

TEST_F(SplitAgainstFfmpeg, PcmOfAnyDepthInWholeBytesIsSplitExactlyKeepingItsValidBits)
{
    constexpr unsigned int channels = 2;
    constexpr unsigned int frames = 3000;
    // The expected output container is the fewest whole bytes that hold the valid bits: 20 valid
    // bits in 32 come out in 24, and 1 valid bit comes out in 8.
    struct Case
    {
        char const* name;
        bool extensible;
        unsigned int validBits;
        unsigned int containerBytes;
        unsigned int outputBits;      // the first output's container
        unsigned int outputValidBits; // and its valid bits, extensible when fewer
    };
    // ffmpeg and sox misread some of these inputs (valid bits in wider containers); the
    // reference is the values written, against ffmpeg's decoding of the outputs.
    for (auto const& c : std::vector<Case>{
             {"12 bits, plain", false, 12, 2, 16, 12},
             {"20 bits, plain", false, 20, 3, 24, 20},
             {"5 bits, plain", false, 5, 1, 8, 5},
             {"12 valid bits in 16", true, 12, 2, 16, 12},
             {"20 valid bits in 24", true, 20, 3, 24, 20},
             {"20 valid bits in 32", true, 20, 4, 24, 20},
             {"8 valid bits in 16", true, 8, 2, 8, 8},
             {"5 valid bits in 8", true, 5, 1, 8, 5},
             {"1 valid bit in 16", true, 1, 2, 8, 1},
         })
    {
        SCOPED_TRACE(c.name);
        clear();
        unsigned int const containerBits = 8 * c.containerBytes;
        auto const value = [&](unsigned int frame, unsigned int channel) {
            // Values fall in [-range/2, range/2 - 1]; for 5 bits, range 32 gives -16 to 15.
            std::int64_t const range = std::int64_t{1} << c.validBits;
            return static_cast<std::int64_t>((frame * 7919u + channel * 104729u) % range) - range / 2;
        };
        // Left-justified in the container; 8-bit containers are unsigned.
        auto const samples = zet::test::LittleEndianFrames(channels, c.containerBytes, frames, [&](unsigned int f, unsigned int ch) {
            // With 5 valid bits in 8, -16 shifts left 3 to -128, and the unsigned offset of 128
            // then stores it as 0.
            return (value(f, ch) << (containerBits - c.validBits)) + (containerBits == 8 ? 128 : 0);
        });
        // A plain header states the valid bits themselves (12 in a 2-byte container); an
        // extensible header states the container width and carries the valid bits separately.
        auto const bitsField = static_cast<std::uint16_t>(c.extensible ? containerBits : c.validBits);
        // Block align is the frame size: 2 channels × 3 bytes = 6 for 20-bit samples.
        auto const align = static_cast<std::uint16_t>(channels * c.containerBytes);
        auto const format = c.extensible ? zet::test::ExtensibleFormatChunk(channels, 48000, bitsField, pcmFormat,
                                                                            static_cast<std::uint16_t>(c.validBits))
                                         : zet::test::FormatChunk(1, channels, 48000, bitsField, align);
        std::string const input = write("take.wav", zet::test::Riff({format, zet::test::DataChunk(samples)}));
        auto const result = split(input);
        ASSERT_EQ(result.status, 0) << result.err;
        for (unsigned int channel = 0; channel < channels; ++channel)
        {
            std::string const output = directory / ("take_" + std::to_string(channel + 1) + ".wav");
            auto const decoded = decode(output);
            ASSERT_EQ(decoded.size(), frames);
            // The expected value is value × 2^(1 - validBits): for 12 bits, -2048 becomes -1.0.
            // Powers of two keep this exact.
            for (unsigned int frame = 0; frame < frames; ++frame)
                ASSERT_EQ(decoded[frame], std::ldexp(static_cast<double>(value(frame, channel)), 1 - static_cast<int>(c.validBits)))
                    << "channel " << channel + 1 << ", frame " << frame;
            auto const bytes = zet::test::ReadAllBytes(output);
            std::string const fmt = "fmt ";
            // Points at the body of the first "fmt " chunk. If none is found, at ends past the
            // buffer and the ASSERT below stops the test.
            auto const at = static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), fmt.begin(), fmt.end()) - bytes.begin()) + 8;
            ASSERT_LT(at + 20, bytes.size());
            // The format tag is at offset 0, bits per sample at 14 and, in extensible headers,
            // valid bits at 18, after the 2-byte extension size.
            bool const extensible = littleEndian(bytes, at, 2) == 0xFFFE;
            EXPECT_EQ(littleEndian(bytes, at + 14, 2), c.outputBits);
            // The output is expected to be extensible exactly when its valid bits are fewer than
            // its container bits.
            EXPECT_EQ(extensible, c.outputValidBits < c.outputBits);
            // Plain outputs have no valid-bits field, so their container bits are compared
            // instead.
            EXPECT_EQ(extensible ? littleEndian(bytes, at + 18, 2) : c.outputBits, c.outputValidBits);
        }
    }
}

// sox writes big-endian RIFX from a counting WAV. Each output must itself start with "RIFX" and
// decode under sox to the same doubles as that channel of the input.
TEST_F(SplitAgainstFfmpeg, RifxIsSplitIntoRifx)
{
    if (!std::filesystem::exists("/usr/bin/sox"))
        GTEST_SKIP() << "sox writes RIFX and decodes the reference";
    constexpr unsigned int channels = 3; // sox writes the extensible format
    std::string const sox = "/usr/bin/sox";
    // sox's decoding as 64-bit floats, channels interleaved.
    auto const decodeWithSox = [&](std::string const& path, std::vector<std::string> remix) {
        // Effect arguments go after the output, so "remix N" selects input channel N.
        std::vector<std::string> arguments{"-V1", path, "-t", "f64", "-"};
        arguments.insert(arguments.end(), remix.begin(), remix.end());
        auto const result = zet::test::RunProgram(sox, arguments);
        std::vector<double> samples(result.status == 0 ? result.out.size() / sizeof(double) : 0);
        if (!samples.empty())
            std::memcpy(samples.data(), result.out.data(), samples.size() * sizeof(double));
        return samples;
    };
    struct Case
    {
        char const* name;
        std::vector<std::string> encoding; // sox's output options
    };
    for (auto const& c : std::vector<Case>{
             {"8-bit", {"-e", "unsigned-integer", "-b", "8"}},
             {"16-bit", {"-b", "16"}},
             {"24-bit", {"-b", "24"}},
             {"32-bit float", {"-e", "floating-point", "-b", "32"}},
             {"64-bit float", {"-e", "floating-point", "-b", "64"}},
             {"mu-law", {"-e", "u-law"}},
             {"A-law", {"-e", "a-law"}},
         })
    {
        SCOPED_TRACE(c.name);
        clear();
        std::string const source = write("source.wav", zet::test::CountingWav(channels, 20000, 48000));
        std::string const input = directory / "take.wav";
        // -B asks sox for big-endian output, and the case's options then choose the encoding.
        std::vector<std::string> arguments{"-V1", source, "-B"};
        arguments.insert(arguments.end(), c.encoding.begin(), c.encoding.end());
        arguments.push_back(input);
        ASSERT_EQ(zet::test::RunProgram(sox, arguments).status, 0);
        std::filesystem::remove(source);
        auto const result = split(input);
        ASSERT_EQ(result.status, 0) << result.err;
        for (unsigned int channel = 1; channel <= channels; ++channel)
        {
            std::string const output = directory / ("take_" + std::to_string(channel) + ".wav");
            auto const bytes = zet::test::ReadAllBytes(output);
            ASSERT_GE(bytes.size(), 4u);
            EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFX") << output;
            auto const reference = decodeWithSox(input, {"remix", std::to_string(channel)});
            ASSERT_EQ(reference.size(), 20000u);
            // Whole-vector equality: 20000 doubles, compared exactly.
            EXPECT_EQ(decodeWithSox(output, {}), reference) << output;
        }
    }
}

TEST_F(SplitAgainstFfmpeg, FlacOfEveryDepthTheFlacToolWritesIsSplitOrRefusedByName)
{
    std::string const flac = "/usr/bin/flac";
    // libFLAC reads and writes every depth; libsndfile only 8, 16 and 24 bits.
    bool const everyDepth = FlacFileReader::IsAvailable();
    if (!(everyDepth || SoundFileDecoder::IsAvailable()) || !std::filesystem::exists(flac))
        GTEST_SKIP() << "libFLAC or libsndfile decodes FLAC, the flac tool writes it";
    constexpr unsigned int channels = 2;
    constexpr unsigned int frames = 5000;
    struct Case
    {
        unsigned int bits;
        bool inOgg;
        char const* refusal; // the encoding named without libFLAC, or none where the split is exact
    };
    for (auto const& c : std::vector<Case>{
             {4, false, "4-bit FLAC"},
             {5, false, "5-bit FLAC"},
             {8, false, nullptr},
             {12, false, "12-bit FLAC"},
             {15, false, "15-bit FLAC"},
             {16, false, nullptr},
             {20, false, "20-bit FLAC"},
             {24, false, nullptr},
             {32, false, "32-bit FLAC"},
             {16, true, "Ogg FLAC"},
         })
    {
        SCOPED_TRACE(std::to_string(c.bits) + " bits" + (c.inOgg ? " in Ogg" : ""));
        clear();
        // The flac tool takes the depth from the valid bits of an extensible WAV file.
        unsigned int const containerBytes = (c.bits + 7) / 8;
        unsigned int const containerBits = 8 * containerBytes;
        auto const samples = zet::test::LittleEndianFrames(channels, containerBytes, frames, [&](unsigned int f, unsigned int ch) {
            std::int64_t const range = std::int64_t{1} << c.bits;
            std::int64_t const value = static_cast<std::int64_t>((f * 7919u + ch * 104729u) % range) - range / 2;
            return (value << (containerBits - c.bits)) + (containerBits == 8 ? 128 : 0);
        });
        std::string const source = write("source.wav", zet::test::Riff({zet::test::ExtensibleFormatChunk(
                                                                           channels, 44100, static_cast<std::uint16_t>(containerBits),
                                                                           pcmFormat, static_cast<std::uint16_t>(c.bits)),
                                                                       zet::test::DataChunk(samples)}));
        std::string const input = directory / (c.inOgg ? "take.oga" : "take.flac");
        std::vector<std::string> arguments{"-s", "--lax", "-o", input, source};
        if (c.inOgg)
            arguments.insert(arguments.begin(), "--ogg");
        ASSERT_EQ(zet::test::RunProgram(flac, arguments).status, 0);
        std::filesystem::remove(source);
        // ffmpeg 5 decodes no 32-bit FLAC: FlacSplitTest judges it by the flac tool.
        if (everyDepth && c.bits == 32)
            continue;
        // Ogg FLAC is refused even with libFLAC, because only non-Ogg cases are split when
        // everyDepth holds.
        if (c.refusal == nullptr || (everyDepth && !c.inOgg))
            expectSplitLikeFfmpeg(input, channels, frames);
        else
            expectRefusedByName(input, c.refusal);
    }
}

// AIFF at 4, 12 and 20 bits, left-justified in 8, 16 and 24 bits. The output must decode like the
// input and keep the depth in its common chunk.
TEST_F(SplitAgainstFfmpeg, AiffOfAnyDepthInWholeBytesIsSplitExactlyKeepingItsDepth)
{
    constexpr unsigned int channels = 2;
    constexpr unsigned int frames = 3000;
    for (unsigned int const bits : {4u, 12u, 20u})
    {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        clear();
        // Left-justified in the whole bytes that hold them, as ffmpeg reads them too.
        unsigned int const containerBits = (bits + 7) / 8 * 8;
        auto const samples = zet::test::Frames(channels, containerBits, frames, [&](unsigned int f, unsigned int ch) {
            std::int64_t const range = std::int64_t{1} << bits;
            std::int64_t const value = static_cast<std::int64_t>((f * 7919u + ch * 104729u) % range) - range / 2;
            return value << (containerBits - bits);
        });
        std::string const input = write("take.aiff", zet::test::Aiff("AIFF", {zet::test::CommonChunk(channels, frames, static_cast<std::uint16_t>(bits)),
                                                                            zet::test::SoundChunk(samples)}));
        expectSplitLikeFfmpeg(input, channels, frames);
        // The depth field of the output's common chunk, 8 bytes into its body.
        auto const bytes = zet::test::ReadAllBytes(directory / "take_1.aiff");
        std::string const common = "COMM";
        // The depth is read as a 2-byte big-endian field 14 bytes after the "COMM" id; ASSERT_LT
        // stops the test when the id is missing.
        auto const at = static_cast<std::size_t>(std::search(bytes.begin(), bytes.end(), common.begin(), common.end()) - bytes.begin());
        ASSERT_LT(at + 16, bytes.size());
        EXPECT_EQ(bigEndian(bytes, at + 14, 2), bits);
    }
}

TEST_F(SplitAgainstFfmpeg, PlainPcmInWiderContainersIsSplitAsItsSamplesStandOrRefused)
{
    // A 440 Hz sine in each channel, a quarter turn apart, at 95 % of full scale.
    constexpr unsigned int channels = 2;
    constexpr unsigned int frames = 48000;
    // Scales to 95 % of 2^23, then clears the bits below the requested depth. For 16 bits, value
    // >> 8 << 8 zeroes the low 8 bits.
    auto const sine = [](unsigned int bits) {
        return [bits](unsigned int frame, unsigned int channel) {
            double const phase = 2 * M_PI * 440 * frame / 48000.0 + channel * M_PI / 2;
            auto const value = static_cast<std::int64_t>(std::lround(std::sin(phase) * 0.95 * (1 << 23)));
            return value >> (24 - bits) << (24 - bits);
        };
    };
    struct Case
    {
        char const* name;
        unsigned int bits;
        bool high;
    };
    // Low placement is covered only for 24 and 20 bits; 16 bits appears only high in its 4-byte
    // container.
    for (auto const& c : std::vector<Case>{{"24 bits low in 4 bytes", 24, false},
                                           {"24 bits high in 4 bytes", 24, true},
                                           {"20 bits low in 4 bytes", 20, false},
                                           {"20 bits high in 4 bytes", 20, true},
                                           {"16 bits high in 4 bytes", 16, true}})
    {
        SCOPED_TRACE(c.name);
        clear();
        // The sine's 24-bit values: left-justified in 24 bits for fewer bits, then in the
        // container's low 3 bytes or its top ones.
        auto const value = sine(c.bits);
        // 24 and 20 bits take 3 bytes, and 16 bits takes 2.
        unsigned int const sampleBytes = (c.bits + 7) / 8;
        auto const stored = [&](unsigned int frame, unsigned int channel) {
            // With 3 bytes, no shift is needed. With 2 bytes, a shift of 8 leaves the 16-bit
            // value, and a high placement then shifts it left 16 into the top two bytes.
            std::int64_t const justified = value(frame, channel) >> (24 - 8 * sampleBytes);
            return c.high ? justified << (32 - 8 * sampleBytes) : justified;
        };
        auto const samples = c.high ? zet::test::LittleEndianFrames(channels, 4, frames, stored)
                                    : zet::test::LittleEndianFrames(channels, sampleBytes, frames, stored, 4);
        // The header states the sample bits with a block align of 8 (2 channels × 4 bytes), so the
        // container is wider than the bits.
        auto const format = zet::test::FormatChunk(1, channels, 48000, static_cast<std::uint16_t>(c.bits), 8);
        std::string const input = write("take.wav", zet::test::Riff({format, zet::test::DataChunk(samples)}));
        auto const result = split(input);
        ASSERT_EQ(result.status, 0) << result.err;
        for (unsigned int channel = 0; channel < channels; ++channel)
        {
            auto const output = decode(directory / ("take_" + std::to_string(channel + 1) + ".wav"));
            ASSERT_EQ(output.size(), frames);
            // Every placement must decode to the sine's 24-bit value over 2^23, the sample as it
            // stands.
            for (unsigned int frame = 0; frame < frames; ++frame)
                ASSERT_EQ(output[frame], static_cast<double>(value(frame, channel)) / (1 << 23)) << "frame " << frame;
        }
    }

    // Low in the first half, high in the second: refused by its layout, nothing written.
    clear();
    auto const value = sine(24);
    auto const stored = [&](unsigned int frame, unsigned int channel) {
        // The second half is shifted left 8, so low and high placements both occur in the same
        // file.
        return frame < frames / 2 ? value(frame, channel) : value(frame, channel) << 8;
    };
    std::string const input = write("take.wav", zet::test::Riff({zet::test::FormatChunk(1, channels, 48000, 24, 8),
                                                                 zet::test::DataChunk(zet::test::LittleEndianFrames(
                                                                     channels, 4, frames, stored))}));
    // Also requires the channel count in the announcement, so the header is read before the
    // refusal.
    expectRefusedByName(input, "24-bit PCM in 4-byte containers of unknown alignment", channels);
}

// Two 16-bit channels of 3000 frames in WAV and AIFF, and in Wave64 when libsndfile is present.
// Zeroed data sizes must split every frame held, and truncated copies must split the frames they
// hold, each with a notice.
TEST_F(SplitAgainstFfmpeg, UnfinishedRecordingsAreSplitWholeAndCopiesCutShortAreAnnounced)
{
    constexpr unsigned int channels = 2;
    constexpr unsigned int frames = 3000;
    auto const noise = [](unsigned int frame, unsigned int channel) {
        // A scrambled value truncated to 16 bits, so neighbouring frames differ.
        auto const scrambled = (frame * 7919u + channel * 104729u) * 2654435761u;
        return static_cast<std::int64_t>(static_cast<std::int16_t>(scrambled >> 16));
    };
    auto const wav = zet::test::PcmWav(channels, 48000, 16, frames, noise);
    auto const aiff = zet::test::PcmAiff(channels, 16, frames, noise);
    // Takes bytes by value, so each call patches a fresh copy and leaves wav and aiff intact.
    auto withField = [](std::vector<unsigned char> bytes, std::size_t at, std::vector<unsigned char> const& field) {
        std::copy(field.begin(), field.end(), bytes.begin() + static_cast<long>(at));
        return bytes;
    };
    // Data sizes 0, as a recorder that lost power leaves them (AIFF: COMM's count and SSND's
    // size), and copies that end inside their 2,750th frame.
    std::vector<unsigned char> const zero(4, 0);
    struct Case
    {
        char const* name;
        std::vector<unsigned char> whole;
        std::vector<unsigned char> damaged;
        unsigned int framesHeld;
        std::string notice;
    };
    // Offset 40 is the WAV data size field: a 12-byte RIFF header, a 24-byte format chunk and the
    // 4-byte "data" id. Each cut removes 251 × 4 bytes and restores 3, so 2749 whole frames remain
    // plus 3 bytes of the next.
    std::vector<Case> cases = {
        {"take.wav", wav, withField(wav, 40, zero), frames,
         "Unfinished recording : \"%\" counts 0 frames and holds 3,000: all of them are split\n"},
        {"take.aiff", aiff, withField(withField(aiff, 22, zero), 42, zero), frames,
         "Unfinished recording : \"%\" counts 0 frames and holds 3,000: all of them are split\n"},
        {"take.wav", wav, {wav.begin(), wav.end() - 251 * 4 + 3}, 2749,
         "Cut short : \"%\" holds 2,749 of the 3,000 frames its header counts\n"},
        {"take.aiff", aiff, {aiff.begin(), aiff.end() - 251 * 4 + 3}, 2749,
         "Cut short : \"%\" holds 2,749 of the 3,000 frames its header counts\n"},
    };
    if (SoundFileDecoder::IsAvailable())
    {
        // Through libsndfile, which reads what the file holds: its header tells the count.
        std::string const w64 = directory / "made.w64";
        ASSERT_EQ(convert(write("made.wav", wav), {"-c:a", "pcm_s16le"}, w64), 0);
        auto const bytes = zet::test::ReadAllBytes(w64);
        // The Wave64 copy is cut the same way, which assumes its data chunk ends the file.
        cases.push_back({"take.w64", bytes, {bytes.begin(), bytes.end() - 251 * 4 + 3}, 2749,
                         "Cut short : \"%\" holds 2,749 of the 3,000 frames its header counts\n"});
    }
    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.notice.substr(0, c.notice.find(':')) + c.name);
        clear();
        std::string const input = write(c.name, c.damaged);
        // c.name + 4 skips "take", so "take.wav" gives "whole.wav". The undamaged file is decoded
        // as the reference.
        auto const reference = decode(write(std::string("whole") + (c.name + 4), c.whole));
        auto const result = split(input);
        ASSERT_EQ(result.status, 0) << result.err;
        std::string notice = c.notice;
        // The '%' placeholder is replaced by the input's full path.
        notice.replace(notice.find('%'), 1, input);
        // The notice must directly follow the line ending in "channels)", the split's
        // announcement.
        EXPECT_NE(result.out.find("channels)\n" + notice), std::string::npos) << result.out;
        std::string const stem = input.substr(0, input.rfind('.'));
        std::string const extension = input.substr(input.rfind('.'));
        for (unsigned int channel = 0; channel < channels; ++channel)
        {
            auto const output = decode(stem + "_" + std::to_string(channel + 1) + extension);
            // Every output holds framesHeld frames, which match the start of the undamaged file's
            // decoding.
            ASSERT_EQ(output.size(), c.framesHeld);
            for (unsigned int frame = 0; frame < c.framesHeld; ++frame)
                ASSERT_EQ(output[frame], reference[frame * channels + channel]) << "frame " << frame;
        }
    }
}
