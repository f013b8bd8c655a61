#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/StagedFrameReader.h"

namespace zet
{

/** Reads AIFF and AIFF-C files: big-endian integer samples ("NONE", "twos"), little-endian
    ones ("sowt") and 32-bit floats ("fl32", "FL32"), and collects their markers. */
class AiffFileReader : public AudioFileReader
{
public:
    /** Throws "file … is not a valid AIFF file" when the header gives no usable format. */
    explicit AiffFileReader(File const& file);
    /** The same, reading through input, a stream open on the file at its start. */
    explicit AiffFileReader(std::unique_ptr<FileReader> input);

    /** Null unless detection calls the file an AIFF file. */
    static std::unique_ptr<AudioFileReader> CreateReaderFor(File const& file);
    static StringArray const& GetListOfPossibleExtensions();

    String GetDefaultFileExtensionForThisFormat() const override { return String(".aiff"); }
    bool CanReadSamples() const override;
    /** The lossy encoding that an AIFF-C compression type names (IMA ADPCM, MACE, ...),
        whose samples are not read here; empty for every other file. */
    String GetLossyEncodingName() const override { return lossyEncoding; }
    int GetValidBitsPerSample() const override { return validBitsPerSample; }

    std::optional<SampleEncoding> GetPackedSampleEncoding() const override;
    bool ReadPackedFrames(char* dest, unsigned long long numFrames, unsigned long long startFrame) override;
    std::optional<unsigned long long> GetPackedFramePosition(unsigned long long frame) const override
    {
        return frames.PositionOf(frame);
    }

protected:
    bool readSamples(int** destSamples, unsigned long long numSamples, unsigned long long startSampleInFile) override;

private:
    /** False when frames are announced but no sound data chunk holds them. */
    bool readHeader();
    /** Walks the chunks of the FORM until everything needed is known or the walk must stop. */
    void readChunks();
    /** Reads a COMM body; false when its rate or compression type cannot be used. */
    bool readCommon(unsigned int chunkSize);
    /** Reads an SSND body of chunkSize bytes, or of those up to the end of the file. */
    void readSoundData(long long chunkSize);
    /** Reads the markers of a MARK body that ends at chunkEnd. */
    void readMarkers(long long chunkEnd);

    int bytesPerFrame = 0;
    long long dataStart = 0;
    bool isLittleEndian = false;
    bool hasSoundData = false;
    String lossyEncoding;
    int validBitsPerSample = 0;
    // Bytes between the first frame and the end of the SSND chunk, as declared.
    long long soundDataBytes = 0;
    // SSND's size was never written, or never brought up to date: its frames run to the end
    // of the file.
    bool soundDataOpenEnded = false;
    // SSND's size is all ones, which streaming writers leave.
    bool soundDataSizeUnknown = false;
    StagedFrameReader frames;
};

} // namespace zet
