#pragma once

#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/metadata/CarriedChunks.h"

namespace zet
{

/** Writes RIFF WAVE files behind a header whose size is fixed at creation (104 bytes, 116
    with the "fact" chunk that formats other than PCM need, plus the carried chunks), so
    that the final header (RF64 when the data outgrows 32-bit sizes) is rewritten in place;
    RIFX files, big-endian, when the carried chunks ask for them (up to 4 GiB), and the
    extensible format with the valid bits they name. 32 and 64-bit output is always IEEE
    float. A-law and µ-law codes are taken only as packed frames. */
class WavFileWriter : public AudioFileWriter
{
public:
    static std::unique_ptr<AudioFileWriter> CreateWriterFor(File const& file, double sampleRate,
                                                            unsigned int numChannels, int bitsPerSample,
                                                            bool overwrite, CarriedChunks const& carried = {},
                                                            File::TrashNotice const& movedToTrash = {},
                                                            Companding companding = Companding::none);

    /** carried goes between "fmt " and "data", written once. */
    WavFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                  CarriedChunks const& carried = {}, Companding companding = Companding::none);
    ~WavFileWriter() override { Finish(); }

    String GetDefaultFileExtensionForThisFormat() const override { return String(".wav"); }
    std::optional<SampleEncoding> GetPackedSampleEncoding() const override;

protected:
    bool writeSamples(int const** samples, unsigned long long numSamples) override;
    bool writeHeader() override;
    bool completeFile() override;

private:
    struct Sizes
    {
        unsigned long long dataBytes;
        unsigned long long riffSize;
        bool rf64;
    };
    Sizes currentSizes() const;
    unsigned long long headerSize() const;
    unsigned long long fixedChunksSize() const;
    bool isCompanded() const;
    /** Whether the format is one that needs a "fact" chunk: all but PCM. */
    bool hasFactChunk() const;
    /** Whether the samples' valid bits are fewer than their bytes hold. */
    bool hasPaddedSamples() const;
    bool hasRoomFor(unsigned long long numSamples) const override;

    unsigned long long headerPosition = 0;
    unsigned long long carriedSize = 0;
    bool bigEndian = false;
    int validBits = 0;
    bool noSpeakerPositions = false;
};

} // namespace zet
