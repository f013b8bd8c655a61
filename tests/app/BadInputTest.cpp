/*
 * Runs the monofan program on damaged, truncated, empty and refused audio files built in memory.
 * Each run must end with status 0 or 1, report at most one exception, stay under a peak-memory
 * limit and leave its input unchanged. Any file it writes must have a size that matches its own
 * header. The inputs come from a good WAV file, its big-endian RIFX twin, a good AIFF file,
 * hand-built CAF, W64, Ogg and FLAC headers, a real MP3 file and empty files of many extensions.
 * check drives one run per input in a fresh temporary directory.
 */
#include "zet/audiofiles/AudioFileReader.h"
#include "support/AiffBuilder.h"
#include "support/FileContents.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"
#include "zet/utils/ScopedConsoleSilence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace zet;
using zet::test::ByteBuilder;

namespace
{
#if defined(__SANITIZE_ADDRESS__)
constexpr long peakMemoryLimitKiB = 512 * 1024; // the sanitizer's own bookkeeping
#else
// 32 * 1024 KiB is 32 MiB per run of the program.
constexpr long peakMemoryLimitKiB = 32 * 1024;
#endif

// name becomes the file's name, extension included, and labels the trace of a failure; bytes are
// the file's whole content.
struct BadInput
{
    std::string name;
    std::vector<unsigned char> bytes;
};

// Returns a copy with value written little-endian over the four bytes from offset. For example,
// 0x80000000 at 40 puts 0 in bytes 40 to 42 and 0x80 in byte 43. offset + 4 must not pass the end.
std::vector<unsigned char> patched(std::vector<unsigned char> bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    return bytes;
}

// The same for a 16-bit field: 0x8002 gives byte 0x02 and then 0x80.
std::vector<unsigned char> patched16(std::vector<unsigned char> bytes, std::size_t offset, std::uint16_t value)
{
    bytes[offset] = static_cast<unsigned char>(value);
    bytes[offset + 1] = static_cast<unsigned char>(value >> 8);
    return bytes;
}

// Cases made from one good file, either cut at the boundaries of header fields or patched one
// field at a time with zero, all-ones, top-bit and other out-of-range values.
std::vector<BadInput> wavInputs()
{
    // 44-byte header: RIFF size at 4, fmt size at 16, channels at 22, rate at 24, data size at 40.
    auto const good = zet::test::CountingWav(2, 1000);
    std::vector<BadInput> inputs;
    // Each cut keeps the first end bytes: 0 is empty, 3 and 11 stop inside the RIFF and WAVE tags,
    // and 45 keeps one byte of the samples. end must not exceed the good file's size.
    for (std::size_t end : {0, 3, 4, 8, 11, 12, 16, 20, 24, 36, 40, 44, 45, 2001})
        inputs.push_back({"cut at " + std::to_string(end) + ".wav", {good.begin(), good.begin() + end}});
    // 0 claims nothing, 0xFFFFFFFF is the largest 32-bit size and 0x80000000 turns negative when
    // read as signed.
    for (std::uint32_t size : {0u, 0xFFFFFFFFu, 0x80000000u})
    {
        std::string const suffix = std::to_string(size) + ".wav";
        inputs.push_back({"riff size " + suffix, patched(good, 4, size)});
        inputs.push_back({"fmt size " + suffix, patched(good, 16, size)});
        inputs.push_back({"data size " + suffix, patched(good, 40, size)});
    }
    inputs.push_back({"rate 0.wav", patched(good, 24, 0)});
    // 0x8002 sets the top bit of the channel count, which is negative when read as a signed 16-bit
    // number.
    inputs.push_back({"negative channels.wav", patched16(good, 22, 0x8002)});
    inputs.push_back({"no channels.wav", patched16(good, 22, 0)});
    // A RIFF size of 36 is the 44-byte header less the 8 bytes of the RIFF tag and size, so with a
    // data size of 0 the file claims no sample data although the samples are still there.
    inputs.push_back({"huge channel count.wav",
                      patched16(patched(patched(good, 40, 0), 4, 36), 22, 4000)}); // 4000 channels, no frames
    inputs.push_back({"bits 0.wav", patched16(good, 34, 0)});
    for (std::uint16_t align : {0, 3, 6, 8, 0xFFFF}) // the block align at 32
        inputs.push_back({"block align " + std::to_string(align) + ".wav", patched16(good, 32, align)});
    for (std::uint16_t bits : {1, 5, 12, 20, 33, 63}) // valid bits in whole bytes, or not
        inputs.push_back({"bits " + std::to_string(bits) + ".wav", patched16(good, 34, bits)});

    // In an RF64 file the RIFF size 0xFFFFFFFF defers to the ds64 chunk. Its 28 bytes hold a
    // 64-bit RIFF size, data size and sample count and a 32-bit table length. The two sizes here
    // are 2^63 and just below 2^64, both negative when read as signed.
    ByteBuilder rf64;
    rf64.Text("RF64").Le32(0xFFFFFFFF).Text("WAVE").Text("ds64").Le32(28);
    rf64.Le64(0x8000000000000000ULL).Le64(0xFFFFFFFFFFFFFFF0ULL).Le64(0).Le32(0);
    // Appends the good file from byte 12, its fmt and data chunks, after the ds64 chunk.
    rf64.Raw({good.begin() + 12, good.end()});
    inputs.push_back({"rf64 negative sizes.wav", rf64.Bytes()});

    // Inserts at byte 36, after the fmt chunk, a LIST chunk of size 0xFFFFFFF8. 36 + 8 +
    // 0xFFFFFFF8 modulo 2^32 is 36, so the next chunk would be the LIST chunk itself.
    ByteBuilder backwards;
    backwards.Raw({good.begin(), good.begin() + 36}).Text("LIST").Le32(0xFFFFFFF8).Raw({good.begin() + 36, good.end()});
    inputs.push_back({"chunk size wrapping.wav", patched(backwards.Bytes(), 4, 0xFFFFFFFF)});
    return inputs;
}

// Writes the low width bytes of value most significant first: 0x8002 with width 2 gives 0x80 and
// then 0x02.
std::vector<unsigned char> patchedBigEndian(std::vector<unsigned char> bytes, std::size_t offset, std::uint32_t value,
                                            int width = 4)
{
    for (int i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<unsigned char>(value >> (8 * (width - 1 - i)));
    return bytes;
}

// Turns the good WAV file into RIFX by changing its tag and byte-swapping every multi-byte field
// and sample. It then damages the result as the WAV cases do, with big-endian values.
std::vector<BadInput> rifxInputs()
{
    // The 44-byte header of a 16-bit WAV file, every field and sample big-endian.
    auto good = zet::test::CountingWav(2, 1000);
    // RIFF becomes RIFX, the tag of a big-endian WAV file.
    good[3] = 'X';
    // Reverses the 32-bit fields: the RIFF size, fmt size, rate, byte rate and data size.
    for (std::size_t at : {4, 16, 24, 28, 40})
        std::reverse(good.begin() + static_cast<long>(at), good.begin() + static_cast<long>(at) + 4);
    // Swaps the 16-bit fields at 20, 22, 32 and 34. After 22 the step is 10, which skips the
    // 32-bit rate and byte rate at 24 and 28; the loop stops at 36.
    for (std::size_t at = 20; at < 36; at += at == 22 ? 10 : 2)
        std::swap(good[at], good[at + 1]);
    // Swaps each 16-bit sample; at + 1 < size leaves an odd last byte as it is.
    for (std::size_t at = 44; at + 1 < good.size(); at += 2)
        std::swap(good[at], good[at + 1]);
    std::vector<BadInput> inputs{{"rifx.wav", good}};
    for (std::size_t end : {8, 12, 24, 40, 44, 45, 2001})
        inputs.push_back({"rifx cut at " + std::to_string(end) + ".wav", {good.begin(), good.begin() + end}});
    for (std::uint32_t size : {0u, 0xFFFFFFFFu, 0x80000000u})
    {
        std::string const suffix = std::to_string(size) + ".wav";
        inputs.push_back({"rifx riff size " + suffix, patchedBigEndian(good, 4, size)});
        inputs.push_back({"rifx fmt size " + suffix, patchedBigEndian(good, 16, size)});
        inputs.push_back({"rifx data size " + suffix, patchedBigEndian(good, 40, size)});
    }
    // Width 2 writes the 16-bit channel count, here with its top bit set.
    inputs.push_back({"rifx negative channels.wav", patchedBigEndian(good, 22, 0x8002, 2)});
    inputs.push_back({"rifx bits 12.wav", patchedBigEndian(good, 34, 12, 2)});
    inputs.push_back({"rifx bits 64.wav", patchedBigEndian(good, 34, 64, 2)});
    return inputs;
}

std::vector<BadInput> aiffInputs()
{
    // 54-byte header: FORM size at 4, COMM size at 16, channels at 20, frames at 22, bits at 26,
    // rate at 28, SSND size at 42, offset at 46.
    auto const good = zet::test::PcmAiff(2, 16, 1000, [](unsigned int frame, unsigned int channel) {
        return static_cast<std::int64_t>(frame + 100 * channel);
    });
    std::vector<BadInput> inputs;
    // The cuts fall at each field's start, at 54 where the samples begin and at 55, one byte into
    // them.
    for (std::size_t end : {0, 3, 4, 8, 11, 12, 16, 20, 22, 26, 28, 38, 42, 46, 50, 54, 55, 2001})
        inputs.push_back({"cut at " + std::to_string(end) + ".aiff", {good.begin(), good.begin() + end}});
    for (std::uint32_t size : {0u, 0xFFFFFFFFu, 0x80000000u})
    {
        std::string const suffix = std::to_string(size) + ".aiff";
        inputs.push_back({"form size " + suffix, patchedBigEndian(good, 4, size)});
        inputs.push_back({"comm size " + suffix, patchedBigEndian(good, 16, size)});
        inputs.push_back({"ssnd size " + suffix, patchedBigEndian(good, 42, size)});
        inputs.push_back({"ssnd offset " + suffix, patchedBigEndian(good, 46, size)});
        inputs.push_back({"frames " + suffix, patchedBigEndian(good, 22, size)});
    }
    inputs.push_back({"negative channels.aiff", patchedBigEndian(good, 20, 0x8002, 2)});
    inputs.push_back({"no channels.aiff", patchedBigEndian(good, 20, 0, 2)});
    // Zero frames again keep 4000 channels from claiming any sample data.
    inputs.push_back({"huge channel count.aiff", patchedBigEndian(patchedBigEndian(good, 22, 0), 20, 4000, 2)});
    inputs.push_back({"bits 0.aiff", patchedBigEndian(good, 26, 0, 2)});
    inputs.push_back({"bits 12.aiff", patchedBigEndian(good, 26, 12, 2)});
    // 0x7FFF is the largest 15-bit exponent of the 80-bit extended rate, with the sign bit clear.
    inputs.push_back({"rate exponent.aiff", patchedBigEndian(good, 28, 0x7FFF, 2)});
    // Writes zero over bytes 30 to 33, the upper half of the 64-bit mantissa that follows the
    // exponent.
    inputs.push_back({"rate mantissa 0.aiff", patchedBigEndian(good, 30, 0)});

    // A MARK chunk whose size 0xFFFFFFF0 runs far past the end of the file. It claims 0xFFFF
    // markers but holds one: id 1, position 0 and a name whose length byte says 255 while only
    // four letters follow.
    ByteBuilder markers;
    markers.Text("MARK").Be32(0xFFFFFFF0).Be16(0xFFFF).Be16(1).Be32(0).Raw({255}).Text("name");
    // Inserted at byte 38, where the SSND chunk starts, so it sits between COMM and SSND.
    auto withMarkers = std::vector<unsigned char>(good.begin(), good.begin() + 38);
    withMarkers.insert(withMarkers.end(), markers.Bytes().begin(), markers.Bytes().end());
    withMarkers.insert(withMarkers.end(), good.begin() + 38, good.end());
    inputs.push_back({"markers beyond the file.aiff", withMarkers});
    auto const uLaw = zet::test::CommonChunk(1, 4, 16, zet::test::Rate44100, "ulaw");
    inputs.push_back({"compressed.aiff", zet::test::Aiff("AIFC", {uLaw, zet::test::SoundChunk({1, 2, 3, 4})})});
    return inputs;
}

/** Headers that name content refused by name (lossy, or FLAC nothing here decodes), damaged. */
std::vector<BadInput> refusedContentInputs()
{
    std::vector<BadInput> inputs;
    // Adds the good header, each truncation of it, and one copy per field with a 32-bit value
    // written in the file's byte order. inputs is captured by reference, so every case goes into
    // the returned list.
    auto const withDamage = [&](std::string const& name, std::vector<unsigned char> const& good,
                                std::vector<std::size_t> const& cuts,
                                std::vector<std::pair<std::size_t, std::uint32_t>> const& fields, bool bigEndian) {
        inputs.push_back({name, good});
        for (std::size_t end : cuts)
            inputs.push_back({"cut at " + std::to_string(end) + " " + name, {good.begin(), good.begin() + static_cast<long>(end)}});
        for (auto const& [at, value] : fields)
            inputs.push_back({std::to_string(value) + " at " + std::to_string(at) + " " + name,
                              bigEndian ? patchedBigEndian(good, at, value) : patched(good, at, value)});
    };

    ByteBuilder caf; // IMA ADPCM: the description's size at 12, rate at 20, format id at 28, channels at 44
    // The desc chunk's 64-bit size is written as two 32-bit halves, 0 and 32, so the patch at 16
    // replaces its low half and gives a size of 0xFFFFFFFF.
    caf.Text("caff").Be16(1).Be16(0).Text("desc").Be32(0).Be32(32).Be32(0x40E58880).Be32(0).Text("ima4");
    // The data chunk's size of 1004 covers a 4-byte edit count and 1000 zero bytes.
    caf.Be32(0).Be32(34).Be32(64).Be32(2).Be32(0).Text("data").Be32(0).Be32(1004).Be32(0).Zeros(1000);
    withDamage("ima4.caf", caf.Bytes(), {4, 12, 27, 31, 44, 47},
               {{20, 0}, {20, 0xFFFFFFFF}, {20, 0x7FF80000}, {20, 0xFFF00000}, {28, 0}, {44, 0}, {44, 0xFFFFFFFF},
                {16, 0xFFFFFFFF}},
               true);

    // Builds a 16-byte Wave64 GUID from a four-letter tag and twelve more bytes.
    auto const guid = [](char const (&id)[5], std::vector<unsigned char> const& rest) {
        ByteBuilder bytes;
        bytes.Text(id).Raw(rest);
        return bytes;
    };
    std::vector<unsigned char> const riffGuid{0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    std::vector<unsigned char> const waveGuid{0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    ByteBuilder w64; // MP3: the format chunk's size at 56, its tag at 64, channels at 66
    // Wave64 sizes are 64-bit and include the 24-byte chunk header, a 16-byte GUID plus an 8-byte
    // size. The riff size is 24 + 16 + 40 + 1024 = 1104: its own header, the wave GUID, the fmt
    // chunk and the data chunk.
    w64.Raw(guid("riff", riffGuid).Bytes()).Le64(1104).Raw(guid("wave", waveGuid).Bytes());
    w64.Raw(guid("fmt ", waveGuid).Bytes()).Le64(24 + 16).Le16(0x55).Le16(2).Le32(44100).Le32(16000).Le16(1).Le16(0);
    w64.Raw(guid("data", waveGuid).Bytes()).Le64(24 + 1000).Zeros(1000);
    // {56, 23} makes the format chunk one byte smaller than its own 24-byte header.
    withDamage("mp3.w64", w64.Bytes(), {16, 40, 56, 64, 66, 72},
               {{56, 0}, {56, 23}, {56, 0xFFFFFFFF}, {60, 0xFFFFFFFF}, {64, 0xFFFE}, {66, 0}, {68, 0}}, false);

    ByteBuilder ogg; // Speex: the segment count at 26, its first size at 27, channels at 28 + 48
    ogg.Text("OggS").Zeros(22).Raw({1, 80}).Text("Speex   ").Zeros(28).Le32(16000).Zeros(8).Le32(1).Zeros(24);
    // {26, 0xFF} writes 0xFF, 0, 0 and 0 from byte 26. That gives 255 segments, a first segment
    // size of 0, and zeros over the first two letters of the Speex tag.
    withDamage("speex.ogg", ogg.Bytes(), {4, 27, 28, 36, 64, 75}, {{26, 0xFF}, {76, 0}, {76, 0xFFFFFFFF}, {64, 0}}, false);

    ByteBuilder flac; // 12 bits: stream information from 8, rate, channels and depth in its bytes 10 to 13
    // The metadata block header is 0x80 for the last block of type 0, followed by the length 34.
    // After it come the 16-bit minimum and maximum block sizes, six zero bytes of frame sizes, and
    // then the four packed bytes followed by 20 more bytes, which makes 34.
    flac.Text("fLaC").Raw({0x80, 0, 0, 34}).Be16(4096).Be16(4096).Zeros(6).Raw({0x0A, 0xC4, 0x42, 0xB0}).Zeros(20).Zeros(64);
    // Byte 18 is 8 + 2 + 2 + 6, so the patches overwrite the four packed bytes, and the cuts at 20
    // and 21 end inside them.
    withDamage("twelve.flac", flac.Bytes(), {4, 8, 20, 21}, {{18, 0}, {18, 0xFFFFFFFF}}, true);
    return inputs;
}

std::vector<BadInput> mp3Inputs()
{
    auto const good = zet::test::ReadAllBytes(std::string(ZET_TEST_DATA_DIR) + "/mp3/stereo-128k-tagged.mp3");
    std::vector<BadInput> inputs;
    // 3 keeps only "ID3" and 10 the whole 10-byte ID3v2 header, without the tag's content.
    for (std::size_t end : {std::size_t{3}, std::size_t{10}, std::size_t{700}, good.size() / 2})
        inputs.push_back({"cut at " + std::to_string(end) + ".mp3", {good.begin(), good.begin() + end}});

    // Draws 8192 bytes from a linear congruential generator with the fixed seed 12345, so every
    // run gets the same junk. Each byte is bits 16 to 23 of the new state.
    std::vector<unsigned char> junk(8192);
    unsigned int state = 12345;
    for (auto& byte : junk)
        byte = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 16);
    inputs.push_back({"junk.mp3", junk});
    // All ones reads as an endless run of MPEG frame-sync bits.
    inputs.push_back({"all ones.mp3", std::vector<unsigned char>(8192, 0xFF)});

    auto hugeTag = good;
    // ID3v2 sizes are four 7-bit bytes, so 0x7F in each gives the largest size, 2^28 - 1 bytes.
    hugeTag[6] = hugeTag[7] = hugeTag[8] = hugeTag[9] = 0x7F; // an ID3v2 size beyond the file
    inputs.push_back({"huge tag.mp3", hugeTag});

    auto damaged = good;
    // XORs every 97th byte from 400 onwards with 0x5A, which damages the file throughout while
    // keeping its first 400 bytes.
    for (std::size_t i = 400; i < damaged.size(); i += 97)
        damaged[i] = static_cast<unsigned char>(damaged[i] ^ 0x5A);
    inputs.push_back({"damaged.mp3", damaged});
    return inputs;
}

std::vector<BadInput> emptyFiles()
{
    std::vector<BadInput> inputs;
    // One name for each extension the program might take for audio, plus .txt and no extension at
    // all.
    for (char const* extension : {".wav", ".bwf", ".amb", ".aif", ".aiff", ".mp3", ".flac", ".ogg", ".txt", ""})
        inputs.push_back({std::string("empty") + extension, {}});
    return inputs;
}

class BadInputTest : public testing::Test
{
protected:
    // Writes the input into a fresh temporary directory, runs the program on it with XDG_DATA_HOME
    // inside that directory, and then checks the outcome and every file written beside the input.
    void check(BadInput const& input)
    {
        SCOPED_TRACE(input.name);
        zet::test::TemporaryDirectory directory;
        std::string const path = directory / input.name;
        zet::test::WriteAllBytes(path, input.bytes);
        std::string const dataHome = directory / "data-home";
        auto const result = zet::test::RunProgram(MONOFAN_EXECUTABLE, {"-i", path},
                                                  [&] { setenv("XDG_DATA_HOME", dataHome.c_str(), 1); });

        // Only 0 or 1 is accepted; a crash, a signal or any other code fails the case and shows
        // err.
        EXPECT_TRUE(result.status == 0 || result.status == 1) << result.status << "\n" << result.err;
        // "Exception occured" may appear at most once: find and rfind agree when it appears once,
        // and both give npos when it is absent.
        if (result.status == 1)
            EXPECT_EQ(result.err.find("Exception occured"), result.err.rfind("Exception occured")) << result.err;
        else
            EXPECT_EQ(result.err, "");
        // Huge size, count and channel fields must not drive allocations; peak memory stays under
        // the limit chosen above.
        EXPECT_LT(result.peakMemoryKiB, peakMemoryLimitKiB);
        EXPECT_EQ(zet::test::ReadAllBytes(path), input.bytes) << "the input changed";

        // Whatever was written describes exactly what it holds.
        ScopedConsoleSilence const quiet;
        for (auto const& entry : std::filesystem::directory_iterator(directory.Path()))
        {
            std::string const name = entry.path().filename().string();
            // The input and the data home are skipped; anything else in the directory was written
            // by the run.
            if (name == input.name || name == "data-home")
                continue;
            // A written file must open as audio and hold exactly one channel.
            auto const output = AudioFileReader::CreateReaderFor(File(entry.path().c_str()));
            EXPECT_EQ(output->GetNumChannels(), 1u) << name;
            // The division by 8 rounds down, so 24 bits give 3 bytes and any bits beyond a whole
            // byte are dropped.
            auto const bytesPerSample = static_cast<unsigned long long>(output->GetBitsPerSample() / 8);
            auto const dataBytes = static_cast<unsigned long long>(output->GetLengthInSamples()) * bytesPerSample;
            // The samples follow the header of the sound data chunk, the last of the header.
            bool const aiff = output->GetFormatName() == "AIFF File";
            auto const bytes = zet::test::ReadAllBytes(entry.path().string());
            std::string const text(bytes.begin(), bytes.end());
            // The header ends 8 bytes after "data" (tag and size) or 16 after "SSND" (tag, size,
            // offset and block size). For a 44-byte WAV header, "data" is at 36 and 36 + 8 = 44.
            // find takes the first occurrence anywhere in the file.
            unsigned long long const headerSize = text.find(aiff ? "SSND" : "data") + (aiff ? 16 : 8);
            // Chunk data of odd length is followed by one pad byte, hence dataBytes & 1.
            EXPECT_EQ(entry.file_size(), headerSize + dataBytes + (dataBytes & 1)) << name;
        }
    }
};

// Both lists name their files .wav, so the RIFX cases run here beside the WAV ones.
TEST_F(BadInputTest, DamagedWavFiles)
{
    for (auto const& input : wavInputs())
        check(input);
    for (auto const& input : rifxInputs())
        check(input);
}

TEST_F(BadInputTest, DamagedHeadersOfContentRefusedByName)
{
    for (auto const& input : refusedContentInputs())
        check(input);
}

TEST_F(BadInputTest, DamagedAiffFiles)
{
    for (auto const& input : aiffInputs())
        check(input);
}

TEST_F(BadInputTest, DamagedMP3Files)
{
    for (auto const& input : mp3Inputs())
        check(input);
}

// Every extension, including ones the program does not read, must still meet every check in check.
TEST_F(BadInputTest, EmptyFilesOfEveryExtension)
{
    for (auto const& input : emptyFiles())
        check(input);
}
} // namespace
