/*
 * Checks FlacFrameScanner::CountFrames, which walks a FLAC stream's frames to count its samples,
 * against what libsndfile's decoder actually decodes. Streams come from the flac command-line tool
 * encoding generated samples with various block sizes, rates and channel counts, from the shipped
 * test files, and from VerbatimFlac, which writes the stream information and verbatim frames field
 * by field with valid CRCs so that frame numbers and block sizes can be anything. The scanner must
 * give the decoded count whatever the header's total says or an ID3 tag in front, and std::nullopt
 * for broken checksums, trailing bytes, cuts, odd metadata or numbering that does not follow.
 */
#include "zet/audiofiles/formats/FlacFrameScanner.h"
#include "zet/audiofiles/formats/SoundFileDecoder.h"
#include "support/ByteBuilder.h"
#include "support/FileContents.h"
#include "support/MemoryInputStream.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace zet;

namespace
{
std::string const dataDir = std::string(ZET_TEST_DATA_DIR) + "/sndfile/";

// The scanner's count for bytes, or std::nullopt where it does not vouch for them.
std::optional<long long> scan(std::vector<unsigned char> const& bytes)
{
    test::MemoryInputStream stream(bytes);
    return FlacFrameScanner::CountFrames(stream);
}

/** The frames libsndfile decodes from bytes, read to the stream's end whatever the
    length the decoder announces; nothing when it refuses them or fails on the way. */
std::optional<long long> decode(std::vector<unsigned char> const& bytes)
{
    test::MemoryInputStream stream(bytes);
    SoundFileDecoder decoder(stream);
    // A decoder that finds no channels has refused the bytes.
    if (decoder.GetNumChannels() == 0)
        return std::nullopt;
    constexpr long long blockFrames = 4096;
    std::vector<int> block(static_cast<std::size_t>(blockFrames * decoder.GetNumChannels()));
    long long frames = 0;
    long long got = 0;
    // Read's result 0 ends the loop as the end of the stream, a negative one as a failure; only
    // the failure throws away the count.
    while ((got = decoder.Read(block.data(), blockFrames)) > 0)
        frames += got;
    if (got < 0)
        return std::nullopt;
    return frames;
}

/** The 36-bit total of a FLAC stream that starts at 0 (from the low half of byte 21) set to total. */
std::vector<unsigned char> withTotal(std::vector<unsigned char> bytes, long long total)
{
    // Byte 21 lies 13 bytes into the stream information, which starts at byte 8 after the marker
    // and its block header. Total 50001 = 0xC351 leaves that low half 0 and gives 00 00 C3 51 in
    // bytes 22 to 25.
    bytes[21] = static_cast<unsigned char>((bytes[21] & 0xF0) | (total >> 32));
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = static_cast<unsigned char>(total >> (24 - 8 * i));
    return bytes;
}

class FlacFrameScannerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!SoundFileDecoder::IsAvailable())
            GTEST_SKIP() << "the counts are judged against libsndfile's decoding";
    }

    /** Bytes the flac tool encodes from raw samples: a tone on even channels, white noise
        (which the encoder stores verbatim, bytes of any value) on odd ones. */
    std::vector<unsigned char> encode(int channels, int bits, int rate, long long frames,
                                      std::vector<std::string> const& options)
    {
        // Without the tool, or after a failed run, no bytes come back, which the callers take as a
        // reason to skip.
        if (!std::filesystem::exists(flacTool))
            return {};
        // Bytes per sample round up: 24 bits take 3, 8 take 1.
        int const bytesPerSample = (bits + 7) / 8;
        std::vector<unsigned char> raw;
        raw.reserve(static_cast<std::size_t>(frames * channels * bytesPerSample));
        std::uint32_t noise = 12345;
        for (long long f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
            {
                noise = noise * 1664525u + 1013904223u;
                // range is half the full scale: 2^15 for 16 bits.
                long long const range = 1LL << (bits - 1);
                // The tone swings over half the range, faster on higher channels.
                double const tone = range / 2 * std::sin(0.01 * (c + 1) * static_cast<double>(f));
                long long const value = c % 2 == 0 ? static_cast<long long>(tone)
                                                   : static_cast<long long>(noise >> (32 - bits)) - range;
                for (int b = 0; b < bytesPerSample; ++b)
                    raw.push_back(static_cast<unsigned char>(value >> (8 * b)));
            }
        test::WriteAllBytes(directory / "raw", raw);
        // Raw input has no header, so its layout is given to the tool: little-endian signed
        // samples with the case's channels, bits and rate; -s keeps the tool quiet and -f lets it
        // overwrite encoded.flac.
        std::vector<std::string> arguments{"-s", "-f", "--force-raw-format", "--endian=little", "--sign=signed",
                                           "--channels=" + std::to_string(channels), "--bps=" + std::to_string(bits),
                                           "--sample-rate=" + std::to_string(rate), "-o", directory / "encoded.flac"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // The input file goes last, after the case's own options.
        arguments.push_back(directory / "raw");
        if (test::RunProgram(flacTool, arguments).status != 0)
            return {};
        return test::ReadAllBytes(directory / "encoded.flac");
    }

    std::string const flacTool = "/usr/bin/flac";
    test::TemporaryDirectory directory;
};

TEST_F(FlacFrameScannerTest, CountsWhatTheDecoderDecodes)
{
    struct Case
    {
        char const* name;
        int channels;
        int bits;
        int rate;
        long long frames;
        std::vector<std::string> options;
    };
    // Every block size and rate coding of the frame headers, numbers of 1 to 3 bytes, a
    // last frame shorter than the others or the only one.
    for (auto const& c : std::vector<Case>{
             {"stereo, as flac writes it by default", 2, 16, 44100, 100000, {}},
             {"192-sample blocks, 3-byte frame numbers", 1, 8, 8000, 500000, {"-b", "192"}},
             {"576-sample blocks", 2, 24, 48000, 30000, {"-b", "576"}},
             {"4608-sample blocks, eight channels", 8, 24, 48000, 50000, {"-b", "4608"}},
             {"a block size of one byte", 2, 16, 11025, 20000, {"-b", "200"}},
             {"a block size of two bytes", 2, 16, 12000, 20000, {"-b", "1000"}},
             {"a rate in tens of Hz", 3, 16, 44010, 20000, {}},
             {"16384-sample blocks", 2, 16, 96000, 70000, {"--lax", "-b", "16384"}},
             {"no compression", 6, 24, 96000, 20000, {"-0"}},
             {"one short frame", 1, 16, 44100, 100, {}},
         })
    {
        SCOPED_TRACE(c.name);
        auto const bytes = encode(c.channels, c.bits, c.rate, c.frames, c.options);
        // GTEST_SKIP returns from the test body, so without the tool none of the later cases run.
        if (bytes.empty())
            GTEST_SKIP() << "the flac tool is needed";
        // Decoder and scanner must both arrive at the number of frames encoded.
        EXPECT_EQ(decode(bytes), c.frames);
        EXPECT_EQ(scan(bytes), c.frames);
    }
    auto const shipped = test::ReadAllBytes(dataDir + "triangles.flac");
    // The shipped file has no known frame count here, so it is judged only against the decoder.
    EXPECT_EQ(scan(shipped), decode(shipped));
}

TEST_F(FlacFrameScannerTest, IgnoresTheHeadersTotalAndAnId3Tag)
{
    auto const bytes = encode(2, 16, 44100, 50000, {});
    if (bytes.empty())
        GTEST_SKIP() << "the flac tool is needed";
    // The count stays 50000 whether the header's total is unknown, too low, too high or the
    // largest 36-bit value.
    for (long long const total : {0LL, 10000LL, 50001LL, (1LL << 36) - 1})
        EXPECT_EQ(scan(withTotal(bytes, total)), 50000) << total;
    // Flags 0x10 announce a 10-byte footer after the 5-byte tag body, so the stream starts 25
    // bytes in.
    std::vector<unsigned char> tagged{'I', 'D', '3', 4, 0, 0x10, 0, 0, 0, 5, 'a', 'b', 'c', 'd', 'e'};
    tagged.insert(tagged.end(), 10, 0); // the footer the flags announce
    tagged.insert(tagged.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(scan(tagged), 50000);
}

TEST_F(FlacFrameScannerTest, VouchesForNothingOdd)
{
    auto const bytes = encode(2, 16, 44100, 50000, {});
    if (bytes.empty())
        GTEST_SKIP() << "the flac tool is needed";
    auto lastCrcBroken = bytes;
    // The stream ends with the last frame's CRC-16, so flipping a bit of the final byte breaks
    // that checksum.
    lastCrcBroken.back() ^= 1;
    auto middleFlipped = bytes;
    middleFlipped[middleFlipped.size() / 2] ^= 0x10;
    auto withTrailer = bytes;
    withTrailer.insert(withTrailer.end(), {'T', 'A', 'G', 0, 0, 0});
    auto cut = bytes;
    cut.erase(cut.end() - 100, cut.end());
    auto metadataBeyondTheFile = bytes;
    // Byte 42 begins the second metadata block's header, after the marker, the stream
    // information's header and its 34 bytes; byte 43 is the high byte of its 24-bit length, so
    // 0x7F makes the block far longer than the file.
    metadataBeyondTheFile[4 + 4 + 34 + 1] = 0x7F; // the second block's length
    auto undefinedMetadata = bytes;
    // Keeps the last-block flag in the top bit and sets the 7-bit block type to 100.
    undefinedMetadata[4 + 4 + 34] = (undefinedMetadata[4 + 4 + 34] & 0x80) | 100;
    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
    };
    for (auto const& c : std::vector<Case>{
             {"checksum broken in the last frame", lastCrcBroken},
             {"a bit flipped inside a frame", middleFlipped},
             {"bytes after the last frame", withTrailer},
             {"cut inside the last frame", cut},
             {"a metadata block longer than the file", metadataBeyondTheFile},
             {"a metadata block of an undefined type", undefinedMetadata},
             {"marker alone", {'f', 'L', 'a', 'C'}},
             {"no FLAC stream", {'R', 'I', 'F', 'F', 0, 0, 0, 0}},
             {"the shipped file that claims 4 billion frames",
              test::ReadAllBytes(dataDir + "claims-4-billion-frames.flac")},
         })
        EXPECT_EQ(scan(c.bytes), std::nullopt) << c.name;
}

/** A FLAC stream of 16-bit frames stored verbatim, built field by field, so that its frame
    headers can be anything. */
class VerbatimFlac
{
public:
    VerbatimFlac(int channels, bool variableBlockSize) : channels(channels), variableBlockSize(variableBlockSize) {}

    /** Appends a frame of blockSize samples; number is its frame or first sample's number,
        by default the one that follows. */
    VerbatimFlac& Frame(int blockSize, std::optional<long long> number = std::nullopt)
    {
        return frame(blockSize, number, verbatimSubframe);
    }

    /** Appends a frame whose checksums hold but whose subframes are of a reserved type. */
    VerbatimFlac& UndecodableFrame(int blockSize) { return frame(blockSize, std::nullopt, reservedSubframe); }

    // Writes the marker, one stream information block and the frames; the minimum block size is
    // the smallest frame's but never under 16, the maximum the largest frame's.
    std::vector<unsigned char> Bytes() const
    {
        int const smallest = *std::min_element(blockSizes.begin(), blockSizes.end());
        int const largest = *std::max_element(blockSizes.begin(), blockSizes.end());
        constexpr std::uint64_t rate = 44100;
        // The packed 64 bits hold the rate in the top 20, then channels - 1 in 3, bits per sample
        // - 1 in 5, and the sample total in the low 36.
        std::uint64_t const fields = rate << 44 | std::uint64_t(channels - 1) << 41 | std::uint64_t(16 - 1) << 36 |
                                     static_cast<std::uint64_t>(samples);
        test::ByteBuilder stream;
        stream.Text("fLaC").Raw({0x80, 0, 0, 34}); // the stream information, the only block
        stream.Be16(static_cast<std::uint16_t>(std::max(smallest, 16)));
        stream.Be16(static_cast<std::uint16_t>(largest)).Zeros(6);
        // Zeros(6) leave both 24-bit frame sizes at 0, and Zeros(16) the 16-byte MD5 signature.
        stream.Be32(static_cast<std::uint32_t>(fields >> 32)).Be32(static_cast<std::uint32_t>(fields)).Zeros(16);
        stream.Raw(body);
        return stream.Bytes();
    }

    long long Samples() const { return samples; }

private:
    /** Subframe headers: a 0 bit, the type, no wasted bits. */
    static constexpr unsigned char verbatimSubframe = 0x02;
    static constexpr unsigned char reservedSubframe = 0x08;

    VerbatimFlac& frame(int blockSize, std::optional<long long> number, unsigned char subframeType)
    {
        // With fixed block sizes a header numbers its frame, with variable ones its first sample;
        // the default continues from what was already added.
        long long const next = variableBlockSize ? samples : frames;
        // 0xFF then 0xF8 or 0xF9 form the sync code, whose last bit marks variable block sizes.
        std::vector<unsigned char> encoded{0xFF, static_cast<unsigned char>(variableBlockSize ? 0xF9 : 0xF8),
                                         0x70, // block size in 16 bits, rate of the stream information
                                         static_cast<unsigned char>((channels - 1) << 4)};
        appendCodedNumber(encoded, number.value_or(next));
        encoded.push_back(static_cast<unsigned char>((blockSize - 1) >> 8));
        encoded.push_back(static_cast<unsigned char>(blockSize - 1));
        // The CRC-8 over every header byte so far closes the header.
        encoded.push_back(crc8(encoded));
        for (int c = 0; c < channels; ++c)
        {
            encoded.push_back(subframeType);
            for (int i = 0; i < blockSize; ++i)
            {
                // 16-bit samples, high byte first, from a ramp offset per channel.
                auto const sample = static_cast<std::uint16_t>((samples + i) * 37 + c * 1000);
                encoded.push_back(static_cast<unsigned char>(sample >> 8));
                encoded.push_back(static_cast<unsigned char>(sample));
            }
        }
        // The CRC-16 covers the whole frame, header and its CRC-8 included.
        std::uint16_t const crc = crc16(encoded);
        encoded.push_back(static_cast<unsigned char>(crc >> 8));
        encoded.push_back(static_cast<unsigned char>(crc));
        body.insert(body.end(), encoded.begin(), encoded.end());
        blockSizes.push_back(blockSize);
        // samples and frames advance only after the frame is written, so next, read at the start,
        // is this frame's number.
        samples += blockSize;
        ++frames;
        return *this;
    }

    // FLAC's UTF-8-like coding: one byte below 0x80; otherwise length bytes, the first led by
    // length one bits, the rest 10-prefixed with 6 bits each. 200 takes two bytes: 0xC3 carries
    // 200 >> 6 = 3, and 0x88 carries 200 & 0x3F = 8.
    static void appendCodedNumber(std::vector<unsigned char>& bytes, long long number)
    {
        if (number < 0x80)
        {
            bytes.push_back(static_cast<unsigned char>(number));
            return;
        }
        int length = 2;
        // length bytes hold 5 * length + 1 bits: 11 in two bytes, 16 in three.
        while (number >= 1LL << (5 * length + 1))
            ++length;
        bytes.push_back(static_cast<unsigned char>((0xFF << (8 - length)) | (number >> (6 * (length - 1)))));
        // i counts down from length - 2 to 0, writing the 6-bit groups most significant first.
        for (int i = length - 1; i-- > 0;)
            bytes.push_back(static_cast<unsigned char>(0x80 | ((number >> (6 * i)) & 0x3F)));
    }

    static unsigned char crc8(std::vector<unsigned char> const& bytes)
    {
        unsigned int crc = 0;
        for (unsigned char const byte : bytes)
            for (int bit = 7; bit >= 0; --bit)
            {
                bool const top = ((crc >> 7) ^ (byte >> bit)) & 1;
                // Bit by bit, most significant first, from 0, with polynomial 0x07 as FLAC's
                // header check uses.
                crc = ((crc << 1) ^ (top ? 0x07 : 0)) & 0xFF;
            }
        return static_cast<unsigned char>(crc);
    }

    static std::uint16_t crc16(std::vector<unsigned char> const& bytes)
    {
        unsigned int crc = 0;
        for (unsigned char const byte : bytes)
            for (int bit = 7; bit >= 0; --bit)
            {
                bool const top = ((crc >> 15) ^ (byte >> bit)) & 1;
                // Same shape on 16 bits with polynomial 0x8005, for the frame footer.
                crc = ((crc << 1) ^ (top ? 0x8005 : 0)) & 0xFFFF;
            }
        return static_cast<std::uint16_t>(crc);
    }

    int channels;
    bool variableBlockSize;
    std::vector<unsigned char> body;
    // Feeds the stream information's minimum and maximum block sizes.
    std::vector<int> blockSizes;
    // Sum of the block sizes so far, written as the stream's total.
    long long samples = 0;
    long long frames = 0;
};

TEST_F(FlacFrameScannerTest, FollowsFixedAndVariableBlockSizes)
{
    struct Case
    {
        char const* name;
        VerbatimFlac stream;
        bool vouched;
    };
    // With fixed sizes only the last frame may be shorter; a longer last frame, a shorter middle
    // one, a gap in the numbering or a first frame not numbered 0 must each leave the scanner
    // refusing.
    for (auto const& c : std::vector<Case>{
             {"fixed sizes, a shorter last frame", VerbatimFlac(2, false).Frame(1024).Frame(1024).Frame(100), true},
             {"variable sizes", VerbatimFlac(1, true).Frame(4096).Frame(17).Frame(3000).Frame(4000).Frame(5), true},
             {"a frame number skipped", VerbatimFlac(2, false).Frame(1024).Frame(1024, 2).Frame(1024), false},
             {"a sample number that does not follow", VerbatimFlac(1, true).Frame(1000).Frame(1000, 999), false},
             {"first frame not numbered 0", VerbatimFlac(1, false).Frame(1024, 1).Frame(1024), false},
             {"fixed sizes, a longer last frame", VerbatimFlac(2, false).Frame(1024).Frame(1024).Frame(2000), false},
             {"fixed sizes, a shorter middle frame", VerbatimFlac(2, false).Frame(1024).Frame(512).Frame(1024), false},
         })
    {
        auto const bytes = c.stream.Bytes();
        // Only vouched streams are decoded; for the others the scanner alone must refuse.
        if (c.vouched)
        {
            EXPECT_EQ(decode(bytes), c.stream.Samples()) << c.name;
            EXPECT_EQ(scan(bytes), c.stream.Samples()) << c.name;
        }
        else
            EXPECT_EQ(scan(bytes), std::nullopt) << c.name;
    }
}

TEST_F(FlacFrameScannerTest, FramesThatCheckOutButDoNotDecodeFailTheirRead)
{
    VerbatimFlac stream(2, false);
    // The middle frame has valid checksums but a reserved subframe type.
    stream.Frame(1024).UndecodableFrame(1024).Frame(1024);
    auto const bytes = stream.Bytes();
    // Headers, numbering and checksums all hold, so the scanner counts all three frames.
    ASSERT_EQ(scan(bytes), 3072);
    test::MemoryInputStream input(bytes);
    SoundFileDecoder decoder(input);
    ASSERT_EQ(decoder.GetLengthInFrames(), 3072);
    std::vector<int> frames(3072 * 2);
    // The decoder accepts the length, yet reading every frame returns -1.
    EXPECT_EQ(decoder.Read(frames.data(), 3072), -1);
}
} // namespace
