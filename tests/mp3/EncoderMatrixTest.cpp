#include "zet/audiofiles/AudioFileReader.h"
#include "zet/containers/AudioBuffer.h"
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
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

// Streams that lame and twolame make from a generated signal, decoded by MP3FileReader and
// by a reference decoder run as a black box: every sample within 2 steps of 16 bits. Reads
// that start elsewhere give what the sequential read gave there.

namespace
{

enum class Encoder
{
    Lame,
    Twolame,
};

/** What the source holds. lame 3.100 ignores its block-type switches (--noshort,
    --allshort), so the signal chooses the blocks. */
enum class Signal
{
    Mixed,   // pink noise, then a sweep over the whole band with a tone, then attacks
    Steady,  // pink noise and tones rising and falling slowly: long blocks but at the ends
    Attacks, // an attack every 40 ms: short blocks in most granules
    Loud,    // square waves and noise up to full scale: the largest values, and clipping
};

/** ffmpeg, except where it cannot serve:
    - it refuses the free-format streams that lame and twolame make;
    - at 24 kHz it ends long band 17 at line 330, where the standard, lame, madplay and the
      24 kHz conformance stream end it at 332: lines 330 and 331 get band 18's gain, and
      where region 2 starts there its Huffman decoding goes astray (thousands of steps off). */
enum class Reference
{
    Ffmpeg,
    Madplay,
};

struct Row
{
    char const* name;
    std::vector<std::string> options;
    unsigned int rate;
    unsigned int channels = 2;
    Signal signal = Signal::Mixed;
    Encoder encoder = Encoder::Lame;
    Reference reference = Reference::Ffmpeg;
    /** Of the source when lame resamples it; else the stream's. */
    unsigned int sourceRate = 0;
};

double constexpr Seconds = 1.5;

/** Uniform in [-1, 1). */
double whiteSample(std::mt19937& random)
{
    return static_cast<double>(random()) / 2147483648.0 - 1.0;
}

/** Paul Kellet's economy filter over white noise: a spectrum within 1 dB of pink. */
class PinkNoise
{
public:
    explicit PinkNoise(unsigned int seed) : random(seed) {}

    double next()
    {
        double const white = whiteSample(random);
        b0 = 0.99765 * b0 + white * 0.0990460;
        b1 = 0.96300 * b1 + white * 0.2965164;
        b2 = 0.57000 * b2 + white * 1.0526913;
        return (b0 + b1 + b2 + white * 0.1848) / 10.0;
    }

private:
    std::mt19937 random;
    double b0 = 0.0;
    double b1 = 0.0;
    double b2 = 0.0;
};

/** Channels interleaved, within full scale; peaks of about 0.5 except in the loud signal. The
    channels share part of their noise, which gives joint stereo something to do. */
std::vector<float> makeSignal(Signal signal, unsigned int channels, unsigned int rate)
{
    double constexpr pi = std::numbers::pi;
    auto const frames = static_cast<unsigned int>(Seconds * rate);
    std::vector<float> samples(static_cast<std::size_t>(frames) * channels);
    PinkNoise shared(1);
    PinkNoise own[2] = {PinkNoise(2), PinkNoise(3)};
    std::mt19937 bursts(4);
    double const lowest = 50.0;
    double const highest = 0.48 * rate;
    for (unsigned int frame = 0; frame < frames; ++frame)
    {
        double const t = static_cast<double>(frame) / rate;
        double const common = shared.next();
        double const burst = whiteSample(bursts);
        for (unsigned int channel = 0; channel < channels; ++channel)
        {
            double const noise = 0.6 * common + 0.4 * own[channel].next();
            double const tone = 0.1 * std::sin(2 * pi * (channel == 0 ? 440.0 : 660.0) * t);
            // Every period seconds a burst that decays within a few milliseconds.
            auto const attack = [&](double period) { return 0.4 * burst * std::exp(-std::fmod(t, period) / 0.004); };
            double value = 0.0;
            switch (signal)
            {
            case Signal::Mixed:
                if (t < 0.5)
                {
                    value = noise;
                }
                else if (t < 1.0)
                {
                    // An exponential sweep from lowest to highest in half a second.
                    double const span = std::log(highest / lowest);
                    double const phase = 2 * pi * lowest * 0.5 / span * (std::exp((t - 0.5) / 0.5 * span) - 1.0);
                    value = 0.2 * std::sin(phase) + tone;
                }
                else
                {
                    value = attack(0.06);
                }
                break;
            case Signal::Steady:
                value = std::sin(pi * t / Seconds) * (noise + tone);
                break;
            case Signal::Attacks:
                value = attack(0.04) + 0.05 * noise;
                break;
            case Signal::Loud:
                value = std::clamp((tone > 0.0 ? 0.8 : -0.8) + 3.0 * noise, -1.0, 1.0);
                break;
            }
            samples[static_cast<std::size_t>(frame) * channels + channel] = static_cast<float>(value);
        }
    }
    return samples;
}

std::vector<unsigned char> sourceWav(Row const& row)
{
    unsigned int const rate = row.sourceRate != 0 ? row.sourceRate : row.rate;
    std::vector<float> const signal = makeSignal(row.signal, row.channels, rate);
    return zet::test::PcmWav(row.channels, rate, 16, static_cast<unsigned int>(signal.size() / row.channels),
                             [&](unsigned int frame, unsigned int channel) {
                                 return std::lround(32767.0f * signal[frame * row.channels + channel]);
                             });
}

std::string encoderPath(Encoder encoder)
{
    return encoder == Encoder::Lame ? "/usr/bin/lame" : "/usr/bin/twolame";
}

std::vector<std::string> encoderArguments(Row const& row, std::string const& source, std::string const& stream)
{
    std::vector<std::string> arguments{"--quiet"};
    if (row.encoder == Encoder::Lame)
    {
        // lame would pick a lower rate by itself for low bit rates.
        char kHz[16];
        std::snprintf(kHz, sizeof(kHz), "%g", row.rate / 1000.0);
        arguments.insert(arguments.end(), {"--resample", kHz});
    }
    arguments.insert(arguments.end(), row.options.begin(), row.options.end());
    arguments.insert(arguments.end(), {source, stream});
    return arguments;
}

/** Samples per channel in one frame: Layer III at the lower sampling frequencies carries half. */
long long samplesPerFrame(Row const& row)
{
    return row.encoder == Encoder::Lame && row.rate < 32000 ? 576 : 1152;
}

/** A sample on the 16-bit scale, as a 16-bit output would carry it. */
long long sixteenBits(float sample)
{
    return std::clamp(std::llround(sample * 32768.0), -32768LL, 32767LL);
}

class EncoderMatrixTest : public testing::TestWithParam<Row>
{
};

TEST_P(EncoderMatrixTest, DecodesLikeTheReferenceDecoder)
{
    Row const& row = GetParam();
    std::string const encoder = encoderPath(row.encoder);
    std::string const reference = row.reference == Reference::Ffmpeg ? zet::test::FfmpegPath : zet::test::MadplayPath;
    for (std::string const& program : {encoder, reference})
    {
        if (!std::filesystem::exists(program))
            GTEST_SKIP() << program << " is needed to make the stream and decode it for reference";
    }

    zet::test::TemporaryDirectory const directory;
    std::string const source = directory / "source.wav";
    std::string const stream = directory / "stream.mp3";
    zet::test::WriteAllBytes(source, sourceWav(row));
    auto const encoding = zet::test::RunProgram(encoder, encoderArguments(row, source, stream));
    ASSERT_EQ(encoding.status, 0) << encoder << ": " << encoding.err;
    zet::test::ReferenceDecoding const expected = row.reference == Reference::Ffmpeg
                                                      ? zet::test::DecodeWithFfmpeg(stream)
                                                      : zet::test::DecodeWithMadplay(stream);
    ASSERT_TRUE(expected.error.empty()) << expected.error;

    auto const reader = zet::AudioFileReader::CreateReaderFor(zet::File(zet::String(stream.c_str())));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetSampleRate(), row.rate);
    ASSERT_EQ(reader->GetNumChannels(), row.channels);
    auto const length = static_cast<unsigned long long>(reader->GetLengthInSamples());
    // Both decode every frame, the encoder's delay included: they are aligned as they come.
    ASSERT_EQ(length * row.channels, expected.samples.size());
    zet::AudioBuffer decoded(row.channels, length);
    ASSERT_TRUE(reader->ReadSamples(decoded, 0, length, 0));

    long long largest = 0;
    unsigned long long largestAt = 0;
    for (unsigned long long i = 0; i < length; ++i)
    {
        for (unsigned int channel = 0; channel < row.channels; ++channel)
        {
            long long const difference = std::llabs(sixteenBits(decoded.GetReadPointer(channel)[i]) -
                                                    sixteenBits(expected.samples[i * row.channels + channel]));
            if (difference > largest)
            {
                largest = difference;
                largestAt = i;
            }
        }
    }
    std::printf("%s: %llu samples per channel, max difference %lld\n", row.name, length, largest);
    EXPECT_LE(largest, 2) << "at sample " << largestAt;

    // Each read seeks, backwards or forwards: the frame table, the bit reservoir and the
    // filter history must be found again wherever a read starts.
    auto const frame = static_cast<unsigned long long>(samplesPerFrame(row));
    unsigned long long const frames = length / frame;
    struct Start
    {
        char const* what;
        unsigned long long position;
    };
    // Past the table's entries, which fall on every fourth frame.
    unsigned long long const boundary = (2 * frames / 3 | 3) * frame;
    for (Start const start : {Start{"the middle", length / 2}, Start{"near the end", length - 1000},
                              Start{"a frame boundary", boundary}, Start{"inside the first frames", frame + frame / 3},
                              Start{"the start", 0}})
    {
        unsigned long long const count = std::min(3000ULL, length - start.position);
        zet::AudioBuffer part(row.channels, count);
        ASSERT_TRUE(reader->ReadSamples(part, 0, count, start.position)) << "from " << start.what;
        // Decoding from another start filters in another order: within one step of 16 bits.
        float largestStep = 0.0f;
        for (unsigned int channel = 0; channel < row.channels; ++channel)
            for (unsigned long long i = 0; i < count; ++i)
                largestStep = std::max(largestStep, std::fabs(part.GetReadPointer(channel)[i] -
                                                              decoded.GetReadPointer(channel)[start.position + i]));
        EXPECT_LE(largestStep * 32768.0f, 1.0f) << "from " << start.what << ", sample " << start.position;
    }
}

void PrintTo(Row const& row, std::ostream* out)
{
    *out << row.name;
}

std::string rowName(testing::TestParamInfo<Row> const& info)
{
    return info.param.name;
}

using enum Signal;
using enum Encoder;
using enum Reference;

// MPEG-1 Layer III: lame's variable bit rates, channel modes, bit-rate modes and blocks.
INSTANTIATE_TEST_SUITE_P(
    Mpeg1Layer3, EncoderMatrixTest,
    testing::Values(Row{"joint_44k_V0", {"-V", "0"}, 44100}, Row{"joint_44k_V1", {"-V", "1"}, 44100},
                    Row{"joint_44k_V2", {"-V", "2"}, 44100}, Row{"joint_44k_V3", {"-V", "3"}, 44100},
                    Row{"joint_44k_V4", {"-V", "4"}, 44100}, Row{"joint_44k_V5", {"-V", "5"}, 44100},
                    Row{"joint_44k_V6", {"-V", "6"}, 44100}, Row{"joint_44k_V7", {"-V", "7"}, 44100},
                    Row{"joint_44k_V8", {"-V", "8"}, 44100}, Row{"joint_44k_V9", {"-V", "9"}, 44100},
                    Row{"joint_44k_V0_best_quality", {"-V", "0", "-q", "0"}, 44100},
                    Row{"stereo_48k_320", {"-m", "s", "-b", "320"}, 48000},
                    Row{"loud_48k_320", {"-b", "320"}, 48000, 2, Loud},
                    Row{"joint_32k_128", {"-m", "j", "-b", "128"}, 32000},
                    Row{"midside_44k_128", {"-m", "f", "-b", "128"}, 44100},
                    Row{"dual_44k_192", {"-m", "d", "-b", "192"}, 44100},
                    Row{"mono_44k_64", {"-m", "m", "-b", "64"}, 44100, 1},
                    Row{"mono_48k_V2", {"-m", "m", "-V", "2"}, 48000, 1},
                    Row{"mono_32k_32", {"-m", "m", "-b", "32"}, 32000, 1},
                    Row{"joint_44k_abr128", {"--abr", "128"}, 44100},
                    Row{"no_reservoir_44k_128", {"--nores", "-b", "128"}, 44100},
                    // An ID3v2 tag with padding before the frames, an ID3v1 tag after them.
                    Row{"tagged_44k_128",
                        {"-b", "128", "--tt", "Title", "--ta", "Artist", "--add-id3v2", "--pad-id3v2-size", "3000"},
                        44100},
                    Row{"joint_48k_abr96", {"--abr", "96"}, 48000},
                    Row{"long_blocks_44k_128", {"-b", "128"}, 44100, 2, Steady},
                    Row{"short_blocks_44k_128", {"-b", "128"}, 44100, 2, Attacks},
                    Row{"short_blocks_48k_V0", {"-V", "0"}, 48000, 2, Attacks},
                    Row{"short_blocks_mono_32k_V5", {"-V", "5"}, 32000, 1, Attacks},
                    Row{"free_format_44k_200", {"--freeformat", "-b", "200"}, 44100, 2, Mixed, Lame, Madplay},
                    Row{"free_format_48k_640", {"--freeformat", "-b", "640"}, 48000, 2, Mixed, Lame, Madplay},
                    Row{"free_format_44k_400", {"--freeformat", "-b", "400"}, 44100, 2, Mixed, Lame, Madplay},
                    Row{"free_format_mono_32k_40", {"--freeformat", "-m", "m", "-b", "40"}, 32000, 1, Mixed, Lame,
                        Madplay}),
    rowName);

// MPEG-2 Layer III. At 24 kHz madplay is the reference (see Reference).
INSTANTIATE_TEST_SUITE_P(
    Mpeg2Layer3, EncoderMatrixTest,
    testing::Values(Row{"joint_16k_V2", {"-V", "2"}, 16000}, Row{"joint_22k_V2", {"-V", "2"}, 22050},
                    Row{"joint_24k_V2", {"-V", "2"}, 24000, 2, Mixed, Lame, Madplay},
                    Row{"mono_16k_32", {"-m", "m", "-b", "32"}, 16000, 1},
                    Row{"mono_22k_48", {"-m", "m", "-b", "48"}, 22050, 1},
                    Row{"loud_mono_22k_V0", {"-m", "m", "-V", "0"}, 22050, 1, Loud},
                    Row{"mono_24k_64", {"-m", "m", "-b", "64"}, 24000, 1, Mixed, Lame, Madplay},
                    Row{"mono_24k_V4", {"-m", "m", "-V", "4"}, 24000, 1, Mixed, Lame, Madplay},
                    Row{"joint_24k_V4", {"-V", "4"}, 24000, 2, Mixed, Lame, Madplay},
                    // What lame makes of 44.1 kHz for 64 kbit/s.
                    Row{"joint_24k_64_from_44k", {"-b", "64"}, 24000, 2, Mixed, Lame, Madplay, 44100},
                    // Low-passed below the lines where ffmpeg's 24 kHz bands differ.
                    Row{"joint_24k_V4_below_6k", {"-V", "4", "--lowpass", "6"}, 24000},
                    Row{"joint_24k_V9", {"-V", "9"}, 24000, 2, Mixed, Lame, Madplay},
                    Row{"stereo_22k_96", {"-m", "s", "-b", "96"}, 22050},
                    Row{"dual_22k_64", {"-m", "d", "-b", "64"}, 22050},
                    Row{"dual_16k_48", {"-m", "d", "-b", "48"}, 16000},
                    Row{"joint_22k_abr48", {"--abr", "48"}, 22050},
                    Row{"long_blocks_22k_64", {"-b", "64"}, 22050, 2, Steady},
                    Row{"short_blocks_22k_64", {"-b", "64"}, 22050, 2, Attacks},
                    Row{"short_blocks_16k_V4", {"-V", "4"}, 16000, 2, Attacks},
                    Row{"short_blocks_24k_V2", {"-V", "2"}, 24000, 2, Attacks, Lame, Madplay},
                    Row{"free_format_mono_22k_80", {"--freeformat", "-m", "m", "-b", "80"}, 22050, 1, Mixed, Lame,
                        Madplay}),
    rowName);

// MPEG-2.5 Layer III.
INSTANTIATE_TEST_SUITE_P(
    Mpeg25Layer3, EncoderMatrixTest,
    testing::Values(Row{"joint_8k_V2", {"-V", "2"}, 8000}, Row{"joint_11k_V2", {"-V", "2"}, 11025},
                    Row{"joint_12k_V2", {"-V", "2"}, 12000}, Row{"mono_8k_8", {"-m", "m", "-b", "8"}, 8000, 1},
                    // The bit reservoir reaching back over several frames.
                    Row{"joint_8k_8", {"-m", "j", "-b", "8"}, 8000},
                    Row{"mono_11k_16", {"-m", "m", "-b", "16"}, 11025, 1},
                    Row{"mono_12k_24", {"-m", "m", "-b", "24"}, 12000, 1},
                    Row{"stereo_11k_32", {"-m", "s", "-b", "32"}, 11025},
                    Row{"dual_8k_16", {"-m", "d", "-b", "16"}, 8000},
                    Row{"joint_12k_abr24", {"--abr", "24"}, 12000},
                    Row{"short_blocks_8k_16", {"-b", "16"}, 8000, 2, Attacks},
                    Row{"short_blocks_12k_V4", {"-V", "4"}, 12000, 2, Attacks},
                    Row{"free_format_mono_8k_12", {"--freeformat", "-m", "m", "-b", "12"}, 8000, 1, Mixed, Lame,
                        Madplay}),
    rowName);

// Layer II from twolame, MPEG-1 and MPEG-2 (there is no MPEG-2.5 Layer II).
INSTANTIATE_TEST_SUITE_P(
    Layer2, EncoderMatrixTest,
    testing::Values(Row{"stereo_48k_384", {"-m", "s", "-b", "384"}, 48000, 2, Mixed, Twolame},
                    Row{"joint_44k_192", {"-m", "j", "-b", "192"}, 44100, 2, Mixed, Twolame},
                    Row{"dual_48k_256", {"-m", "d", "-b", "256"}, 48000, 2, Mixed, Twolame},
                    Row{"loud_44k_384", {"-b", "384"}, 44100, 2, Loud, Twolame},
                    Row{"mono_32k_64", {"-m", "m", "-b", "64"}, 32000, 1, Mixed, Twolame},
                    // The allocation tables of low bit rates.
                    Row{"mono_44k_32", {"-m", "m", "-b", "32"}, 44100, 1, Mixed, Twolame},
                    Row{"stereo_48k_64", {"-m", "s", "-b", "64"}, 48000, 2, Mixed, Twolame},
                    Row{"joint_24k_96", {"-m", "j", "-b", "96"}, 24000, 2, Mixed, Twolame},
                    Row{"stereo_22k_160", {"-m", "s", "-b", "160"}, 22050, 2, Mixed, Twolame},
                    Row{"mono_16k_32", {"-m", "m", "-b", "32"}, 16000, 1, Mixed, Twolame},
                    Row{"free_format_48k_450", {"--freeformat", "-b", "450"}, 48000, 2, Mixed, Twolame, Madplay}),
    rowName);

} // namespace
