#pragma once

#include "zet/audiofiles/AudioFilesManager.h"
#include "zet/audiofiles/SampleEncoding.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/files/FileReader.h"
#include "zet/math/Vector.h"

#include <memory>
#include <optional>
#include <vector>

namespace zet
{

namespace split
{
class JoinedFileReader;
}

/** Base of the format readers: they parse their header and deliver integer (or raw
    float) samples; conversion to float buffers happens here. */
class AudioFileReader : public AudioFilesManager
{
public:
    ~AudioFileReader() override = default;

    /** The reader for the file, valid; null for an empty path. Throws for a missing file
        or one that no reader accepts. */
    static std::unique_ptr<AudioFileReader> CreateReaderFor(File const& file);

    /** Whether the sample encoding can be read; a header can be valid without it. */
    virtual bool CanReadSamples() const { return true; }
    /** The valid bits of each sample when fewer than the depth delivered (12 bits read as
        16); 0 when all are valid. */
    virtual int GetValidBitsPerSample() const { return 0; }
    /** The name of the lossy encoding that the samples were decoded from ("MP3", "Ogg
        Vorbis", ...), as the decoder reports it whatever the file is called, or of lossless
        content that is neither decoded nor written here ("64-bit integer PCM", "12-bit
        FLAC", "Ogg FLAC"), which is refused by name the same way; empty otherwise. */
    virtual String GetLossyEncodingName() const { return {}; }

    /** How the stream's format changes within it, which outputs of one format would carry
        wrong: "its sample rate changes from 32000 to 24000 Hz at sample 163840"; empty where
        it does not. */
    virtual String GetFormatChange() const { return {}; }

    /** The broadcast (bext) chunk's body as stored, for copying into other files; empty
        where the file holds none. */
    virtual String GetBextBody() const { return {}; }
    /** The iXML chunk's text; empty where the file holds none. */
    virtual String GetIXmlText() const { return {}; }
    /** Whether the file is RIFX, WAV's big-endian form, which WAV outputs keep. */
    virtual bool IsRifx() const { return false; }

    /** A file whose header counts other frames than the file holds: an unfinished
        recording holds more, every one of which is read; a copy cut short holds fewer. */
    struct MiscountedFile
    {
        File file;
        unsigned long long counted = 0;
        unsigned long long held = 0;
    };
    /** Each file read whose header counts other frames than it holds, in reading order;
        empty where every header counts what its file holds, or counts nothing. */
    virtual std::vector<MiscountedFile> GetMiscountedFiles() const;

    /** All file channels into buffer channels 0 .. numChannels-1, as floats. */
    bool ReadSamples(AudioBufferBase& buffer, unsigned long destStartSample, unsigned long long numSamples,
                     unsigned long long startSampleInFile);
    /** One file channel into one buffer channel, through a bounded scratch buffer. */
    bool ReadSamples(AudioBufferBase& buffer, unsigned int destChannel, unsigned long destStartSample,
                     unsigned long long numSamples, unsigned int sourceChannel, unsigned long long startSampleInFile);

    /** The encoding in which ReadPackedFrames delivers the samples; none where only
        ReadSamples reads them. */
    virtual std::optional<SampleEncoding> GetPackedSampleEncoding() const { return std::nullopt; }
    /** numFrames frames from startFrame into dest, interleaved and packed in the encoding
        that GetPackedSampleEncoding names, numFrames times a frame's bytes. False without
        such an encoding, for frames beyond the length, or when the file no longer holds them. */
    virtual bool ReadPackedFrames(char* /*dest*/, unsigned long long /*numFrames*/,
                                  unsigned long long /*startFrame*/)
    {
        return false;
    }
    /** Where in its file ReadPackedFrames finds frame, for a caller that places its buffer
        in step with it (CacheLinePlacement); none where that is not known. */
    virtual std::optional<unsigned long long> GetPackedFramePosition(unsigned long long /*frame*/) const
    {
        return std::nullopt;
    }

protected:
    // Reads its pieces' samples as they are stored, to convert them once.
    friend class split::JoinedFileReader;

    explicit AudioFileReader(File const& file);
    /** Reads through input, a stream already open on the file. */
    explicit AudioFileReader(std::unique_ptr<FileReader> input);

    /** Writes numSamples frames from startSampleInFile into destSamples[channel], as
        left-justified 32-bit integers or float bits; frames past the end are 0; a null
        pointer skips its channel. */
    virtual bool readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile) = 0;

    std::unique_ptr<FileReader> input;
    /** The frames that the header counts, where it counts them; the length is what the
        file holds. */
    std::optional<long long> framesCounted;

private:
    AudioBuffer conversionBuffer;
    Vector<int*> channelPointers;
};

} // namespace zet
