#include "audiofiles/MonofanTool.h"
#include "audiofiles/SoundFileDecoder.h"
#include "audiofiles/WavFileReader.h"
#include "audiofiles/WavFormat.h"
#include "containers/AudioBuffer.h"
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
#include <sstream>
#include <sys/resource.h>

using namespace zet;
using zet::test::Aiff;
using zet::test::ByteBuilder;
using zet::test::CommonChunk;
using zet::test::ProgramResult;
using zet::test::SoundChunk;

namespace
{
std::string const monofan = MONOFAN_EXECUTABLE;

std::string banner()
{
    std::ostringstream text;
    MonofanTool().PrintSoftwareCopyright(text);
    return text.str();
}

std::string const help = "\"monofan\" splits a multichannel audio file into mono files\n"
                         "\n"
                         "supported audio format : WAV File, AIFF File, MP3 File\n"
                         "\n"
                         "example(s) :                       \n"
                         "./monofan -i \"multichannel.wav\" \n"
                         "\n"
                         "command line arguments : \n"
                         "     -h     : Display help message\n"
                         "     -i     : input file\n";

std::string progressLine(int percent)
{
    return "\x1b[47m\x1b[30mProgress : " + std::to_string(percent) + " % \x1b[0m\n\x1b[F\x1b[J";
}

std::string progressLines(std::vector<int> const& percents)
{
    std::string lines;
    for (int percent : percents)
        lines += progressLine(percent);
    return lines;
}

class MonofanTest : public testing::Test
{
protected:
    /** Runs monofan with the trash of a temporary data home. */
    ProgramResult run(std::vector<std::string> const& arguments, std::function<void()> const& beforeExec = {},
                      std::function<void(pid_t)> const& whileRunning = {})
    {
        std::string const dataHome = directory / "data-home";
        return zet::test::RunProgram(
            monofan, arguments,
            [&] {
                setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
                if (beforeExec)
                    beforeExec();
            },
            whileRunning);
    }

    std::string write(std::string const& name, std::vector<unsigned char> const& bytes)
    {
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, bytes);
        return path;
    }

    static std::string quoted(std::string const& path) { return "\"" + path + "\""; }

    /** The expected standard output of a split of path into numChannels outputs. */
    static std::string splitOutput(std::string const& path, unsigned int numChannels, std::vector<int> const& percents)
    {
        std::string text = banner() + "Splitting : " + quoted(path) + " (" + std::to_string(numChannels) + " channels)\n";
        text += progressLines(percents);
        auto const stem = path.substr(0, path.rfind('.'));
        auto const extension = path.substr(path.rfind('.'));
        for (unsigned int channel = 1; channel <= numChannels; ++channel)
            text += "File written : " + quoted(stem + "_" + std::to_string(channel) + extension) + "\n";
        return text;
    }

    zet::test::TemporaryDirectory directory;
};

TEST_F(MonofanTest, HelpIsPrintedAndEndsWithStatusOne)
{
    for (auto const& arguments : std::vector<std::vector<std::string>>{
             {}, {"-h"}, {"--help"}, {"-h", "-i", "x.wav"}, {"x.wav", "y"}})
    {
        auto const result = run(arguments);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, banner() + help) << arguments.size();
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(MonofanTest, CommandLineErrorsAreListed)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::vector<std::string> errors;
    };
    for (auto const& c : std::vector<Case>{
             {{"-i"}, {"missing `-i` argument"}},
             {{"-x"}, {"option `-i` is mandatory", "unrecognized option -x"}},
         })
    {
        auto const result = run(c.arguments);
        std::string expected = banner();
        for (auto const& error : c.errors)
            expected += monofan + " : Error : " + error + "\n";
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, expected);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(MonofanTest, InputsThatCannotBeSplitAreRefused)
{
    std::string const missing = directory / "missing.wav";
    std::string const folder = directory / "folder.wav";
    std::filesystem::create_directory(folder);
    std::string const text = write(".wav", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    std::string const unknown = write("notes.xyz", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'});
    std::string const adpcm = [&] {
        auto bytes = zet::test::CountingWav(1, 4);
        bytes[20] = 2; // ADPCM format tag
        return write("adpcm.wav", bytes);
    }();
    std::string const shortFormat = [&] {
        zet::test::ByteBuilder format; // the block align is the chunk's last field
        format.Text("fmt ").Le32(14).Le16(1).Le16(2).Le32(48000).Le32(192000).Le16(4);
        return write("short-fmt.wav", zet::test::Riff({format, zet::test::DataChunk(std::vector<unsigned char>(40, 1))}));
    }();
    std::string const floatsInWideContainers =
        write("wide-floats.wav", zet::test::Riff({zet::test::FormatChunk(3, 2, 48000, 32, 16),
                                                  zet::test::DataChunk(std::vector<unsigned char>(64, 1))}));
    std::string const unknownRate = write("rate.wav", zet::test::CountingWav(2, 10, 16000));
    std::string const aiffTwelveBits =
        write("twelve.aiff", Aiff("AIFF", {CommonChunk(2, 4, 12), SoundChunk(std::vector<unsigned char>(16, 1))}));
    std::string const aiffULaw = write(
        "ulaw.aifc", Aiff("AIFC", {CommonChunk(1, 4, 16, zet::test::Rate44100, "ulaw"), SoundChunk({1, 2, 3, 4})}));
    // Outputs keep the input's extension, and no writer takes ".aifc".
    std::string const aifcName = write(
        "take.aifc", Aiff("AIFC", {CommonChunk(1, 2, 16, zet::test::Rate44100, "NONE"), SoundChunk({1, 2, 3, 4})}));
    std::string const aiffUnknownRate =
        write("rate.aiff", Aiff("AIFF", {CommonChunk(1, 2, 16, {0x40, 0x0C, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}),
                                         SoundChunk({1, 2, 3, 4})}));

    struct Case
    {
        std::string input;
        std::string message;
        bool splittingLine;
    };
    for (auto const& c : std::vector<Case>{
             {missing, "Cant find " + quoted(missing) + " file.", false},
             {folder, "Cant find " + quoted(folder) + " file.", false},
             {text, "Cant read " + quoted(text) + " file.", false},
             {unknown, "Cant read " + quoted(unknown) + " file.", false},
             {adpcm, "Cant read " + quoted(adpcm) + " file.", false},
             {shortFormat, "Cant read " + quoted(shortFormat) + " file.", false},
             {floatsInWideContainers, "Cant read " + quoted(floatsInWideContainers) + " file.", false},
             {unknownRate, "Invalid samplerate : 16000", true},
             {aiffTwelveBits, "Cant read " + quoted(aiffTwelveBits) + " file.", false},
             {aiffULaw, "Cant read " + quoted(aiffULaw) + " file.", false},
             {aiffUnknownRate, "Invalid samplerate : 16000", true},
             {aifcName, "Cannot determine file type " + quoted(directory / "take_1.aifc"), true},
         })
    {
        auto const result = run({"-i", c.input});
        EXPECT_EQ(result.status, 1) << c.input;
        EXPECT_NE(result.err.find(c.message + "\n"), std::string::npos) << result.err;
        // One message: what failed while probing the input is not reported on its own.
        EXPECT_EQ(result.err.find("Exception occured"), result.err.rfind("Exception occured")) << result.err;
        EXPECT_EQ(result.out.find("Splitting : ") != std::string::npos, c.splittingLine) << result.out;
        EXPECT_EQ(result.out.find("File written"), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists(directory / "rate_1.wav"));
    EXPECT_FALSE(std::filesystem::exists(directory / "rate_1.aiff"));
}

TEST_F(MonofanTest, PlatformDecodedInputsStopAtTheFirstOutput)
{
    std::string const input = directory / "triangles.flac";
    std::filesystem::copy_file(std::string(ZET_TEST_DATA_DIR) + "/sndfile/triangles.flac", input);
    auto const result = run({"-i", input});
    EXPECT_EQ(result.status, 1);
    if (SoundFileDecoder::IsAvailable())
    {
        // Read, but no writer takes the input's extension.
        EXPECT_EQ(result.out, banner() + "Splitting : " + quoted(input) + " (2 channels)\n");
        std::string const firstOutput = directory / "triangles_1.flac";
        EXPECT_NE(result.err.find("Cannot determine file type " + quoted(firstOutput) + "\n"), std::string::npos)
            << result.err;
    }
    else
    {
        EXPECT_EQ(result.out, banner());
        EXPECT_NE(result.err.find("Cant read " + quoted(input) + " file.\n"), std::string::npos) << result.err;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.Path()), {}), 1);
}

TEST_F(MonofanTest, SplitsEveryChannelExactly)
{
    struct Case
    {
        unsigned int channels;
        unsigned int bits;
        unsigned int frames;
        std::vector<int> percents;
    };
    for (auto const& c : std::vector<Case>{
             {1, 16, 1000, {0, 100}},
             {10, 24, 3000, {0, 100}},
             {2, 8, 70000, {0, 94, 100}},
             {3, 32, 500, {0, 100}},
             {1, 16, 0, {0}},
             {1, 16, 131072, {0, 50, 100}}, // two whole blocks
             {32, 16, 65536, {0, 100}},     // one block of 65536 frames
             {33, 16, 16384, {0, 50, 100}}, // two blocks of 8192 frames
         })
    {
        SCOPED_TRACE(std::to_string(c.channels) + " channels, " + std::to_string(c.bits) + " bits");
        auto const sample = [&](unsigned int frame, unsigned int channel) -> std::int64_t {
            return static_cast<std::int64_t>((frame * 7919u + channel * 104729u) * 2654435761u);
        };
        std::string const input = write("take.wav", zet::test::PcmWav(c.channels, 48000, c.bits, c.frames, sample));
        auto const result = run({"-i", input});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, splitOutput(input, c.channels, c.percents));

        unsigned int const bytesPerSample = c.bits / 8;
        for (unsigned int channel = 0; channel < c.channels; ++channel)
        {
            std::string const output = directory / ("take_" + std::to_string(channel + 1) + ".wav");
            auto const bytes = zet::test::ReadAllBytes(output);
            ASSERT_EQ(bytes.size(), 104 + c.frames * bytesPerSample + ((c.frames * bytesPerSample) & 1)) << output;
            WavFileReader reader(File(output.c_str()));
            EXPECT_EQ(reader.GetNumChannels(), 1u);
            EXPECT_EQ(reader.GetSampleRate(), 48000.0);
            EXPECT_EQ(reader.GetBitsPerSample(), static_cast<int>(c.bits));
            EXPECT_EQ(reader.IsFloatingPoint(), c.bits == 32);
            for (unsigned int frame = 0; frame < c.frames; ++frame)
            {
                auto const expected = static_cast<std::uint64_t>(sample(frame, channel));
                std::uint64_t got = 0;
                for (unsigned int byte = 0; byte < bytesPerSample; ++byte)
                    got |= static_cast<std::uint64_t>(bytes[104 + frame * bytesPerSample + byte]) << (8 * byte);
                std::uint64_t const mask = (1ULL << c.bits) - 1;
                if (c.bits == 32)
                {
                    // 32-bit integers come out as floats of the same value.
                    float value;
                    auto const bits32 = static_cast<std::uint32_t>(got);
                    std::memcpy(&value, &bits32, sizeof(value));
                    float const wanted = static_cast<float>(static_cast<std::int32_t>(expected & mask)) / 2147483648.0f;
                    ASSERT_EQ(value, wanted) << "frame " << frame;
                }
                else
                    ASSERT_EQ(got, expected & mask) << "channel " << channel << " frame " << frame;
            }
        }
        for (unsigned int channel = 1; channel <= c.channels; ++channel)
            std::filesystem::remove(directory / ("take_" + std::to_string(channel) + ".wav"));
    }
}

TEST_F(MonofanTest, OddButValidLayoutsSplitLikeTheirPackedForm)
{
    constexpr unsigned int channels = 2;
    constexpr unsigned int frames = 70000; // more than one block
    auto const sample = [](unsigned int frame, unsigned int channel) -> std::int64_t {
        return static_cast<std::int32_t>((frame * 7919u + channel * 104729u) * 2654435761u) >> 8;
    };
    auto const leftJustified = [&](unsigned int frame, unsigned int channel) { return sample(frame, channel) << 8; };
    auto const packed = zet::test::LittleEndianFrames(channels, 3, frames, sample);
    auto const format = zet::test::FormatChunk(1, channels, 48000, 24);
    ByteBuilder emptyList;
    emptyList.Text("LIST").Le32(0);
    auto const aiffSamples = zet::test::Frames(channels, 24, frames, sample);

    struct Case
    {
        std::string name;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> const cases = {
        {"containers.wav",
         zet::test::Riff({zet::test::FormatChunk(1, channels, 48000, 24, 8),
                          zet::test::DataChunk(zet::test::LittleEndianFrames(channels, 3, frames, sample, 4))})},
        {"extensible.wav", zet::test::Riff({zet::test::ExtensibleFormatChunk(channels, 48000, 32, pcmFormat, 24),
                                            zet::test::DataChunk(zet::test::LittleEndianFrames(channels, 4, frames,
                                                                                               leftJustified))})},
        {"empty-list.wav", zet::test::Riff({format, emptyList, zet::test::DataChunk(packed)})},
        {"streamed.wav", zet::test::Riff({format, zet::test::DataChunk(packed, 0)}, 0)},
        {"streamed.aiff", Aiff("AIFF", {CommonChunk(channels, 0, 24, zet::test::Rate48000), SoundChunk(aiffSamples, 0, 0)}, 0)},
    };
    // What the plain packed files split into.
    std::string const packedWav = write("packed.wav", zet::test::Riff({format, zet::test::DataChunk(packed)}));
    std::string const packedAiff = write("packed.aiff", zet::test::PcmAiff(channels, 24, frames, sample));
    ASSERT_EQ(run({"-i", packedWav}).status, 0);
    ASSERT_EQ(run({"-i", packedAiff}).status, 0);

    for (auto const& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string const input = write(c.name, c.bytes);
        auto const result = run({"-i", input});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, splitOutput(input, channels, {0, 94, 100}));
        std::string const stem = c.name.substr(0, c.name.rfind('.'));
        std::string const extension = c.name.substr(c.name.rfind('.'));
        for (unsigned int channel = 1; channel <= channels; ++channel)
        {
            std::string const suffix = "_" + std::to_string(channel) + extension;
            ASSERT_EQ(zet::test::ReadAllBytes(directory / (stem + suffix)),
                      zet::test::ReadAllBytes(directory / ("packed" + suffix)));
        }
    }
}

TEST_F(MonofanTest, BW64InputsSplitLikeRF64)
{
    auto bytes = zet::test::ReadAllBytes(std::string(ZET_TEST_DATA_DIR) + "/wav/rf64.wav");
    std::copy_n("BW64", 4, bytes.begin());
    std::string const input = write("take.bw64", bytes);
    auto const result = run({"-i", input});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    // Decoded by ffmpeg from the RF64 file, as interleaved 32-bit samples.
    auto const reference = zet::test::ReadAllBytes(std::string(ZET_TEST_DATA_DIR) + "/wav/rf64.s32");
    std::size_t const frames = reference.size() / 8;
    for (unsigned int channel = 0; channel < 2; ++channel)
    {
        std::string const output = directory / ("take_" + std::to_string(channel + 1) + ".bw64");
        auto const written = zet::test::ReadAllBytes(output);
        ASSERT_EQ(written.size(), 104 + frames * 2) << output;
        for (std::size_t frame = 0; frame < frames; ++frame)
        {
            std::uint32_t expected;
            std::memcpy(&expected, reference.data() + 4 * (frame * 2 + channel), 4);
            auto const got = static_cast<std::uint32_t>(written[104 + 2 * frame] | written[105 + 2 * frame] << 8);
            ASSERT_EQ(got, expected >> 16) << output << " frame " << frame;
        }
    }
}

TEST_F(MonofanTest, InputThatShrinksUnderTheSplitIsAReadError)
{
    std::string const input = write("long.wav", zet::test::CountingWav(4, 8000000));
    std::string const firstOutput = directory / "long_1.wav";
    bool truncated = false;
    // Once a block is written the reader is open: the rest of the input disappears.
    auto const result = run({"-i", input}, {}, [&](pid_t) {
        if (!truncated && std::filesystem::exists(firstOutput) && std::filesystem::file_size(firstOutput) > 104)
        {
            std::filesystem::resize_file(input, 44 + 8 * 1000);
            truncated = true;
        }
    });
    ASSERT_TRUE(truncated);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error reading " + quoted(input) + " file.\n"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("File written"), std::string::npos) << result.out;
}

TEST_F(MonofanTest, SplitsAiffFilesIntoBigEndianAiffOutputs)
{
    struct Case
    {
        char const* name;
        char const* compression; // empty: plain AIFF
        unsigned int channels;
        unsigned int bits;
        unsigned int frames;
        std::vector<int> percents;
    };
    for (auto const& c : std::vector<Case>{
             {"take.aiff", "", 2, 16, 1000, {0, 100}},
             {"take.aif", "", 3, 24, 333, {0, 100}},
             {"take.aiff", "", 1, 8, 70001, {0, 94, 100}},
             {"take.aiff", "", 4, 32, 500, {0, 100}},
             {"take.aiff", "sowt", 2, 16, 100, {0, 100}},
             {"take.AIF", "sowt", 2, 24, 99, {0, 100}},
             {"take.aiff", "twos", 33, 16, 16384, {0, 50, 100}},
             {"take.aiff", "", 1, 16, 0, {0}},
         })
    {
        SCOPED_TRACE(std::string(c.name) + " " + c.compression + ", " + std::to_string(c.channels) + " channels, " +
                     std::to_string(c.bits) + " bits");
        // 32-bit samples go through floats: those with more than 24 significant bits would not come back.
        std::uint32_t const mask = c.bits == 32 ? 0xFFFFFF00 : 0xFFFFFFFF;
        auto const sample = [&](unsigned int frame, unsigned int channel) -> std::int64_t {
            return static_cast<std::int64_t>((frame * 7919u + channel * 104729u) * 2654435761u & mask);
        };
        bool const littleEndian = std::string(c.compression) == "sowt";
        std::vector<zet::test::ByteBuilder> chunks;
        if (*c.compression != 0)
            chunks.push_back(zet::test::VersionChunk());
        chunks.push_back(CommonChunk(static_cast<std::uint16_t>(c.channels), c.frames,
                                     static_cast<std::uint16_t>(c.bits), zet::test::Rate48000, c.compression));
        chunks.push_back(SoundChunk(zet::test::Frames(c.channels, c.bits, c.frames, sample, !littleEndian)));
        std::string const input = write(c.name, Aiff(*c.compression != 0 ? "AIFC" : "AIFF", chunks));

        auto const result = run({"-i", input});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, splitOutput(input, c.channels, c.percents));

        std::string const extension = input.substr(input.rfind('.'));
        for (unsigned int channel = 0; channel < c.channels; ++channel)
        {
            std::string const output = directory / ("take_" + std::to_string(channel + 1) + extension);
            auto expected = zet::test::WrittenHeader(1, zet::test::Rate48000, c.bits, c.frames);
            expected.Raw(zet::test::Frames(1, c.bits, c.frames, [&](unsigned int frame, unsigned int) {
                return sample(frame, channel);
            }));
            expected.Zeros(expected.Size() & 1);
            ASSERT_EQ(zet::test::ReadAllBytes(output), expected.Bytes()) << output;
            std::filesystem::remove(output);
        }
    }
}

TEST_F(MonofanTest, FloatAiffBecomesClipped32BitIntegerAiff)
{
    std::vector<float> const left = {0.5f, 1.5f, -3.0f, -1.0f, 0.25f};
    std::vector<float> const right = {-0.5f, 1.0f, 0.0f, 2.0f, -0.25f};
    zet::test::ByteBuilder frames;
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        std::uint32_t bits[2];
        std::memcpy(&bits[0], &left[i], 4);
        std::memcpy(&bits[1], &right[i], 4);
        frames.Be32(bits[0]).Be32(bits[1]);
    }
    auto const common = CommonChunk(2, 5, 32, zet::test::Rate44100, "fl32");
    std::string const input =
        write("float.aif", Aiff("AIFC", {zet::test::VersionChunk(), common, SoundChunk(frames.Bytes())}));
    auto const result = run({"-i", input});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, splitOutput(input, 2, {0, 100}));

    auto first = zet::test::WrittenHeader(1, zet::test::Rate44100, 32, 5);
    first.Be32(0x40000000).Be32(0x7FFFFFFF).Be32(0x80000000).Be32(0x80000000).Be32(0x20000000);
    auto second = zet::test::WrittenHeader(1, zet::test::Rate44100, 32, 5);
    second.Be32(0xC0000000).Be32(0x7FFFFFFF).Be32(0).Be32(0x7FFFFFFF).Be32(0xE0000000);
    EXPECT_EQ(zet::test::ReadAllBytes(directory / "float_1.aif"), first.Bytes());
    EXPECT_EQ(zet::test::ReadAllBytes(directory / "float_2.aif"), second.Bytes());
}

TEST_F(MonofanTest, SplitsAiffFilesFromOtherPrograms)
{
    struct Case
    {
        char const* file;
        unsigned int channels;
        unsigned int bits;
        char const* reference; // interleaved 32-bit samples decoded by the program that wrote the file
        bool floatingPoint;
    };
    for (auto const& c : std::vector<Case>{
             {"stereo16.aiff", 2, 16, "stereo16.s32", false},
             {"sowt16.aifc", 2, 16, "sowt16.s32", false},
             {"surround24.aiff", 6, 24, "surround24.s32", false},
             {"sox24.aiff", 2, 24, "sox24.s32", false},
             {"float3.aifc", 3, 32, "float3.f32", true},
         })
    {
        SCOPED_TRACE(c.file);
        std::string const dataDir = std::string(ZET_TEST_DATA_DIR) + "/aiff/";
        // Outputs are written beside the input, under a name that the AIFF writer takes.
        std::string const input = directory / "real.aiff";
        std::filesystem::copy_file(dataDir + c.file, input, std::filesystem::copy_options::overwrite_existing);
        auto const result = run({"-i", input});
        ASSERT_EQ(result.status, 0) << result.err;

        auto const reference = zet::test::ReadAllBytes(dataDir + c.reference);
        std::size_t const frames = reference.size() / 4 / c.channels;
        unsigned int const bytesPerSample = c.bits / 8;
        for (unsigned int channel = 0; channel < c.channels; ++channel)
        {
            auto const output = zet::test::ReadAllBytes(directory / ("real_" + std::to_string(channel + 1) + ".aiff"));
            ASSERT_EQ(output.size(), 54 + frames * bytesPerSample + ((frames * bytesPerSample) & 1));
            for (std::size_t frame = 0; frame < frames; ++frame)
            {
                std::uint32_t expected;
                std::memcpy(&expected, reference.data() + 4 * (frame * c.channels + channel), 4);
                if (c.floatingPoint)
                {
                    // Float samples become clipped 32-bit integers.
                    float value;
                    std::memcpy(&value, &expected, 4);
                    double const scaled = std::nearbyint(static_cast<double>(value) * 2147483648.0);
                    expected = static_cast<std::uint32_t>(
                        static_cast<std::int32_t>(std::clamp(scaled, -2147483648.0, 2147483647.0)));
                }
                std::uint32_t got = 0;
                for (unsigned int byte = 0; byte < bytesPerSample; ++byte)
                    got = got << 8 | output[54 + frame * bytesPerSample + byte];
                ASSERT_EQ(got, expected >> (32 - c.bits)) << "channel " << channel << " frame " << frame;
            }
        }
    }
}

TEST_F(MonofanTest, ManyChannelsRaiseTheOpenFileLimit)
{
    std::string const input = write("wide.wav", zet::test::CountingWav(40, 100));
    auto const result = run({"-i", input}, [] {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 16; // fewer than the outputs need; the hard limit allows more
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(directory / "wide_40.wav"));
}

TEST_F(MonofanTest, Mp3InputIsReadButCannotBeWritten)
{
    std::string const input =
        write("song.mp3", zet::test::ReadAllBytes(std::string(ZET_TEST_DATA_DIR) + "/mp3/stereo-128k-tagged.mp3"));
    std::string const output = directory / "song_1.mp3";
    auto const result = run({"-i", input});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, banner() + "Splitting : " + quoted(input) + " (2 channels)\n");
    EXPECT_NE(result.err.find("MP3 encoding is not supported. Cannot write file " + quoted(output) + "\n"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_FALSE(std::filesystem::exists(directory / "song_2.mp3"));
}

TEST_F(MonofanTest, ReplacedOutputsGoToTheTrash)
{
    std::string const input = write("take.wav", zet::test::CountingWav(2, 100));
    std::string const firstOutput = write("take_1.wav", {'o', 'l', 'd'});
    ASSERT_EQ(run({"-i", input}).status, 0);
    ASSERT_EQ(run({"-i", input}).status, 0);

    auto const trashFiles = directory / "data-home/Trash/files";
    std::vector<std::uintmax_t> sizes;
    for (auto const& entry : std::filesystem::directory_iterator(trashFiles))
        sizes.push_back(entry.file_size());
    std::sort(sizes.begin(), sizes.end());
    // The hand-made file and the outputs of the first run, none destroyed.
    EXPECT_EQ(sizes, (std::vector<std::uintmax_t>{3, 304, 304}));
    EXPECT_EQ(std::filesystem::file_size(firstOutput), 304u);
}

TEST_F(MonofanTest, FailedWriteStopsWithValidOutputs)
{
    std::string const input = write("take.wav", zet::test::CountingWav(2, 200000));
    auto const result = run({"-i", input}, [] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 104 + 65536 * 2 + 1000; // one block and a bit per output
        setrlimit(RLIMIT_FSIZE, &limit);
    });
    std::string const firstOutput = directory / "take_1.wav";
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error writing " + quoted(firstOutput) + " file.\n"), std::string::npos) << result.err;
    for (std::string const name : {"take_1.wav", "take_2.wav"})
    {
        WavFileReader reader(File((directory / name).c_str()));
        EXPECT_EQ(reader.GetLengthInSamples(), 65536) << name;
    }
}

TEST_F(MonofanTest, StopSignalFinishesTheOutputsWrittenSoFar)
{
    std::string const input = write("long.wav", zet::test::CountingWav(4, 8000000));
    std::string const firstOutput = directory / "long_1.wav";
    bool signalled = false;
    // The outputs exist once the stop signals are caught and before any block is read.
    auto const result = run({"-i", input}, {}, [&](pid_t child) {
        if (!signalled && std::filesystem::exists(firstOutput))
        {
            kill(child, SIGINT);
            signalled = true;
        }
    });
    EXPECT_EQ(result.status, 130);
    EXPECT_NE(result.err.find("Split interrupted"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("File written"), std::string::npos);
    for (unsigned int channel = 1; channel <= 4; ++channel)
    {
        std::string const path = directory / ("long_" + std::to_string(channel) + ".wav");
        WavFileReader reader(File(path.c_str()));
        auto const frames = reader.GetLengthInSamples();
        EXPECT_GT(frames, 0);
        EXPECT_LT(frames, 8000000);
        EXPECT_EQ(frames % 65536, 0) << path;
        EXPECT_EQ(std::filesystem::file_size(path), 104u + static_cast<std::uintmax_t>(frames) * 2) << path;
    }
}
} // namespace
