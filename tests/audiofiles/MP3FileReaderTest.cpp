#include "zet/audiofiles/formats/MP3FileReader.h"
#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/AudioFilesManager.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/files/BufferedInputStream.h"
#include "mp3/MP3TestStreams.h"
#include "support/ScopedNotificationType.h"
#include "support/FileContents.h"
#include "support/TemporaryDirectory.h"
#include "zet/utils/Exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <unistd.h>

using namespace zet;

namespace
{
// Stereo, 44.1 kHz, 128 kbit/s, 59 frames behind an ID3v2 tag and an Info frame.
char const* const taggedStereo = "stereo-128k-tagged.mp3";
// Mono, 44.1 kHz, variable bit rate, frames only.
char const* const untaggedMono = "mono-vbr-untagged.mp3";
// Mono MPEG-2.5, 8 kHz, 8 kbit/s, frames only; bit reservoirs span up to four frames.
char const* const lowRate = "mpeg25-8k-8kbps.mp3";
// 0.4 s tones made by lame -t -b 128 at 44.1 kHz: 17 frames each, the first with
// main_data_begin 0, so that they can be joined into streams that change channel mode.
// Left 440 Hz and right 1250 Hz, simple stereo (-m s).
char const* const toneStereo = "tone-stereo.mp3";
// 660 Hz, single channel (-m m).
char const* const toneMono = "tone-mono.mp3";
// 330 Hz in both channels, joint stereo (-m j).
char const* const toneEqualChannels = "tone-equal-channels.mp3";
int constexpr toneFrames = 17;
// Conformance streams: Layer I, joint stereo, 49 frames of 384 samples; free-format Layer III,
// stereo, 68 frames of 391 bytes and their padding.
char const* const layer1 = "l1-fl2.bit";
char const* const freeFormat = "l3-he_free.bit";

File dataFile(char const* name)
{
    return File(String(mp3test::dataPath(name).c_str()));
}

struct Samples
{
    std::vector<float> channels[2];
    bool ok = false;
};

Samples read(AudioFileReader& reader, unsigned long long start, unsigned long long count)
{
    AudioBuffer buffer(reader.GetNumChannels(), count);
    Samples samples;
    samples.ok = reader.ReadSamples(buffer, 0, count, start);
    for (unsigned int channel = 0; channel < reader.GetNumChannels(); ++channel)
        samples.channels[channel].assign(buffer.GetReadPointer(channel), buffer.GetReadPointer(channel) + count);
    return samples;
}

Samples readAll(AudioFileReader& reader)
{
    return read(reader, 0, static_cast<unsigned long long>(reader.GetLengthInSamples()));
}

/** Decoding from another start point filters in another order: within one 16-bit step. */
void expectWithinOneStep(std::vector<float> const& actual, std::size_t count, std::vector<float> const& expected,
                         std::size_t from, std::string const& what)
{
    float largest = 0.0f;
    for (std::size_t i = 0; i < count; ++i)
        largest = std::max(largest, std::fabs(actual[i] - expected[from + i]));
    EXPECT_LE(largest * 32768.0f, 1.0f) << what;
}

/** The read calls this process has made so far, as the system counts them; -1 where it
    does not tell. */
long long readCallsSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "syscr:")
            return value;
    return -1;
}

class MP3FileReaderTest : public testing::Test
{
protected:
    File write(std::string const& name, std::vector<unsigned char> const& bytes)
    {
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, bytes);
        return File(String(path.c_str()));
    }

    zet::test::TemporaryDirectory directory;
};

TEST_F(MP3FileReaderTest, DescribesTheFile)
{
    struct Case
    {
        char const* name;
        double sampleRate;
        unsigned int channels;
        long long length;
    };
    for (Case const& c : {
             // The Info frame's count: the frames after it.
             Case{taggedStereo, 44100, 2, 59 * 1152},
             Case{untaggedMono, 44100, 1,
                  static_cast<long long>(mp3test::splitFrames(mp3test::readFile(mp3test::dataPath(untaggedMono))).size()) *
                      1152},
             // MPEG-2.5 Layer III frames carry 576 samples.
             Case{lowRate, 8000, 1, 44 * 576},
         })
    {
        auto const reader = AudioFileReader::CreateReaderFor(dataFile(c.name));
        ASSERT_NE(reader, nullptr) << c.name;
        EXPECT_EQ(reader->GetFormatName(), String("MP3 File")) << c.name;
        EXPECT_EQ(reader->GetSampleRate(), c.sampleRate) << c.name;
        EXPECT_EQ(reader->GetNumChannels(), c.channels) << c.name;
        EXPECT_EQ(reader->GetLengthInSamples(), c.length) << c.name;
        EXPECT_EQ(reader->GetBitsPerSample(), 32) << c.name;
        EXPECT_TRUE(reader->IsFloatingPoint()) << c.name;
        EXPECT_EQ(reader->GetDefaultFileExtensionForThisFormat(), String(".mp3"));
    }
}

TEST_F(MP3FileReaderTest, DeliversEveryFrameTheStreamDecodes)
{
    for (char const* name : {taggedStereo, untaggedMono, lowRate})
    {
        mp3test::Decoded const decoded = mp3test::decodeAll(mp3test::readFile(mp3test::dataPath(name)));
        MP3FileReader reader(dataFile(name));
        Samples const samples = readAll(reader);
        EXPECT_TRUE(samples.ok) << name;
        EXPECT_EQ(samples.channels[0], decoded.left) << name;
        EXPECT_EQ(samples.channels[1], decoded.right) << name;
    }
}

TEST_F(MP3FileReaderTest, SkipsAnId3v2Tag)
{
    // The tag's body holds frame headers that would be decoded if the tag were not skipped.
    std::vector<unsigned char> body;
    for (int i = 0; i < 100; ++i)
        body.insert(body.end(), {0xFF, 0xFB, 0x90, 0x00});
    std::vector<unsigned char> bytes = {'I', 'D', '3', 3, 0, 0, 0, 0, 0x03, 0x10};
    ASSERT_EQ(body.size(), 3u * 128 + 0x10);
    bytes.insert(bytes.end(), body.begin(), body.end());
    std::vector<unsigned char> const frames = mp3test::readFile(mp3test::dataPath(untaggedMono));
    bytes.insert(bytes.end(), frames.begin(), frames.end());

    MP3FileReader tagged(write("tagged.mp3", bytes));
    MP3FileReader plain(dataFile(untaggedMono));
    ASSERT_EQ(tagged.GetLengthInSamples(), plain.GetLengthInSamples());
    EXPECT_EQ(readAll(tagged).channels[0], readAll(plain).channels[0]);
}

TEST_F(MP3FileReaderTest, LengthCountsOnlyTheFramesTheFileHolds)
{
    std::vector<unsigned char> bytes = mp3test::readFile(mp3test::dataPath(taggedStereo));
    bytes.resize(bytes.size() / 2 + 123);
    MP3FileReader truncated(write("truncated.mp3", bytes));
    MP3FileReader whole(dataFile(taggedStereo));
    ASSERT_LT(truncated.GetLengthInSamples(), whole.GetLengthInSamples());
    ASSERT_GT(truncated.GetLengthInSamples(), 20 * 1152);

    Samples const cut = readAll(truncated);
    Samples const full = readAll(whole);
    // Every frame counted is whole and decodes as in the whole file: the frame the cut goes
    // through is left out, never decoded from what an earlier frame left in the buffers.
    EXPECT_TRUE(cut.ok);
    for (int channel = 0; channel < 2; ++channel)
        EXPECT_TRUE(std::equal(cut.channels[channel].begin(), cut.channels[channel].end(),
                               full.channels[channel].begin()));

    // A last frame cut after its header and a few side-information bytes is not counted.
    std::vector<unsigned char> mono = mp3test::readFile(mp3test::dataPath(untaggedMono));
    std::size_t const monoFrames = mp3test::splitFrames(mono).size();
    mono.resize(mono.size() - mp3test::splitFrames(mono).back().size() + 10);
    MP3FileReader cutMono(write("cut-mono.mp3", mono));
    ASSERT_EQ(cutMono.GetLengthInSamples(), static_cast<long long>(monoFrames - 1) * 1152);
    Samples const cutMonoSamples = readAll(cutMono);
    MP3FileReader wholeMono(dataFile(untaggedMono));
    EXPECT_TRUE(cutMonoSamples.ok);
    EXPECT_TRUE(std::equal(cutMonoSamples.channels[0].begin(), cutMonoSamples.channels[0].end(),
                           readAll(wholeMono).channels[0].begin()));

    // Found by fuzzing: a 7 KB file whose tag claims about 1.2 billion frames.
    MP3FileReader claiming(File((std::string(ZET_TEST_DATA_DIR) + "/mp3/huge-tagged-frame-count.mp3").c_str()));
    EXPECT_LT(claiming.GetLengthInSamples(), 1152 * 100);
}

TEST_F(MP3FileReaderTest, ALastFrameCutShortIsNeverDelivered)
{
    std::vector<mp3test::Frame> const frames = mp3test::splitFrames(mp3test::readFile(mp3test::dataPath(toneStereo)));
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(toneFrames));
    MP3FileReader whole(dataFile(toneStereo));
    Samples const expected = readAll(whole);
    // Header, side information and 40 bytes of the frame's own part of the main data.
    std::size_t constexpr keptBytes = 4 + 32 + 40;
    struct Case
    {
        char const* what;
        std::size_t numFrames;
    };
    for (Case const c : {
             // Frame 15 holds 123 bytes of its main data: what is cut would be read from
             // whatever an earlier frame left in the buffer.
             Case{"cut in its main data", 16},
             // Frame 16's main data lies in earlier frames: it could be decoded, but the
             // file does not hold the frame.
             Case{"cut after its main data", 17},
         })
    {
        std::vector<mp3test::Frame> kept(frames.begin(), frames.begin() + static_cast<long>(c.numFrames));
        kept.back().resize(keptBytes);
        MP3FileReader reader(write("cut.mp3", mp3test::join(kept)));
        auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
        ASSERT_EQ(length, (c.numFrames - 1) * 1152) << c.what;
        Samples const decoded = read(reader, 0, length);
        EXPECT_TRUE(decoded.ok) << c.what;
        for (int channel = 0; channel < 2; ++channel)
            EXPECT_TRUE(std::equal(decoded.channels[channel].begin(), decoded.channels[channel].end(),
                                   expected.channels[channel].begin()))
                << c.what;

        // Asked again at the same place, the reader still has nothing to give.
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            Samples const beyond = read(reader, length, 1152);
            EXPECT_FALSE(beyond.ok) << c.what << ", attempt " << attempt;
            for (int channel = 0; channel < 2; ++channel)
                EXPECT_TRUE(std::all_of(beyond.channels[channel].begin(), beyond.channels[channel].end(),
                                        [](float v) { return v == 0.0f; }))
                    << c.what << ", attempt " << attempt;
        }
    }
}

TEST_F(MP3FileReaderTest, ReadsFailOnceTheFileHasShrunk)
{
    std::vector<unsigned char> const bytes = mp3test::readFile(mp3test::dataPath(untaggedMono));
    std::size_t const lastFrameStart = bytes.size() - mp3test::splitFrames(bytes).back().size();
    // Only the first frame decoded (when the reader was opened), or a few: then the rest of
    // the file has been read ahead too.
    for (unsigned long long const readFirst : {1152ULL, 3 * 1152ULL})
    {
        File const file = write("shrinking.mp3", bytes);
        MP3FileReader reader(file);
        ASSERT_TRUE(read(reader, 0, readFirst).ok);
        // While the reader is open, the file loses all but the header and a few
        // side-information bytes of its last frame.
        ASSERT_EQ(truncate(file.GetFullPathName().GetCharPointer().GetAddress(), static_cast<off_t>(lastFrameStart + 10)),
                  0);
        auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
        EXPECT_FALSE(read(reader, readFirst, length - readFirst).ok) << readFirst;
        unsigned long long const lastFrame = length - 1152;
        // Asked again where it stopped, the reader still fails: what it decoded of the cut
        // frame is not the file's audio.
        Samples const again = read(reader, lastFrame, 1152);
        EXPECT_FALSE(again.ok) << readFirst;
        EXPECT_TRUE(std::all_of(again.channels[0].begin(), again.channels[0].end(), [](float v) { return v == 0.0f; }))
            << readFirst;
    }
}

TEST_F(MP3FileReaderTest, OpeningAndReadingTheFirstSecondReadTheFileInLargePieces)
{
    // Thousands of frames, whose headers alone would take several reads each if they were
    // looked for and walked a few bytes per read.
    std::vector<unsigned char> const frames = mp3test::readFile(mp3test::dataPath(untaggedMono));
    long long const framesPerCopy = static_cast<long long>(mp3test::splitFrames(frames).size());
    std::vector<unsigned char> bytes;
    long long frameCount = 0;
    for (; frameCount < 4000; frameCount += framesPerCopy)
        bytes.insert(bytes.end(), frames.begin(), frames.end());
    File const file = write("long.mp3", bytes);

    long long const before = readCallsSoFar();
    if (before < 0)
        GTEST_SKIP() << "the system does not count read calls here";
    auto const reader = AudioFileReader::CreateReaderFor(file);
    ASSERT_NE(reader, nullptr);
    Samples const firstSecond = read(*reader, 0, 44100);
    long long const calls = readCallsSoFar() - before;

    EXPECT_TRUE(firstSecond.ok);
    EXPECT_EQ(reader->GetLengthInSamples(), frameCount * 1152);
    // Each buffer's worth of the file once, and a few more for the start of the audio, the
    // first second and the count itself.
    EXPECT_LE(calls, static_cast<long long>(bytes.size()) / BufferedInputStream::DefaultBufferSize + 20)
        << frameCount << " frames";
}

TEST_F(MP3FileReaderTest, SequentialReadsInPiecesEqualOneRead)
{
    for (char const* name : {taggedStereo, lowRate})
    {
        MP3FileReader whole(dataFile(name));
        Samples const expected = readAll(whole);

        MP3FileReader pieces(dataFile(name));
        unsigned long long const length = static_cast<unsigned long long>(pieces.GetLengthInSamples());
        unsigned long long const sizes[] = {1, 575, 1152, 17, 3001, 576, 4096};
        Samples joined;
        for (unsigned long long position = 0, piece = 0; position < length; ++piece)
        {
            unsigned long long const count = std::min(sizes[piece % std::size(sizes)], length - position);
            Samples const part = read(pieces, position, count);
            ASSERT_TRUE(part.ok) << name << " at " << position;
            for (int channel = 0; channel < 2; ++channel)
                joined.channels[channel].insert(joined.channels[channel].end(), part.channels[channel].begin(),
                                                part.channels[channel].end());
            position += count;
        }
        EXPECT_EQ(joined.channels[0], expected.channels[0]) << name;
        EXPECT_EQ(joined.channels[1], expected.channels[1]) << name;
    }
}

/** Reads backwards and forwards from frame boundaries, a sample before one, frame middles,
    the first and the last frame give what one sequential read gave there. */
void expectReadsAnywhereAsInTheSequentialRead(File const& file, long long frame, std::string const& what)
{
    MP3FileReader sequential(file);
    Samples const expected = readAll(sequential);
    ASSERT_TRUE(expected.ok) << what;
    long long const length = sequential.GetLengthInSamples();

    MP3FileReader reader(file);
    for (long long const position : {7 * frame, 7 * frame - 1, length - frame, 3 * frame + frame / 2, 0LL, frame,
                                     2 * frame - 1, length - 1, 13 * frame + 100, 4 * frame, 12 * frame, length / 2})
    {
        unsigned long long const count = std::min(1500LL, length - position);
        Samples const part = read(reader, static_cast<unsigned long long>(position), count);
        ASSERT_TRUE(part.ok) << what << " at " << position;
        for (unsigned int channel = 0; channel < reader.GetNumChannels(); ++channel)
            expectWithinOneStep(part.channels[channel], count, expected.channels[channel],
                                static_cast<std::size_t>(position), what + " at " + std::to_string(position));
    }
}

TEST_F(MP3FileReaderTest, ReadsAtAnyPositionEqualTheSequentialRead)
{
    struct Case
    {
        char const* name;
        long long frame;
    };
    for (Case const c : {Case{taggedStereo, 1152}, Case{lowRate, 576}, Case{layer1, 384}, Case{freeFormat, 1152}})
        expectReadsAnywhereAsInTheSequentialRead(dataFile(c.name), c.frame, c.name);
}

TEST_F(MP3FileReaderTest, SyncPatternsInFreeFormatFramesBeginNoFrame)
{
    std::vector<unsigned char> bytes = mp3test::readFile(mp3test::dataPath(freeFormat));
    // Headers of the stream's kind, with a bit rate and in free format by turns, where no
    // frame's main data lies: in the first frame, where the frames are measured when the file
    // is opened, and 100 bytes into each frame from the third on, where they are measured
    // after a seek.
    std::vector<unsigned char> const headers[] = {{bytes[0], bytes[1], 0x50, bytes[3]},
                                                  {bytes[0], bytes[1], bytes[2], bytes[3]}};
    ASSERT_EQ(bytes[2] & 0xF0, 0) << "free format";
    std::vector<std::size_t> places = {218};
    std::size_t frameStart = 0;
    for (int frame = 0; frameStart + 4 <= bytes.size(); ++frame)
    {
        if (frame >= 2)
            places.push_back(frameStart + 100);
        frameStart += 391 + ((bytes[frameStart + 2] >> 1) & 1);
    }
    ASSERT_EQ(frameStart, bytes.size());
    for (std::size_t i = 0; i < places.size(); ++i)
        std::copy(headers[i % 2].begin(), headers[i % 2].end(), bytes.begin() + static_cast<long>(places[i]));
    File const planted = write("planted.mp3", bytes);

    MP3FileReader original(dataFile(freeFormat));
    MP3FileReader reader(planted);
    ASSERT_EQ(original.GetLengthInSamples(), 68 * 1152);
    EXPECT_EQ(reader.GetLengthInSamples(), original.GetLengthInSamples());
    Samples const decoded = readAll(reader);
    // The sequential read ends where the frames end, and the planted bytes were no audio.
    EXPECT_TRUE(decoded.ok);
    Samples const expected = readAll(original);
    EXPECT_EQ(decoded.channels[0], expected.channels[0]);
    EXPECT_EQ(decoded.channels[1], expected.channels[1]);
    expectReadsAnywhereAsInTheSequentialRead(planted, 1152, "planted");
}

TEST_F(MP3FileReaderTest, ReadingPastTheEndGivesSilenceAndFails)
{
    MP3FileReader reader(dataFile(lowRate));
    unsigned long long const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    Samples const expected = readAll(reader);

    Samples const across = read(reader, length - 100, 300);
    EXPECT_FALSE(across.ok);
    expectWithinOneStep(across.channels[0], 100, expected.channels[0], length - 100, "last samples");
    EXPECT_TRUE(std::all_of(across.channels[0].begin() + 100, across.channels[0].end(), [](float v) { return v == 0.0f; }));

    for (unsigned long long const start : {length, length + 5000})
    {
        Samples const beyond = read(reader, start, 50);
        EXPECT_FALSE(beyond.ok);
        EXPECT_TRUE(std::all_of(beyond.channels[0].begin(), beyond.channels[0].end(), [](float v) { return v == 0.0f; }));
    }
    // And the file can still be read from anywhere.
    Samples const again = read(reader, 10, 2000);
    EXPECT_TRUE(again.ok);
    expectWithinOneStep(again.channels[0], 2000, expected.channels[0], 10, "after the end");
}

TEST_F(MP3FileReaderTest, MonoFileFillsOnlyTheFirstOfTwoChannels)
{
    MP3FileReader reader(dataFile(untaggedMono));
    Samples const expected = read(reader, 0, 5000);
    AudioBuffer buffer(2, 5000);
    std::fill(buffer.GetWritePointer(1), buffer.GetWritePointer(1) + 5000, 0.5f);
    ASSERT_TRUE(reader.ReadSamples(buffer, 0, 5000, 0));
    EXPECT_TRUE(std::equal(expected.channels[0].begin(), expected.channels[0].end(), buffer.GetReadPointer(0)));
    EXPECT_TRUE(std::all_of(buffer.GetReadPointer(1), buffer.GetReadPointer(1) + 5000, [](float v) { return v == 0.5f; }));
}

/** The first frames of a tone stream. */
struct Part
{
    char const* name;
    int frames = toneFrames;
};

std::vector<unsigned char> partBytes(Part const& part)
{
    std::vector<mp3test::Frame> frames = mp3test::splitFrames(mp3test::readFile(mp3test::dataPath(part.name)));
    frames.resize(static_cast<std::size_t>(part.frames));
    return mp3test::join(frames);
}

/** The parts one after the other: one stream that changes channel mode where they meet. */
std::vector<unsigned char> joinStreams(std::vector<Part> const& parts)
{
    std::vector<unsigned char> bytes;
    for (Part const& part : parts)
    {
        std::vector<unsigned char> const more = partBytes(part);
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

TEST_F(MP3FileReaderTest, ChannelModeChangesKeepNothingStale)
{
    struct Case
    {
        char const* what;
        std::vector<Part> parts;
    };
    for (Case const& c : {
             Case{"stereo then mono", {{toneStereo}, {toneMono}, {toneStereo}}},
             // The widest frame counts, not the first.
             Case{"mono first", {{toneMono}, {toneStereo}}},
             Case{"mono and equal channels", {{toneMono}, {toneEqualChannels}, {toneMono}, {toneEqualChannels}}},
             // Mono cut off while it sounds: none of it may reach the second channel.
             Case{"mono cut short", {{toneStereo, 8}, {toneMono, 9}, {toneStereo}}},
         })
    {
        MP3FileReader reader(write("modes.mp3", joinStreams(c.parts)));
        ASSERT_EQ(reader.GetNumChannels(), 2u) << c.what;
        long long frames = 0;
        for (Part const& part : c.parts)
            frames += part.frames;
        ASSERT_EQ(reader.GetLengthInSamples(), frames * 1152) << c.what;
        Samples const decoded = readAll(reader);
        EXPECT_TRUE(decoded.ok) << c.what;

        std::size_t start = 0;
        bool previousIsMono = false;
        for (Part const& part : c.parts)
        {
            MP3FileReader alone(write("part.mp3", partBytes(part)));
            Samples const expected = readAll(alone);
            std::size_t const end = start + expected.channels[0].size();
            bool const mono = alone.GetNumChannels() == 1;
            std::string const what = std::string(c.what) + ": " + part.name;
            if (mono)
            {
                EXPECT_TRUE(std::equal(decoded.channels[0].begin() + static_cast<long>(start),
                                       decoded.channels[0].begin() + static_cast<long>(end),
                                       decoded.channels[1].begin() + static_cast<long>(start)))
                    << what;
            }
            // A second channel that begins after mono frames starts from silence, as the
            // part alone does: nothing of the mono signal or of an earlier stereo part in it.
            if (previousIsMono && !mono)
                expectWithinOneStep(std::vector<float>(decoded.channels[1].begin() + static_cast<long>(start),
                                                       decoded.channels[1].begin() + static_cast<long>(end)),
                                    end - start, expected.channels[1], 0, what + ", second channel");
            // From its second frame on, a part no longer hears the one before it (the synthesis
            // ring is at another phase, which rounds differently).
            for (int channel = 0; channel < 2; ++channel)
            {
                float largest = 0.0f;
                for (std::size_t i = start + 1152; i < end; ++i)
                    largest = std::max(largest, std::fabs(decoded.channels[channel][i] -
                                                          expected.channels[mono ? 0 : channel][i - start]));
                EXPECT_LE(largest, 1e-6f) << what << ", channel " << channel;
            }
            start = end;
            previousIsMono = mono;
        }
    }
}

TEST_F(MP3FileReaderTest, SeeksAcrossChannelModeChangesKeepNothingStale)
{
    File const file = write("modes.mp3", joinStreams({{toneStereo}, {toneMono}, {toneStereo}}));
    MP3FileReader sequential(file);
    Samples const expected = readAll(sequential);
    long long constexpr frame = 1152;
    long long constexpr monoStart = toneFrames * frame;
    long long constexpr monoEnd = 2 * monoStart;

    // Into the mono part from either side, and out of it into the stereo parts.
    MP3FileReader reader(file);
    for (long long const position : {monoStart + 5 * frame, 3 * frame, monoEnd - frame / 2, monoStart + 100,
                                     monoEnd + 4 * frame, monoStart - 700, monoEnd + 7 * frame + 3})
    {
        unsigned long long const count = 3000;
        Samples const part = read(reader, static_cast<unsigned long long>(position), count);
        ASSERT_TRUE(part.ok) << position;
        for (int channel = 0; channel < 2; ++channel)
            expectWithinOneStep(part.channels[channel], count, expected.channels[channel],
                                static_cast<std::size_t>(position), "at " + std::to_string(position));
        for (long long i = std::max(position, monoStart); i < std::min<long long>(position + count, monoEnd); ++i)
            ASSERT_EQ(part.channels[0][static_cast<std::size_t>(i - position)],
                      part.channels[1][static_cast<std::size_t>(i - position)])
                << "sample " << i << " read from " << position;
    }
}

// Broadcast archives name Layer II files .mp2; any layer may come under any of the names.
TEST_F(MP3FileReaderTest, EveryNameOfMPEGAudioOpensThroughTheMP3Reader)
{
    struct Case
    {
        char const* vector;
        char const* name;
    };
    for (Case const& c : {Case{"l2-fl10", "take.mp2"}, Case{"l2-fl13", "take.MPA"}, Case{"l1-fl4", "take.mp1"},
                          Case{"M2L3_compl24", "take.m2a"}, Case{"l2-fl10", "take.mp3"}, Case{"l3-si", "take.mpa"}})
    {
        std::string const bit = mp3test::dataPath(std::string(c.vector) + ".bit");
        File const file = write(c.name, mp3test::readFile(bit));
        EXPECT_TRUE(AudioFilesManager::CanHandleThisFile(file)) << c.name;
        auto const reader = AudioFileReader::CreateReaderFor(file);
        ASSERT_NE(reader, nullptr) << c.name;
        EXPECT_EQ(reader->GetMetadata().formatName, String(AudioFileFormats::MP3Type)) << c.name;
        MP3FileReader direct(File(String(bit.c_str())));
        EXPECT_EQ(reader->GetLengthInSamples(), direct.GetLengthInSamples()) << c.name;
        Samples const samples = readAll(*reader);
        EXPECT_TRUE(samples.ok) << c.name;
        EXPECT_EQ(samples.channels[0], readAll(direct).channels[0]) << c.name;
    }
}

TEST_F(MP3FileReaderTest, FileWithoutFramesIsRefused)
{
    ScopedNotificationType const toStandardError(ConsoleLog::NotificationType::StandardError);
    for (auto const& [name, bytes] : std::vector<std::pair<std::string, std::vector<unsigned char>>>{
             {"text.mp3", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'}},
             {"empty.mp3", {}},
             {"tag-only.mp3", {'I', 'D', '3', 4, 0, 0, 0, 0, 0, 2, 'a', 'b'}},
         })
    {
        File const file = write(name, bytes);
        testing::internal::CaptureStderr();
        EXPECT_THROW(AudioFileReader::CreateReaderFor(file), Exception) << name;
        std::string const printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("file \"" + file.GetFullPathName().ToStdString() + "\" is not a valid MP3 file"),
                  std::string::npos)
            << printed;
    }
}

// Under the sanitizers this also shows that damaged data is never read outside a buffer.
TEST_F(MP3FileReaderTest, DamagedFilesDecodeSafely)
{
    std::vector<unsigned char> const original = mp3test::readFile(mp3test::dataPath(taggedStereo));
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round)
    {
        std::vector<unsigned char> bytes = original;
        std::uniform_int_distribution<std::size_t> position(0, bytes.size() - 1);
        std::uniform_int_distribution<int> value(0, 255);
        for (int i = 0; i < 8 << (round % 4); ++i)
            bytes[position(random)] = static_cast<unsigned char>(value(random));
        if (round % 3 == 2)
            bytes.resize(position(random));
        File const file = write("damaged.mp3", bytes);

        ScopedNotificationType const quiet(ConsoleLog::NotificationType::StandardError);
        testing::internal::CaptureStderr();
        std::unique_ptr<AudioFileReader> reader;
        try
        {
            reader = AudioFileReader::CreateReaderFor(file);
        }
        catch (Exception const&)
        {
        }
        testing::internal::GetCapturedStderr();
        if (reader == nullptr)
            continue;
        unsigned long long const length = static_cast<unsigned long long>(reader->GetLengthInSamples());
        Samples const all = read(*reader, 0, length + 1000);
        for (float const v : all.channels[0])
            ASSERT_TRUE(std::isfinite(v)) << "round " << round;
        for (unsigned long long start : {length / 2, length / 3, length - 1})
            read(*reader, start, 2000);
    }
}

} // namespace
