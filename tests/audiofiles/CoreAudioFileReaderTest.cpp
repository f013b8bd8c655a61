/*
 * Checks the reader that decodes files through SoundFileDecoder, against test files whose samples
 * follow a formula computed here. Encoded FLAC and Ogg files must load like their source, exactly
 * or within a signal-to-noise bound; a RecordingReader that logs every seek and decode request
 * shows how reads are cut into blocks and when the decoder is moved; and files that do not decode,
 * are cut short or shrink on disk must be refused or fail their read. Most tests skip when
 * SoundFileDecoder is not available, and one runs only then.
 */
#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/formats/CoreAudioFileReader.h"
#include "zet/audiofiles/formats/FlacFileReader.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/containers/AudioBufferReference.h"
#include "support/FileContents.h"
#include "support/ScopedNotificationType.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unistd.h>

using namespace zet;

namespace
{
std::string const dataDir = std::string(ZET_TEST_DATA_DIR) + "/sndfile/";
// Every test file used here holds this many frames per channel.
constexpr unsigned int fileFrames = 22000;

/** The 16-bit source of the files in tests/data/sndfile (same formula as make-files.py):
    a full-scale first frame, then a triangle of its own period per channel with a little noise. */
std::int16_t sourceSample(unsigned int frame, unsigned int channel)
{
    // Frame 0 takes the full-scale extremes so that a loss at either end of the range shows.
    if (frame == 0)
        return channel == 0 ? -32768 : 32767;
    // Each channel has its own period (1009 for channel 0, 1509 for channel 1), so swapped
    // channels differ.
    unsigned int const period = 1009 + 500 * channel;
    unsigned int const phase = frame % period;
    unsigned int const rise = phase < period / 2 ? phase : period - phase;
    // rise climbs from 0 to period / 2 and back, which maps to about -20000 to +20000. For frame 1
    // of channel 0: rise 1, 1 * 80000 / 1009 = 79, so triangle is -19921.
    int const triangle = static_cast<int>(rise * 4 * 20000 / period) - 20000;
    // The product wraps at 32 bits and two of its top bits give noise of 0 to 3; for frame 1 of
    // channel 0, (2654435761 >> 20) & 3 is 3, so the sample is -19921 + 3 = -19918.
    int const noise = static_cast<int>((static_cast<std::uint32_t>(frame * 2654435761u + channel * 40503u) >> 20) & 3);
    return static_cast<std::int16_t>(triangle + noise);
}

float sourceValue(unsigned int frame, unsigned int channel)
{
    // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just below 1.0.
    return static_cast<float>(sourceSample(frame, channel)) / 32768.0f;
}

char const* const withoutDecoder = "built without libsndfile: the fallback reader refuses every file";

struct EncodedFile
{
    char const* name;
    char const* formatName;
    int bitsPerSample; // 32 with float samples
    bool floatingPoint;
    double minimumSnrDb; // 0: lossless, every sample exact
};

class EncodedFiles : public testing::TestWithParam<EncodedFile>
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test body from running.
        if (!SoundFileDecoder::IsAvailable())
            GTEST_SKIP() << withoutDecoder;
    }
};

TEST_P(EncodedFiles, LoadLikeTheirSource)
{
    auto const& c = GetParam();
    File const file((dataDir + c.name).c_str());
    auto const reader = AudioFileReader::CreateReaderFor(file);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetFormatName(), c.formatName);
    EXPECT_EQ(reader->GetNumChannels(), 2u);
    EXPECT_EQ(reader->GetSampleRate(), 32000.0);
    EXPECT_EQ(reader->GetLengthInSamples(), static_cast<long long>(fileFrames));
    EXPECT_EQ(reader->GetBitsPerSample(), c.bitsPerSample);
    EXPECT_EQ(reader->IsFloatingPoint(), c.floatingPoint);
    // FLAC has a reader of its own where libFLAC is built in; the fallback names no extension.
    bool const ownReader = std::string(c.formatName) == "FLAC File" && FlacFileReader::IsAvailable();
    EXPECT_EQ(reader->GetDefaultFileExtensionForThisFormat(), ownReader ? ".flac" : "");

    AudioBuffer buffer(1, 1);
    // The buffer starts with one channel of one sample; the checks after the load show it was
    // resized to the file's shape.
    ASSERT_TRUE(buffer.LoadFromAudioFile(file));
    ASSERT_EQ(buffer.GetNumChannels(), 2u);
    ASSERT_EQ(buffer.GetNumSamples(), fileFrames);
    for (unsigned int channel = 0; channel < 2; ++channel)
    {
        double error = 0;
        double signal = 0;
        for (unsigned int frame = 0; frame < fileFrames; ++frame)
        {
            float const got = buffer.GetReadPointer(channel)[frame];
            float const wanted = sourceValue(frame, channel);
            // Lossless formats are compared sample by sample, stopping at the first difference.
            if (c.minimumSnrDb == 0)
            {
                ASSERT_EQ(got, wanted) << "channel " << channel << " frame " << frame;
            }
            error += (got - wanted) * static_cast<double>(got - wanted);
            signal += wanted * static_cast<double>(wanted);
        }
        // A lossy codec comes close; channels swapped or shifted by one frame do not.
        if (c.minimumSnrDb > 0)
        {
            // The ratio is 10 * log10 of signal energy over error energy; a bound of 30 dB means
            // the error energy stays under a thousandth of the signal's.
            EXPECT_GT(10 * std::log10(signal / error), c.minimumSnrDb) << "channel " << channel;
        }
    }
}

TEST_P(EncodedFiles, OneChannelLoads)
{
    AudioBuffer whole(1, 1);
    AudioBuffer second(1, 1);
    File const file((dataDir + GetParam().name).c_str());
    ASSERT_TRUE(whole.LoadFromAudioFile(file));
    // The second argument loads channel 1 alone, which must match that channel of the full load
    // frame for frame.
    ASSERT_TRUE(second.LoadFromAudioFile(file, 1));
    ASSERT_EQ(second.GetNumSamples(), fileFrames);
    for (unsigned int frame = 0; frame < fileFrames; ++frame)
        ASSERT_EQ(second.GetReadPointer(0)[frame], whole.GetReadPointer(1)[frame]) << frame;
}

INSTANTIATE_TEST_SUITE_P(FromFfmpeg, EncodedFiles,
                         testing::Values(EncodedFile{"triangles.flac", "FLAC File", 16, false, 0},
                                         EncodedFile{"triangles.ogg", "OGG File", 32, true, 30}),
                         [](auto const& info) {
                             std::string const name = info.param.formatName;
                             // Test names take the format name's first word: "FLAC" and "OGG".
                             return name.substr(0, name.find(' '));
                         });

/** Sees every request the reader makes of its decoder. */
class RecordingReader : public CoreAudioFileReader
{
public:
    using CoreAudioFileReader::CoreAudioFileReader;

    std::vector<long long> seeks;
    std::vector<long long> requests;

protected:
    // Each override logs the call and then hands it to the base reader, so decoding itself is
    // unchanged.
    bool seekDecoder(long long frame) override
    {
        seeks.push_back(frame);
        return CoreAudioFileReader::seekDecoder(frame);
    }
    long long decodeFrames(int* frames, long long numFrames) override
    {
        requests.push_back(numFrames);
        return CoreAudioFileReader::decodeFrames(frames, numFrames);
    }
};

class DecoderRequests : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!SoundFileDecoder::IsAvailable())
            GTEST_SKIP() << withoutDecoder;
    }

    /** Reads frames [start, start + count) and checks them against the source; frames
        past the end of the file must be zeros. */
    void readAndCheck(unsigned long long start, unsigned long long count)
    {
        AudioBuffer buffer(2, count);
        // Every sample is first set to 0.5, so a frame the reader leaves unwritten shows instead
        // of passing as a zero.
        std::vector<float> const stale(count, 0.5f);
        for (unsigned int channel = 0; channel < 2; ++channel)
            buffer.CopyFrom(channel, 0, stale.data(), count, 1.0f);
        ASSERT_TRUE(reader.ReadSamples(buffer, 0, count, start));
        for (unsigned int channel = 0; channel < 2; ++channel)
            for (unsigned long long i = 0; i < count; ++i)
            {
                auto const frame = static_cast<unsigned int>(start + i);
                float const wanted = frame < fileFrames ? sourceValue(frame, channel) : 0.0f;
                ASSERT_EQ(buffer.GetReadPointer(channel)[i], wanted) << "channel " << channel << " frame " << frame;
            }
    }

    // Each test gets a fresh reader on the FLAC file, its decoder standing at frame 0.
    RecordingReader reader{File((dataDir + "triangles.flac").c_str())};
};

TEST_F(DecoderRequests, ContinuingReadsNeedNoSeek)
{
    // 10000 frames go as one 8192-frame block and 1808 more; the second read starts where the
    // first ended, so no seek is made.
    readAndCheck(0, 10000);
    readAndCheck(10000, 10000);
    EXPECT_TRUE(reader.seeks.empty());
    EXPECT_EQ(reader.requests, (std::vector<long long>{8192, 1808, 8192, 1808}));
}

TEST_F(DecoderRequests, LongReadsGoInBlocksOf8192Frames)
{
    readAndCheck(0, 20000);
    // 20000 = 2 * 8192 + 3616.
    EXPECT_EQ(reader.requests, (std::vector<long long>{8192, 8192, 3616}));
}

TEST_F(DecoderRequests, JumpsSeekOnce)
{
    // The fresh decoder stands at 0, so 15000 needs a seek; 15100 follows on from the first read,
    // and 3 lies behind it.
    readAndCheck(15000, 100);
    readAndCheck(15100, 100);
    readAndCheck(3, 10);
    EXPECT_EQ(reader.seeks, (std::vector<long long>{15000, 3}));
}

TEST_F(DecoderRequests, FramesPastTheEndAreZerosWithoutAskingTheDecoder)
{
    // Frames 21000 to 23999: only the 1000 up to the end of the file are requested, and the other
    // 2000 are zeros written by the reader.
    readAndCheck(21000, 3000);
    EXPECT_EQ(reader.requests, (std::vector<long long>{1000}));
    // A read wholly past the end neither seeks nor asks for frames.
    readAndCheck(30000, 10);
    EXPECT_EQ(reader.seeks, (std::vector<long long>{21000}));
    EXPECT_EQ(reader.requests.size(), 1u);
}

TEST_F(DecoderRequests, ChannelsWithoutDestinationAreSkipped)
{
    AudioBuffer storage(1, 100);
    AudioBufferReference view;
    view.Resize(2, 100);
    // Both channels start without storage after Resize; only channel 1 is given one.
    view.ReferenceExternalChannel(1, storage, 0); // channel 0 refers to nothing
    ASSERT_TRUE(reader.ReadSamples(view, 0, 100, 500));
    for (unsigned int i = 0; i < 100; ++i)
        ASSERT_EQ(storage.GetReadPointer(0)[i], sourceValue(500 + i, 1)) << i;
}

class RefusedFiles : public testing::Test
{
protected:
    File write(std::string const& name, std::vector<unsigned char> const& bytes)
    {
        zet::test::WriteAllBytes(directory / name, bytes);
        return File((directory / name).c_str());
    }

    std::vector<unsigned char> flacBytes(std::size_t count) const
    {
        // The first count bytes of the shipped FLAC file, or all of it when count is larger.
        auto bytes = zet::test::ReadAllBytes(dataDir + "triangles.flac");
        bytes.resize(std::min(count, bytes.size()));
        return bytes;
    }

    // Console notifications go to standard error while the fixture lives, so CaptureStderr catches
    // the refusal messages.
    ScopedNotificationType toStandardError{ConsoleLog::NotificationType::StandardError};
    zet::test::TemporaryDirectory directory;
};

TEST_F(RefusedFiles, UndecodableFilesAreNotValidAudioFiles)
{
    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
        char const* formatName; // null: a file the platform reader is never given
        char const* refusal = " is not a valid audio file.";
    };
    // The format name follows the extension: notes.txt gives "TXT File", and README, having none,
    // gives " File".
    std::vector<Case> const cases = {
        {"notes.txt", {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'}, "TXT File"},
        {"empty.ogg", {}, "OGG File"},
        {"README", {'f', 'L', 'a', 'C'}, " File"},
        {"magic.flac", flacBytes(8), "FLAC File"},
        // FLAC bytes named as MP3 are the MP3 reader's, never the platform decoder's.
        {"flac.mp3", flacBytes(100000), nullptr, " is not a valid MP3 file"},
    };
    for (auto const& c : cases)
    {
        File const file = write(c.name, c.bytes);
        if (c.formatName != nullptr)
        {
            // A refused file keeps the format name its extension gives, but no channels and no
            // rate.
            CoreAudioFileReader reader(file);
            EXPECT_EQ(reader.GetFormatName(), c.formatName) << c.name;
            EXPECT_EQ(reader.GetNumChannels(), 0u) << c.name;
            EXPECT_EQ(reader.GetSampleRate(), 0.0) << c.name;
        }
        testing::internal::CaptureStderr();
        // CreateReaderFor throws, after printing the quoted full path followed by the refusal
        // text.
        EXPECT_THROW(AudioFileReader::CreateReaderFor(file), Exception) << c.name;
        std::string const printed = testing::internal::GetCapturedStderr();
        std::string const quoted = file.GetFullPathName().Quoted('"').ToStdString();
        EXPECT_NE(printed.find(quoted + c.refusal), std::string::npos) << printed;
        EXPECT_FALSE(AudioFilesManager::ReallyCanHandleThisFile(file)) << c.name;
    }
}

TEST_F(RefusedFiles, EveryFileIsRefusedWithoutDecoder)
{
    // Runs only in builds without libsndfile.
    if (SoundFileDecoder::IsAvailable())
        GTEST_SKIP() << "built with libsndfile";
    File const file((dataDir + "triangles.flac").c_str());
    EXPECT_FALSE(AudioFilesManager::ReallyCanHandleThisFile(file));
    CoreAudioFileReader reader(file);
    EXPECT_EQ(reader.GetFormatName(), "FLAC File");
    EXPECT_EQ(reader.GetNumChannels(), 0u);
}

/** The FLAC test file with the stream's 36-bit total (from the low half of byte 21) set to total. */
std::vector<unsigned char> withFlacTotal(std::vector<unsigned char> bytes, long long total)
{
    // The top 4 bits of the 36-bit total go into the low half of byte 21, whose high half is kept;
    // the lower 32 bits fill bytes 22 to 25, most significant first. Total 10000 gives 0 in that
    // low half and 00 00 27 10.
    bytes[21] = static_cast<unsigned char>((bytes[21] & 0xF0) | (total >> 32));
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = static_cast<unsigned char>(total >> (24 - 8 * i));
    return bytes;
}

TEST_F(RefusedFiles, FlacLengthsComeFromTheStream)
{
    if (!SoundFileDecoder::IsAvailable())
        GTEST_SKIP() << withoutDecoder;
    auto const whole = flacBytes(1 << 20);
    // An ID3 header with flags 0 and a size of 5 in its last four bytes, covering the five letters
    // after it, so the FLAC stream begins at byte 15.
    auto withId3Tag = std::vector<unsigned char>{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 5, 'a', 'b', 'c', 'd', 'e'};
    // The total is set before the tag is put in front, since withFlacTotal's offsets count from a
    // FLAC marker at byte 0.
    auto const underCounting = withFlacTotal(whole, 10000);
    withId3Tag.insert(withId3Tag.end(), underCounting.begin(), underCounting.end());
    struct Case
    {
        char const* name;
        std::vector<unsigned char> bytes;
    };
    // Every frame the stream holds, whatever the header counts.
    for (auto const& c : std::vector<Case>{
             {"total unknown, as written into a pipe", withFlacTotal(whole, 0)},
             {"total short of the stream", underCounting},
             {"total short of the stream, after an ID3 tag", withId3Tag},
         })
    {
        auto const reader = AudioFileReader::CreateReaderFor(write("counted.flac", c.bytes));
        ASSERT_EQ(reader->GetLengthInSamples(), static_cast<long long>(fileFrames)) << c.name;
        AudioBuffer buffer(2, fileFrames);
        ASSERT_TRUE(reader->ReadSamples(buffer, 0, fileFrames, 0)) << c.name;
        for (unsigned int channel = 0; channel < 2; ++channel)
            for (unsigned int frame = 0; frame < fileFrames; ++frame)
                ASSERT_EQ(buffer.GetReadPointer(channel)[frame], sourceValue(frame, channel)) << c.name << " frame " << frame;
    }
    // A stream that ends before the frames its header counts, or does not decode, is a
    // damaged copy: refused before anything is read from it.
    for (auto const& c : std::vector<Case>{
             {"header alone", flacBytes(42)},
             {"cut inside a frame", flacBytes(15000)},
             {"total beyond the stream", withFlacTotal(whole, fileFrames + 1)},
             {"total of 2^36 - 1", withFlacTotal(whole, (1LL << 36) - 1)},
             // Found by fuzzing: 541 bytes announcing 4282734064 frames, none decodable.
             {"claims 4 billion frames", zet::test::ReadAllBytes(dataDir + "claims-4-billion-frames.flac")},
         })
    {
        File const file = write("damaged.flac", c.bytes);
        // A refused FLAC reports no channels, and the manager turns it down too.
        EXPECT_EQ(CoreAudioFileReader(file).GetNumChannels(), 0u) << c.name;
        EXPECT_FALSE(AudioFilesManager::ReallyCanHandleThisFile(file)) << c.name;
    }
}

TEST_F(RefusedFiles, ReadsFailOnceTheFileHasShrunk)
{
    if (!SoundFileDecoder::IsAvailable())
        GTEST_SKIP() << withoutDecoder;
    // 1 << 20 bytes is more than the file holds, so the whole file is written.
    File const file = write("shrinking.flac", flacBytes(1 << 20));
    auto const reader = AudioFileReader::CreateReaderFor(file);
    ASSERT_EQ(reader->GetLengthInSamples(), static_cast<long long>(fileFrames));
    AudioBuffer block(2, fileFrames);
    ASSERT_TRUE(reader->ReadSamples(block, 0, 1000, 0));
    // Cut inside the frames still to come, while the reader is open.
    ASSERT_EQ(truncate(file.GetFullPathName().GetCharPointer().GetAddress(), 20000), 0);
    // Reading the rest, from frame 1000 on, must report failure rather than hand back zeros.
    EXPECT_FALSE(reader->ReadSamples(block, 0, fileFrames - 1000, 1000));
}
} // namespace
