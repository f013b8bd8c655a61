/*
 * Exercises MP3Stream on byte streams built in memory, mostly from conformance-vector frames split
 * by mp3test::splitFrames or from frames made by mp3test::makeFrame. The tests cover how
 * scanForNextFrameHeader rejects malformed headers and bounds its search, and how decodeNextBlock
 * steps through headers and frames. They also check that it passes over junk, keeps to the first
 * layer it sees, skips CRC words and VBR tag frames, sizes free-format frames, records seek
 * positions and ends on truncated or damaged input. Most compare the output with
 * mp3test::decodeAll of the same frames without the damage, so equal output means the damage
 * changed nothing.
 */
#include "mp3/MP3TestStreams.h"

#include "support/MemoryInputStream.h"
#include "zet/mp3/MP3Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

using mp3test::Decoded;
using mp3test::Frame;
using MP3Decoder::MP3Stream;
using zet::test::MemoryInputStream;

namespace
{

// Single-channel MPEG-1 Layer II, 32 kbit/s, 32 kHz: 144-byte frames.
unsigned int constexpr MonoLayer2Header = 0xFFFD18C0;

// Splits the named vector's .bit file into frames and keeps the first count of them, or all of
// them if the file holds fewer.
std::vector<Frame> framesOf(char const* vector, std::size_t count)
{
    std::vector<Frame> frames = mp3test::splitFrames(mp3test::readFile(mp3test::dataPath(std::string(vector) + ".bit")));
    frames.resize(std::min(count, frames.size()));
    return frames;
}

// Sizes are asserted before contents, so a length mismatch stops the comparison early. Samples
// must match exactly, with no tolerance.
void expectSameOutput(Decoded const& actual, Decoded const& expected)
{
    EXPECT_TRUE(actual.ended);
    EXPECT_EQ(actual.numChannels, expected.numChannels);
    ASSERT_EQ(actual.left.size(), expected.left.size());
    ASSERT_EQ(actual.right.size(), expected.right.size());
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.right, expected.right);
}

/** Bytes that hold no sync pattern, so they can only ever be junk. */
std::vector<unsigned char> junk(std::size_t size, unsigned int seed)
{
    // Seeded, so each case gets the same bytes on every run. Values stop at 0xFE: no byte is 0xFF,
    // so no header sync can form anywhere in the result.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 0xFE);
    std::vector<unsigned char> bytes(size);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(byte(random));
    return bytes;
}

struct SearchCase
{
    char const* what;
    unsigned int rejectedHeader;
};

class RejectedHeaderTest : public testing::TestWithParam<SearchCase>
{
};

TEST_P(RejectedHeaderTest, SearchPassesOverIt)
{
    // Ten bytes in all: the rejected header, then zero padding. The valid frame after it begins at
    // offset 10, so the search must step past the bad header to reach it.
    std::vector<unsigned char> bytes = mp3test::headerBytes(GetParam().rejectedHeader);
    bytes.resize(10, 0);
    Frame const good = mp3test::makeFrame(MonoLayer2Header, 0);
    bytes.insert(bytes.end(), good.begin(), good.end());
    MemoryInputStream source(bytes);
    MP3Stream stream(source);

    EXPECT_EQ(stream.scanForNextFrameHeader(), 10);
    // Scanning reports an offset without consuming input: the source position is still 0.
    EXPECT_EQ(source.GetPosition(), 0);
}

INSTANTIATE_TEST_SUITE_P(Headers, RejectedHeaderTest,
                         testing::Values(SearchCase{"Emphasis2", MonoLayer2Header | 2},
                                         SearchCase{"BitrateIndex15", MonoLayer2Header | 0xF000},
                                         SearchCase{"SamplingValue3", MonoLayer2Header | 0x0C00},
                                         SearchCase{"LayerBits00", MonoLayer2Header & ~0x60000u},
                                         SearchCase{"BrokenSync", MonoLayer2Header & ~0x200000u}),
                         [](auto const& info) { return std::string(info.param.what); });

// Conformance streams carry the reserved emphasis value in frames of their own.
TEST(ReservedEmphasisTest, IsTakenOnlyWhereThePreviousFrameEnds)
{
    std::vector<Frame> frames = framesOf("l2-fl13", 6);
    // Sets frame 3's emphasis bits to the reserved value. Frame 3 still begins exactly where frame
    // 2 ends, so all six frames decode.
    frames[3][3] = static_cast<unsigned char>((frames[3][3] & ~3) | 2);
    EXPECT_EQ(mp3test::decodeAll(mp3test::join(frames)).framesDecoded, 6);

    // Behind a byte of junk, found by searching, the same header is passed over.
    frames[3].insert(frames[3].begin(), 0x00);
    // Frame 3 now sits one byte off and can only be reached by searching, which rejects its
    // header, so one frame is lost.
    EXPECT_EQ(mp3test::decodeAll(mp3test::join(frames)).framesDecoded, 5);
}

struct DistanceCase
{
    int distance;
    bool found;
};

class SearchLimitTest : public testing::TestWithParam<DistanceCase>
{
};

// A header's last byte may lie at most 32768 bytes past the search start.
TEST_P(SearchLimitTest, FindsHeadersUpTo32765BytesAway)
{
    DistanceCase const limitCase = GetParam();
    // distance zero bytes, then one frame. At 32765 the header's last byte sits 32765 + 3 = 32768
    // bytes past the start, which is the limit. One byte further and both the scan and the first
    // decode step fail.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(limitCase.distance), 0);
    Frame const frame = mp3test::makeFrame(MonoLayer2Header, 0);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
    MemoryInputStream source(bytes);
    MP3Stream stream(source);

    EXPECT_EQ(stream.scanForNextFrameHeader(), limitCase.found ? limitCase.distance : -1);
    EXPECT_EQ(source.GetPosition(), 0);
    int samplesDone = 0;
    // The first step only finds a header and yields no samples, so null sample buffers are passed.
    // It returns 1 when a header is found and -1 when none is.
    EXPECT_EQ(stream.decodeNextBlock(nullptr, nullptr, samplesDone), limitCase.found ? 1 : -1);
}

INSTANTIATE_TEST_SUITE_P(Distances, SearchLimitTest,
                         testing::Values(DistanceCase{0, true}, DistanceCase{32765, true}, DistanceCase{32766, false}),
                         [](auto const& info) { return "Distance" + std::to_string(info.param.distance); });

TEST(FrameSearchTest, FailsOnAnExhaustedSource)
{
    // An empty source: both the scan and the first step report -1.
    MemoryInputStream source(std::vector<unsigned char>{});
    MP3Stream stream(source);
    EXPECT_EQ(stream.scanForNextFrameHeader(), -1);
    int samplesDone = 0;
    EXPECT_EQ(stream.decodeNextBlock(nullptr, nullptr, samplesDone), -1);
}

// Frames of another layer than the first one found are junk.
TEST(MixedLayersTest, DecodesOnlyTheLayerOfTheFirstFrame)
{
    std::vector<Frame> const layer1 = framesOf("l1-fl4", 6);
    std::vector<Frame> const layer2 = framesOf("l2-fl13", 6);
    // Three frames of one layer, the six of the other, then three more of the first.
    auto const interleaved = [](std::vector<Frame> const& first, std::vector<Frame> const& other) {
        // Three frames of first, then all of other, then the remaining frames of first.
        std::vector<Frame> frames(first.begin(), first.begin() + 3);
        frames.insert(frames.end(), other.begin(), other.end());
        frames.insert(frames.end(), first.begin() + 3, first.end());
        return mp3test::join(frames);
    };

    Decoded const onlyLayer2 = mp3test::decodeAll(mp3test::join(layer2));
    ASSERT_EQ(onlyLayer2.left.size(), 6u * 1152);
    // Output equal to the single-layer stream shows two things: the six frames of the other layer
    // were dropped, and the first layer's frames after them were still decoded.
    expectSameOutput(mp3test::decodeAll(interleaved(layer2, layer1)), onlyLayer2);

    Decoded const onlyLayer1 = mp3test::decodeAll(mp3test::join(layer1));
    ASSERT_EQ(onlyLayer1.left.size(), 6u * 384);
    expectSameOutput(mp3test::decodeAll(interleaved(layer1, layer2)), onlyLayer1);
}

// Junk before the first frame belongs to no frame: the first header still takes a step
// of its own.
TEST(DecodeStepTest, FirstFrameTakesThreeStepsAndEachLaterFrameTwo)
{
    for (std::size_t junkSize : {0, 100})
    {
        // Junk with seed 2 and no sync bytes, placed before three frames. The step sequence must
        // be the same with and without it.
        std::vector<unsigned char> bytes = junk(junkSize, 2);
        std::vector<unsigned char> const frames = mp3test::join(framesOf("l2-fl13", 3));
        bytes.insert(bytes.end(), frames.begin(), frames.end());
        MemoryInputStream source(bytes);
        MP3Stream stream(source);
        float left[1152];
        float right[1152];
        std::vector<int> results;
        std::vector<int> samples;
        for (int step = 0; step < 10; ++step)
        {
            int samplesDone = 0;
            results.push_back(stream.decodeNextBlock(left, right, samplesDone));
            samples.push_back(samplesDone);
        }
        // Steps that return 1 give no samples, and steps that return 0 give one frame's 1152.
        // Three frames take seven steps before -1, and -1 repeats once the stream has ended.
        EXPECT_EQ(results, (std::vector<int>{1, 0, 1, 0, 1, 0, 1, -1, -1, -1})) << junkSize << " bytes of junk";
        EXPECT_EQ(samples, (std::vector<int>{0, 1152, 0, 1152, 0, 1152, 0, 0, 0, 0})) << junkSize << " bytes of junk";
    }
}

TEST(CrcTest, ProtectionWordIsSkippedNotChecked)
{
    std::vector<Frame> frames = framesOf("l2-fl10", 8);
    // With the protection bit clear in byte 1, each frame carries a 16-bit CRC word after the
    // header.
    ASSERT_EQ(frames[0][1] & 1, 0) << "the frames must carry a CRC word";
    Decoded const intact = mp3test::decodeAll(mp3test::join(frames));
    for (Frame& frame : frames)
    {
        // Bytes 4 and 5, the CRC word, are corrupted in every frame; the output must still match
        // the intact stream.
        frame[4] ^= 0xFF;
        frame[5] ^= 0x5A;
    }
    expectSameOutput(mp3test::decodeAll(mp3test::join(frames)), intact);
}

struct SilentFrameCase
{
    char const* what;
    unsigned int header;
    int numChannels;
    std::size_t samplesPerFrame;
};

class SilentFrameTest : public testing::TestWithParam<SilentFrameCase>
{
};

TEST_P(SilentFrameTest, AllZeroAllocationsGiveSilence)
{
    SilentFrameCase const silent = GetParam();
    // A fill byte of 0 makes every allocation zero, so each frame must decode to silence.
    Frame const frame = mp3test::makeFrame(silent.header, 0);
    Decoded const decoded = mp3test::decodeAll(mp3test::join({frame, frame, frame}));

    EXPECT_TRUE(decoded.ended);
    ASSERT_EQ(decoded.numChannels, silent.numChannels);
    ASSERT_EQ(decoded.left.size(), 3 * silent.samplesPerFrame);
    // Mono streams produce no right-channel samples at all.
    ASSERT_EQ(decoded.right.size(), silent.numChannels == 2 ? 3 * silent.samplesPerFrame : 0u);
    for (float sample : decoded.left)
        ASSERT_EQ(sample, 0.0f);
    for (float sample : decoded.right)
        ASSERT_EQ(sample, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Frames, SilentFrameTest,
                         testing::Values(SilentFrameCase{"Layer2Stereo", 0xFFFDA400, 2, 1152},
                                         SilentFrameCase{"Layer2Mono", MonoLayer2Header, 1, 1152},
                                         SilentFrameCase{"Layer2LowSamplingFrequency", 0xFFF5C400, 2, 1152},
                                         SilentFrameCase{"Layer2JointStereo", 0xFFFDA470, 2, 1152},
                                         SilentFrameCase{"Layer1Stereo", 0xFFFFA400, 2, 384},
                                         SilentFrameCase{"Layer1JointStereo", 0xFFFFA470, 2, 384}),
                         [](auto const& info) { return std::string(info.param.what); });

struct FreeFormatCase
{
    char const* vector;
    std::size_t numFrames;
};

class FreeFormatTest : public testing::TestWithParam<FreeFormatCase>
{
};

// The same frames with bit-rate index 0: each frame's size must then come from the
// distance to the next header, padding included. Their data holds sync patterns, a third of
// the way into every frame: free-format headers of the stream's kind that begin no frame.
TEST_P(FreeFormatTest, DecodesLikeTheSameFramesWithABitRate)
{
    FreeFormatCase const freeCase = GetParam();
    // Before either decode, a free-format copy of each frame's header is written a third of the
    // way into its data. Both decodings then see the same false headers and differ only in the
    // bit-rate index.
    std::vector<Frame> frames = framesOf(freeCase.vector, freeCase.numFrames);
    for (Frame& frame : frames)
    {
        Frame const freeHeader = {frame[0], frame[1], static_cast<unsigned char>(frame[2] & 0x0F), frame[3]};
        std::copy(freeHeader.begin(), freeHeader.end(), frame.begin() + static_cast<long>(frame.size() / 3));
    }
    bool padded = false;
    bool unpadded = false;
    Decoded const withBitRate = mp3test::decodeAll(mp3test::join(frames));
    for (Frame& frame : frames)
    {
        (frame[2] & 2 ? padded : unpadded) = true;
        frame[2] &= 0x0F;
    }
    // Mixed sizes ensure that no single measured distance could fit every frame.
    ASSERT_TRUE(padded && unpadded) << "the frames must mix padded and unpadded sizes";

    Decoded const freeFormat = mp3test::decodeAll(mp3test::join(frames));
    ASSERT_EQ(freeFormat.left.size(), withBitRate.left.size());
    expectSameOutput(freeFormat, withBitRate);
    // A headerCount equal to the frame count shows that none of the false headers was taken.
    EXPECT_EQ(freeFormat.headerCount, static_cast<int>(freeCase.numFrames));
}

INSTANTIATE_TEST_SUITE_P(Streams, FreeFormatTest,
                         testing::Values(FreeFormatCase{"l1-fl2", 20}, FreeFormatCase{"l2-fl11", 20}),
                         [](auto const& info) {
                             // Names the case by the vector's first two characters, l1 or l2.
                             std::string name(info.param.vector);
                             return name.substr(0, 2);
                         });

struct JunkCase
{
    char const* what;
    std::size_t before;
    std::size_t between;
};

class JunkTest : public testing::TestWithParam<JunkCase>
{
};

TEST_P(JunkTest, IsPassedOverAndFramePositionsStayTrue)
{
    JunkCase const junkCase = GetParam();
    std::vector<Frame> const frames = framesOf("l2-fl13", 12);
    // Junk with seed 1 goes before the first frame, and fresh junk seeded by the frame index goes
    // before frames 3 and 8. headerPositions records where each frame starts in the joined bytes.
    std::vector<unsigned char> bytes = junk(junkCase.before, 1);
    std::vector<long long> headerPositions;
    for (std::size_t i = 0; i < frames.size(); ++i)
    {
        // Junk in two places: a header is found past it when the next frame follows.
        if (i == 3 || i == 8)
        {
            std::vector<unsigned char> const gap = junk(junkCase.between, static_cast<unsigned int>(i));
            bytes.insert(bytes.end(), gap.begin(), gap.end());
        }
        headerPositions.push_back(static_cast<long long>(bytes.size()));
        bytes.insert(bytes.end(), frames[i].begin(), frames[i].end());
    }

    MemoryInputStream source(bytes);
    // Decoded directly rather than through decodeAll, so the stream's header count and recorded
    // positions can be read afterwards.
    auto stream = std::make_unique<MP3Stream>(source);
    Decoded decoded;
    float left[1152];
    float right[1152];
    int samplesDone = 0;
    while (stream->decodeNextBlock(left, right, samplesDone) >= 0)
    {
        decoded.left.insert(decoded.left.end(), left, left + samplesDone);
        samplesDone = 0;
    }
    decoded.ended = true;
    // Only the left channel is collected and the channel count is set to one by hand. The
    // comparison therefore relies on l2-fl13 decoding as a single channel with no right samples.
    decoded.numChannels = 1;

    expectSameOutput(decoded, mp3test::decodeAll(mp3test::join(frames)));
    EXPECT_EQ(stream->getHeaderCount(), 12);
    // Positions are recorded at frames 0, 4 and 8, as absolute byte offsets that include the junk
    // before them.
    EXPECT_EQ(stream->getFramePositions(),
              (std::vector<long long>{headerPositions[0], headerPositions[4], headerPositions[8]}));
}

// Junk holds sync patterns: a header in it is taken only when a frame of the stream's kind
// follows its own frame.
TEST(JunkTest, HeadersInItThatBeginNoFrameArePassedOver)
{
    std::vector<Frame> const frames = framesOf("l2-fl13", 8);
    unsigned int const header = 0xFFFD18C0;
    // Not where the previous frame ends, where any header would be taken.
    std::vector<unsigned char> falseHeaders = junk(50, 1);
    for (unsigned int const candidate : {header,                          // followed by junk
                                         header & ~0xF000u,               // free format
                                         (header & ~0x0C00u) | 0x0400u})  // another sampling rate
    {
        // Each false header is followed by 200 bytes of junk seeded by its own value, so none has
        // a frame of the stream's kind after it.
        Frame const bytes = mp3test::headerBytes(candidate);
        falseHeaders.insert(falseHeaders.end(), bytes.begin(), bytes.end());
        std::vector<unsigned char> const filler = junk(200, candidate);
        falseHeaders.insert(falseHeaders.end(), filler.begin(), filler.end());
    }
    std::vector<unsigned char> bytes = mp3test::join({frames.begin(), frames.begin() + 4});
    bytes.insert(bytes.end(), falseHeaders.begin(), falseHeaders.end());
    std::vector<unsigned char> const after = mp3test::join({frames.begin() + 4, frames.end()});
    bytes.insert(bytes.end(), after.begin(), after.end());

    Decoded const decoded = mp3test::decodeAll(bytes);
    expectSameOutput(decoded, mp3test::decodeAll(mp3test::join(frames)));
    // Eight headers are counted: only the real frames.
    EXPECT_EQ(decoded.headerCount, 8);
}

INSTANTIATE_TEST_SUITE_P(Junk, JunkTest,
                         testing::Values(JunkCase{"BeforeTheFirstFrame", 3000, 0}, JunkCase{"OneByteBetween", 0, 1},
                                         JunkCase{"LongerThanAFrameBetween", 7, 700},
                                         JunkCase{"MoreThanTheBuffersHoldBetween", 0, 5000}),
                         [](auto const& info) { return std::string(info.param.what); });

TEST(SeekTest, ResetAtARecordedPositionDecodesLikeTheContinuousStream)
{
    std::vector<unsigned char> const bytes = mp3test::join(framesOf("l2-fl10", 12));
    // Reference output: the whole 12-frame stream decoded without interruption.
    Decoded const continuous = mp3test::decodeAll(bytes);

    MemoryInputStream source(bytes);
    auto stream = std::make_unique<MP3Stream>(source);
    float left[1152];
    float right[1152];
    int samplesDone = 0;
    // Decodes to the end only so that getFramePositions is filled.
    while (stream->decodeNextBlock(left, right, samplesDone) >= 0)
        samplesDone = 0;
    ASSERT_EQ(stream->getFramePositions().size(), 3u);
    // l2-fl10 frames are 864 bytes long, so the second recorded position is the start of frame 4,
    // byte 3456.
    EXPECT_EQ(stream->getFramePositions()[1], 4 * 864);

    // A seek moves the source to a recorded position and then calls reset; decoding resumes at
    // frame 4.
    source.SetPosition(stream->getFramePositions()[1]);
    stream->reset();
    std::vector<float> resumed;
    int result;
    while ((result = stream->decodeNextBlock(left, right, samplesDone)) >= 0)
    {
        resumed.insert(resumed.end(), left, left + samplesDone);
        samplesDone = 0;
    }
    // Frames 4 to 11: 8 frames of 1152 samples each.
    ASSERT_EQ(resumed.size(), 8u * 1152);
    // Decoding restarts from silent filter history; 512 samples on it no longer shows.
    for (std::size_t i = 512; i < resumed.size(); ++i)
        ASSERT_NEAR(resumed[i], continuous.left[4 * 1152 + i], 1e-6) << "sample " << i;
}

TEST(VBRTagFrameTest, IsSkippedAndItsFrameCountKept)
{
    // makeFrame gives a zero-filled, unpadded 128 kbit/s 44.1 kHz Layer III frame of 417 bytes.
    Frame tag = mp3test::makeFrame(0xFFFB9000, 0);
    ASSERT_EQ(tag.size(), 417u);
    // The Xing id goes at offset 36, followed by flags word 1 (frame count present) and a count
    // the test reads back as 1234.
    std::copy_n("Xing\0\0\0\x01\0\0\x04\xD2", 12, tag.begin() + 36);
    std::vector<Frame> const frames = framesOf("l2-fl13", 6);
    std::vector<Frame> tagged = {tag};
    tagged.insert(tagged.end(), frames.begin(), frames.end());

    MemoryInputStream source(mp3test::join(tagged));
    MP3Stream stream(source);
    int samplesDone = 0;
    // The first step consumes the whole tag frame: the source stands at its end, byte 417.
    EXPECT_EQ(stream.decodeNextBlock(nullptr, nullptr, samplesDone), 1);
    EXPECT_TRUE(stream.hasVbrTag());
    EXPECT_EQ(stream.getVbrFrameCount(), 1234);
    EXPECT_EQ(source.GetPosition(), 417);

    Decoded const decoded = mp3test::decodeAll(mp3test::join(tagged));
    expectSameOutput(decoded, mp3test::decodeAll(mp3test::join(frames)));
    // Seven headers: the tag frame's counts along with the six audio frames, though the tag adds
    // no samples.
    EXPECT_EQ(decoded.headerCount, 7);
}

// A free-format tag frame is as long as the frames after it tell; what it holds is no frame.
TEST(VBRTagFrameTest, InFreeFormatIsSkippedWhole)
{
    // The conformance stream's frames are 391 bytes, and more where padded.
    std::vector<unsigned char> const frames = mp3test::readFile(mp3test::dataPath("l3-he_free.bit"));
    Frame tag = mp3test::makeFrame(0xFFFB0000, 0);
    // Padded with zeros to the stream's frame length; the tag carries flag 1 and a frame count.
    tag.resize(391, 0);
    std::copy_n("Xing\0\0\0\x01\0\0\x00\x44", 12, tag.begin() + 36);
    // A table of contents or an encoder's note may hold a header of the stream's kind.
    Frame const header = mp3test::headerBytes(0xFFFB0000);
    // Puts a false header at byte 200 of the tag.
    std::copy(header.begin(), header.end(), tag.begin() + 200);
    std::vector<unsigned char> tagged = tag;
    tagged.insert(tagged.end(), frames.begin(), frames.end());

    MemoryInputStream source(tagged);
    MP3Stream stream(source);
    int samplesDone = 0;
    EXPECT_EQ(stream.decodeNextBlock(nullptr, nullptr, samplesDone), 1);
    EXPECT_TRUE(stream.hasVbrTag());
    // Position 391 shows the tag's length came from the next real header, not from the false one
    // at byte 200.
    EXPECT_EQ(source.GetPosition(), 391);

    Decoded const decoded = mp3test::decodeAll(tagged);
    expectSameOutput(decoded, mp3test::decodeAll(frames));
    EXPECT_EQ(decoded.headerCount, 69);
}

// Where files with tag frames were joined, a tag frame further on is a frame of the stream.
TEST(VBRTagFrameTest, FurtherOnIsDecodedAsAFrame)
{
    Frame tag = mp3test::makeFrame(0xFFFB9000, 0);
    // An Info id with a frame count of 7, in a header identical to that of the audio frames.
    std::copy_n("Info\0\0\0\x01\0\0\x00\x07", 12, tag.begin() + 36);
    Frame const silent = mp3test::makeFrame(0xFFFB9000, 0);
    Decoded const decoded = mp3test::decodeAll(mp3test::join({tag, silent, silent, tag, silent}));
    // Of the five frames, only the leading tag is skipped. The second tag and the three silent
    // frames give four decoded frames, 4 × 1152 samples.
    EXPECT_EQ(decoded.framesDecoded, 4);
    EXPECT_EQ(decoded.left.size(), 4u * 1152);
}

struct EndingCase
{
    char const* what;
    std::vector<unsigned char> bytes;
};

class StreamEndTest : public testing::TestWithParam<EndingCase>
{
};

/** Bytes full of sync patterns and extreme allocations. */
std::vector<unsigned char> syncJunk(std::size_t size)
{
    // Seeded with 3. About two bytes in three are 0xFF, so sync patterns and all-ones fields
    // appear throughout.
    std::mt19937 random(3);
    std::vector<unsigned char> bytes(size);
    for (unsigned char& b : bytes)
        b = random() % 3 == 0 ? static_cast<unsigned char>(random()) : 0xFF;
    return bytes;
}

std::vector<unsigned char> cut(char const* vector, std::size_t size)
{
    // Reads the vector and truncates it to size bytes. A size beyond the file's end would pad it
    // with zeros instead.
    std::vector<unsigned char> bytes = mp3test::readFile(mp3test::dataPath(std::string(vector) + ".bit"));
    bytes.resize(size);
    return bytes;
}

std::vector<unsigned char> repeated(Frame const& frame, int count)
{
    // count copies of frame, joined end to end.
    return mp3test::join(std::vector<Frame>(static_cast<std::size_t>(count), frame));
}

// Whatever the bytes, the stream decodes what it can and ends without reading outside
// its buffers (the sanitizer build checks the reads).
TEST_P(StreamEndTest, EndsCleanly)
{
    // Only the left samples are checked for finiteness.
    Decoded const decoded = mp3test::decodeAll(GetParam().bytes);
    EXPECT_TRUE(decoded.ended);
    for (float sample : decoded.left)
        ASSERT_TRUE(std::isfinite(sample));
}

// 864 × 3 + 2 keeps three whole l2-fl10 frames and 2 bytes of the fourth header.
INSTANTIATE_TEST_SUITE_P(
    Streams, StreamEndTest,
    testing::Values(EndingCase{"TruncatedInAFrame", cut("l2-fl10", 3000)},
                    EndingCase{"TruncatedInAHeader", cut("l2-fl10", 864 * 3 + 2)},
                    EndingCase{"Junk", junk(40000, 7)},
                    EndingCase{"SyncPatternsEverywhere", syncJunk(20000)},
                    // Allocations that ask for far more bits than the smallest frames hold.
                    EndingCase{"Layer2FramesOfOnes", repeated(mp3test::makeFrame(0xFFFD1400, 0xFF), 4)},
                    EndingCase{"Layer2HighRateFramesOfOnes", repeated(mp3test::makeFrame(0xFFFDA400, 0xFF), 4)},
                    EndingCase{"Layer1FramesOfOnes", repeated(mp3test::makeFrame(0xFFFF1400, 0xFF), 4)},
                    EndingCase{"FreeFormatLayer2WithoutNextHeader", mp3test::makeFrame(0xFFFD0400, 0x11)}),
    [](auto const& info) { return std::string(info.param.what); });

TEST(TruncatedStreamTest, DecodesTheFramesItHolds)
{
    // 864 × 3 + 500 keeps three whole frames and 500 bytes of the fourth.
    Decoded const decoded = mp3test::decodeAll(cut("l2-fl10", 864 * 3 + 500));
    EXPECT_TRUE(decoded.ended);
    // Three whole frames and the one cut short.
    EXPECT_EQ(decoded.left.size(), 4u * 1152);
    Decoded const whole = mp3test::decodeAll(cut("l2-fl10", 864 * 3));
    // The first three frames must match a stream cut exactly after them.
    EXPECT_TRUE(std::equal(whole.left.begin(), whole.left.end(), decoded.left.begin()));
}

TEST(TruncatedStreamTest, AFrameCutShortIsDecodedFromZerosNotFromOldBufferBytes)
{
    // The buffer of frame 3 last held frame 1, whose bytes must not stand in for the ones
    // the cut took.
    std::vector<Frame> frames = framesOf("l2-fl10", 4);
    // The cut stream keeps 500 bytes of frame 3; the reference pads that frame back to its full
    // size with zeros.
    std::size_t const frameSize = frames.back().size();
    frames.back().resize(500);
    std::vector<unsigned char> const cutBytes = mp3test::join(frames);
    frames.back().resize(frameSize, 0);
    Decoded const zeroed = mp3test::decodeAll(mp3test::join(frames));

    MemoryInputStream source(cutBytes);
    MP3Stream stream(source);
    Decoded cut;
    float left[1152];
    float right[1152];
    bool cutShortSeen = false;
    for (int samplesDone = 0; stream.decodeNextBlock(left, right, samplesDone) >= 0; samplesDone = 0)
    {
        // Checked after each step, so a report from any step counts.
        cutShortSeen = cutShortSeen || stream.wasFrameCutShort();
        cut.left.insert(cut.left.end(), left, left + samplesDone);
        cut.right.insert(cut.right.end(), right, right + samplesDone);
    }
    EXPECT_TRUE(cutShortSeen);
    ASSERT_EQ(cut.left.size(), 4u * 1152);
    // Output matching the zero-padded stream shows that the missing bytes were read as zeros.
    EXPECT_EQ(cut.left, zeroed.left);
    EXPECT_EQ(cut.right, zeroed.right);
}

TEST(Layer3StreamTest, FramesOfZerosDecodeToSilence)
{
    // 128 kbit/s, then the same frames in free format: all granules empty.
    for (unsigned char bitrateByte : {0x90, 0x00})
    {
        // Byte 2 is overwritten with each bitrate byte. 0x00 keeps the rest of the header but
        // makes the frames free format, so each is sized by the distance to the next header.
        Frame frame = mp3test::makeFrame(0xFFFB9000, 0);
        frame[2] = bitrateByte;
        Decoded const decoded = mp3test::decodeAll(repeated(frame, 5));
        EXPECT_TRUE(decoded.ended);
        // All five frames decode in both formats, including the last free-format frame, which has
        // no header after it.
        EXPECT_EQ(decoded.framesDecoded, 5);
        ASSERT_EQ(decoded.left.size(), 5u * 1152);
        EXPECT_TRUE(std::all_of(decoded.left.begin(), decoded.left.end(), [](float v) { return v == 0.0f; }));
        EXPECT_TRUE(std::all_of(decoded.right.begin(), decoded.right.end(), [](float v) { return v == 0.0f; }));
    }
}

} // namespace
