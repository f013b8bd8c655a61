#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/metadata/ChnaChunk.h"
#include "zet/audiofiles/StagedFrameReader.h"
#include "zet/text/StringPairArray.h"

namespace zet
{

/** Reads RIFF, RF64 (and its BW64 form) and WAVE_FORMAT_EXTENSIBLE files, with their bext, chna,
    axml and iXML chunks, and RIFX files, WAV's big-endian form. */
class WavFileReader : public AudioFileReader
{
public:
    /** Throws "file … is not a valid WAV file" when the header gives no usable format. */
    explicit WavFileReader(File const& file);
    /** The same, reading through input, a stream open on the file at its start. */
    explicit WavFileReader(std::unique_ptr<FileReader> input);

    static bool CanHandleThisFile(File const& file);
    static std::unique_ptr<AudioFileReader> CreateReaderFor(File const& file);
    static StringArray const& GetListOfPossibleExtensions();

    String GetDefaultFileExtensionForThisFormat() const override { return String(".wav"); }
    bool CanReadSamples() const override;
    /** The lossy encoding that the format tag names (MP3, ADPCM, ...), or 64-bit integer
        PCM, which no writer takes: samples that are not read here, to be refused by name;
        empty for every other file. */
    String GetLossyEncodingName() const override { return lossyEncoding; }

    String const& GetAxmlText() const noexcept { return axmlText; }
    /** The last bext chunk's body as stored, for copying into other files. */
    String GetBextBody() const override { return bextBody; }
    String GetIXmlText() const override { return ixmlText; }
    StringPairArray const& GetBWAVMetadata() const noexcept { return bwavMetadata; }
    /** The bext chunk's time reference: the first sample's count since midnight. */
    std::optional<unsigned long long> GetTimeReference() const noexcept { return timeReference; }
    ChnaChunk const& GetChna() const noexcept { return chna; }
    bool IsAmbisonic() const noexcept { return isAmbisonic; }
    int GetValidBitsPerSample() const override { return validBitsPerSample; }
    /** Whether the file is RIFX: sizes, fields and samples big-endian. */
    bool IsRifx() const override { return isBigEndian; }

    std::optional<SampleEncoding> GetPackedSampleEncoding() const override;
    bool ReadPackedFrames(char* dest, unsigned long long numFrames, unsigned long long startFrame) override;
    std::optional<unsigned long long> GetPackedFramePosition(unsigned long long frame) const override
    {
        return frames.PositionOf(frame);
    }

protected:
    bool readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile) override;

private:
    /** False when the file is no WAV file or holds no data chunk. */
    bool readHeader();
    /** Reads a "fmt " body of chunkSize bytes. */
    void readFormat(unsigned int chunkSize);
    /** Where the samples lie in each frame, from the block align and, for the extensible
        format, the valid bits; a layout that cannot be known makes the samples unreadable. */
    void placeSamples(bool isExtensible, int blockAlign, int validBits);
    /** Places plain PCM samples low or high in their wider containers, as every sample of
        the data fits; refuses them by name where neither fits all. */
    void placeSamplesByContent();
    /** Notes the lossy encoding that formatTag names, if it is one. */
    void describeRefusedContent(unsigned short formatTag);
    /** The conversion of the samples as the header describes them. */
    ReadHelperFunction sampleConversion() const;
    /** Whether the samples are single signed bytes, the valid top byte of wider containers. */
    bool hasSignedBytes() const;
    /** A header field in the file's byte order. */
    short read16();
    unsigned int readUnsigned32();

    int bytesPerFrame = 0;
    long long dataStart = 0;
    long long dataSize = 0;
    /** The data chunk's size as the header gives it, where it gives one. */
    std::optional<long long> declaredDataSize;
    SampleContainer container;
    /** Whether the samples stand in containers wider than they need, where the header does
        not say where. */
    bool placementToBeTold = false;
    StagedFrameReader frames;
    String axmlText;
    String bextBody;
    String ixmlText;
    StringPairArray bwavMetadata{true};
    std::optional<unsigned long long> timeReference;
    ChnaChunk chna;
    bool isAmbisonic = false;
    String lossyEncoding;
    bool isBigEndian = false;
    int validBitsPerSample = 0;
};

} // namespace zet
