#pragma once

#include "zet/audiofiles/AudioFileReader.h"

#include <memory>

namespace MP3Decoder
{
class MP3Stream;
}

namespace zet
{
class BufferedInputStream;

/** Reads MPEG audio files (Layers I, II and III) as 32-bit float samples, after an
    optional ID3v2 tag and an optional Xing/Info frame. */
class MP3FileReader : public AudioFileReader
{
public:
    /** Throws "file … is not a valid MP3 file" when no frame can be decoded. */
    explicit MP3FileReader(File const& file);
    ~MP3FileReader() override;

    static bool CanHandleThisFile(File const& file);
    static std::unique_ptr<AudioFileReader> CreateReaderFor(File const& file);
    static StringArray const& GetListOfPossibleExtensions();

    String GetDefaultFileExtensionForThisFormat() const override { return String(".mp3"); }
    /** "MP3" for Layer III, "MPEG audio" for Layers I and II: told by the first frame,
        whatever the file is called. */
    String GetLossyEncodingName() const override { return String(firstLayer == 3 ? "MP3" : "MPEG audio"); }

protected:
    bool readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile) override;

private:
    static int constexpr MaxFrameSamples = 1152;

    void skipID3();
    bool readNextBlock();
    struct FrameWalk
    {
        long long frames = 0;
        /** The largest channel count among the frames. */
        int numChannels = 0;
    };

    /** Walks the frame headers from audioStart to the end, filling the stream's table of
        frame positions; counts the audio frames and their channels. */
    FrameWalk countFrames(long long audioStart);
    /** Places the next sample to deliver at sample, decoding from far enough before it. */
    bool seek(unsigned long long sample);

    /** The stream's own reader on the file: a descriptor of its own, its own position,
        and a buffer, since frames are found and walked a few bytes at a time. */
    std::unique_ptr<BufferedInputStream> streamInput;
    std::unique_ptr<MP3Decoder::MP3Stream> stream;
    float decodedData[2][MaxFrameSamples] = {};
    int decodedStart = 0;
    int decodedEnd = 0;
    /** Channels of the frame the block came from. */
    int decodedChannels = 0;
    long long currentPosition = 0;
    int samplesPerFrame = MaxFrameSamples;
    int firstLayer = 3;
};

} // namespace zet
