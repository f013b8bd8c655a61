#include "zet/audiofiles/formats/MP3FileReader.h"
#include "zet/containers/AudioBuffer.h"
#include "mp3/MP3TestStreams.h"
#include "support/FileContents.h"
#include "support/ReferenceDecoders.h"
#include "support/RunProgram.h"
#include "support/TemporaryDirectory.h"
#include "support/WavBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <utility>
#include <string>
#include <vector>

// MPEG files as they are found: lame files joined with cat, each with its Info frame, and
// streams with damaged bytes between frames. Judged against madplay, run as a black box, and
// against our own decoding of the clean stream.

namespace
{

char const* const LamePath = "/usr/bin/lame";
long long constexpr FrameSamples = 1152;

struct Decoding
{
    unsigned int numChannels = 0;
    long long length = 0;
    std::vector<float> channels[2];
    bool ok = false;
};

Decoding decode(std::string const& path)
{
    zet::MP3FileReader reader(zet::File(zet::String(path.c_str())));
    Decoding decoding;
    decoding.numChannels = reader.GetNumChannels();
    decoding.length = reader.GetLengthInSamples();
    auto const length = static_cast<unsigned long long>(decoding.length);
    zet::AudioBuffer buffer(decoding.numChannels, length);
    decoding.ok = reader.ReadSamples(buffer, 0, length, 0);
    for (unsigned int channel = 0; channel < decoding.numChannels; ++channel)
        decoding.channels[channel].assign(buffer.GetReadPointer(channel), buffer.GetReadPointer(channel) + length);
    return decoding;
}

long long sixteenBits(float sample)
{
    return std::clamp(std::llround(sample * 32768.0), -32768LL, 32767LL);
}

/** The samples of a decoding with their channels interleaved, as a reference decoder gives them. */
std::vector<float> interleaved(Decoding const& decoding)
{
    std::vector<float> samples;
    for (std::size_t i = 0; i < static_cast<std::size_t>(decoding.length); ++i)
        for (unsigned int channel = 0; channel < decoding.numChannels; ++channel)
            samples.push_back(decoding.channels[channel][i]);
    return samples;
}

/** The largest difference in 16-bit steps between count samples per channel of ours from
    ourStart and of a reference (channels interleaved) from referenceStart, leaving out the
    samples of a channel for which leaveOut(sample of ours, channel) holds. */
long long largestDifference(Decoding const& ours, long long ourStart, std::vector<float> const& reference,
                            long long referenceStart, long long count,
                            std::function<bool(long long, unsigned int)> const& leaveOut = {})
{
    long long largest = 0;
    for (long long i = 0; i < count; ++i)
        for (unsigned int channel = 0; channel < ours.numChannels; ++channel)
        {
            if (leaveOut && leaveOut(ourStart + i, channel))
                continue;
            auto const ourSample = ours.channels[channel][static_cast<std::size_t>(ourStart + i)];
            auto const referenceSample =
                reference[static_cast<std::size_t>((referenceStart + i) * ours.numChannels + channel)];
            largest = std::max(largest, std::llabs(sixteenBits(ourSample) - sixteenBits(referenceSample)));
        }
    return largest;
}

class FoundStreamsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (char const* program : {LamePath, zet::test::MadplayPath, zet::test::FfmpegPath})
            if (!std::filesystem::exists(program))
                GTEST_SKIP() << program << " is needed to make the streams and decode them for reference";
    }

    /** A lame file with its Info frame: rising tones, another in each channel, so that a
        frame out of place shows. */
    std::vector<unsigned char> encode(std::string const& name, unsigned int channels, double seconds)
    {
        unsigned int constexpr rate = 44100;
        auto const frames = static_cast<unsigned int>(seconds * rate);
        std::string const source = directory / (name + ".wav");
        std::string const stream = directory / (name + ".mp3");
        zet::test::WriteAllBytes(
            source, zet::test::PcmWav(channels, rate, 16, frames, [&](unsigned int i, unsigned int c) {
                double const t = static_cast<double>(i) / rate;
                double const start = c == 0 ? 300.0 : 900.0;
                return std::lround(9000.0 * std::sin(2 * std::numbers::pi * (start + 200.0 * t) * t));
            }));
        std::vector<std::string> arguments{"--quiet", "-b", channels == 1 ? "64" : "128"};
        if (channels == 1)
            arguments.insert(arguments.end(), {"-m", "m"});
        arguments.insert(arguments.end(), {source, stream});
        auto const encoding = zet::test::RunProgram(LamePath, arguments);
        EXPECT_EQ(encoding.status, 0) << encoding.err;
        return mp3test::readFile(stream);
    }

    std::string write(std::string const& name, std::vector<unsigned char> const& bytes)
    {
        std::string const path = directory / name;
        zet::test::WriteAllBytes(path, bytes);
        return path;
    }

    zet::test::TemporaryDirectory directory;
};

std::vector<unsigned char> concatenated(std::vector<std::vector<unsigned char>> const& parts)
{
    std::vector<unsigned char> bytes;
    for (auto const& part : parts)
        bytes.insert(bytes.end(), part.begin(), part.end());
    return bytes;
}

TEST_F(FoundStreamsTest, JoinedFilesAreDecodedWholeAsMadplayDecodesThem)
{
    std::vector<unsigned char> const stereo = encode("stereo", 2, 1.0);
    std::vector<unsigned char> const mono = encode("mono", 1, 0.7);
    long long const stereoFrames = static_cast<long long>(mp3test::splitFrames(stereo).size());
    long long const monoFrames = static_cast<long long>(mp3test::splitFrames(mono).size());
    struct Case
    {
        char const* what;
        std::vector<std::vector<unsigned char>> parts;
        /** Every frame but the very first tag frame. */
        long long frames;
    };
    for (Case const& c : {
             Case{"three stereo files", {stereo, stereo, stereo}, 3 * stereoFrames - 1},
             Case{"two mono files", {mono, mono}, 2 * monoFrames - 1},
             Case{"stereo, mono, stereo", {stereo, mono, stereo}, 2 * stereoFrames + monoFrames - 1},
         })
    {
        std::vector<unsigned char> const bytes = concatenated(c.parts);
        std::string const path = write("joined.mp3", bytes);
        Decoding const ours = decode(path);
        EXPECT_TRUE(ours.ok) << c.what;
        ASSERT_EQ(ours.length, c.frames * FrameSamples) << c.what;

        zet::test::ReferenceDecoding const madplay = zet::test::DecodeWithMadplay(path, ours.numChannels == 2);
        ASSERT_TRUE(madplay.error.empty()) << madplay.error;
        ASSERT_EQ(madplay.samples.size(), static_cast<std::size_t>(ours.length) * ours.numChannels) << c.what;
        // madplay's second channel goes on where it stopped before a mono passage; ours begins
        // from silence, as the conformance reference has it. Those frames are left out.
        std::vector<mp3test::Frame> frames = mp3test::splitFrames(bytes);
        frames.erase(frames.begin());
        auto const isMono = [&](std::size_t frame) { return (frames[frame][3] >> 6) == 3; };
        auto const secondChannelBegins = [&](std::size_t frame) {
            return frame > 0 && isMono(frame - 1) && !isMono(frame);
        };
        long long const largest =
            largestDifference(ours, 0, madplay.samples, 0, ours.length, [&](long long sample, unsigned int channel) {
                return channel == 1 && secondChannelBegins(static_cast<std::size_t>(sample / FrameSamples));
            });
        std::printf("%s: %lld samples per channel, max difference from madplay %lld\n", c.what, ours.length, largest);
        EXPECT_LE(largest, 1) << c.what;

        // A seek lands on the frame it asks for, a tag frame in the middle counting as one.
        zet::MP3FileReader reader(zet::File(zet::String(path.c_str())));
        long long const secondFile = static_cast<long long>(mp3test::splitFrames(c.parts[0]).size()) - 1;
        for (long long const position : {secondFile * FrameSamples - 100, secondFile * FrameSamples + 700,
                                         (secondFile + 5) * FrameSamples + 3, 2 * FrameSamples})
        {
            unsigned long long constexpr count = 3000;
            zet::AudioBuffer part(ours.numChannels, count);
            ASSERT_TRUE(reader.ReadSamples(part, 0, count, static_cast<unsigned long long>(position))) << position;
            for (unsigned int channel = 0; channel < ours.numChannels; ++channel)
                for (unsigned long long i = 0; i < count; ++i)
                    ASSERT_NEAR(part.GetReadPointer(channel)[i],
                                ours.channels[channel][static_cast<std::size_t>(position) + i], 1.0 / 32768)
                        << c.what << ": read from " << position << ", sample " << i;
        }
    }
}

/** Bytes as damage leaves them: any value, sync patterns included. */
std::vector<unsigned char> damagedBytes(std::size_t size)
{
    std::mt19937 random(static_cast<unsigned int>(size));
    std::vector<unsigned char> bytes(size);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

TEST_F(FoundStreamsTest, JunkBetweenFramesIsPassedOverAndEveryFrameAfterItDecoded)
{
    std::vector<unsigned char> const clean = encode("clean", 2, 3.0);
    std::string const cleanPath = write("clean.mp3", clean);
    Decoding const expected = decode(cleanPath);
    ASSERT_TRUE(expected.ok);
    std::vector<mp3test::Frame> const frames = mp3test::splitFrames(clean);
    // Before audio frame 50, counted from 0 after the Info frame.
    long long constexpr junkFrame = 50;
    std::size_t junkAt = 0;
    for (std::size_t i = 0; i <= junkFrame; ++i)
        junkAt += frames[i].size();

    for (std::size_t const junkSize : {1024, 40 * 1024, 48 * 1024, 1024 * 1024})
    {
        std::vector<unsigned char> bytes = clean;
        std::vector<unsigned char> const junk = damagedBytes(junkSize);
        bytes.insert(bytes.begin() + static_cast<long>(junkAt), junk.begin(), junk.end());
        std::string const path = write("junk.mp3", bytes);
        std::string const what = std::to_string(junkSize) + " bytes of junk";

        // What the reader counts at opening, it delivers.
        Decoding const ours = decode(path);
        EXPECT_TRUE(ours.ok) << what;
        ASSERT_EQ(ours.length, expected.length) << what;

        // Before the junk, the clean stream; a frame whose bit reservoir reaches into the junk
        // is silent (at most two here), and from the frame after the first one decoded again,
        // the clean stream.
        long long firstDecoded = junkFrame;
        auto const frameIsSilent = [&](long long frame) {
            return std::all_of(ours.channels[0].begin() + frame * FrameSamples,
                               ours.channels[0].begin() + (frame + 1) * FrameSamples,
                               [](float v) { return v == 0.0f; });
        };
        while (firstDecoded < junkFrame + 3 && frameIsSilent(firstDecoded))
            ++firstDecoded;
        EXPECT_LT(firstDecoded, junkFrame + 3) << what;
        std::vector<float> const cleanSamples = interleaved(expected);
        EXPECT_EQ(largestDifference(ours, 0, cleanSamples, 0, junkFrame * FrameSamples), 0) << what;
        long long const decodedAgain = (firstDecoded + 1) * FrameSamples;
        EXPECT_LE(largestDifference(ours, decodedAgain, cleanSamples, decodedAgain, ours.length - decodedAgain), 1)
            << what;

        // The reference decoders pass over the junk too, though each drops or garbles a frame
        // or two next to it: the frames that follow agree, counted from the end.
        long long const tail = ours.length - (firstDecoded + 2) * FrameSamples;
        for (auto const& [name, reference] : {std::pair{"ffmpeg", zet::test::DecodeWithFfmpeg(path)},
                                              std::pair{"madplay", zet::test::DecodeWithMadplay(path)}})
        {
            ASSERT_TRUE(reference.error.empty()) << reference.error;
            auto const referenceLength = static_cast<long long>(reference.samples.size() / 2);
            ASSERT_GE(referenceLength, tail) << what;
            long long const largest =
                largestDifference(ours, ours.length - tail, reference.samples, referenceLength - tail, tail);
            std::printf("%s: the last %lld of %lld samples per channel, max difference from %s %lld\n", what.c_str(),
                        tail, ours.length, name, largest);
            // In the megabyte of junk madplay takes a header for a dual-channel frame, loses the
            // stream's second channel and ends with a part of a frame: it no longer judges.
            if (junkSize < 1024 * 1024 || std::string(name) != "madplay")
            {
                EXPECT_LE(largest, 1) << what << ", against " << name;
            }
        }
    }
}

} // namespace
