#pragma once

#include "zet/audiofiles/AudioFileWriter.h"

namespace zet
{

/** Writes AIFF files of big-endian integer samples, or AIFF-C files of uncompressed or
    float ("fl32", "fl64") samples, behind a fixed header (FORM, FVER for AIFF-C, COMM, SSND)
    that is rewritten in place with the final sizes. Plain AIFF's 32-bit output is integer
    PCM. The sample data stops short of 4095 MiB, so that every size fits its 32-bit field. */
class AiffFileWriter : public AudioFileWriter
{
public:
    enum class Form
    {
        aiff,
        aifcUncompressed,
        aifcFloat,
        aifcALaw,
        aifcMuLaw
    };

    /** AIFF-C for the ".aifc" extension, for float samples of 32 or 64 bits, which it
        keeps as float, and for A-law and µ-law codes, which it takes only as packed frames;
        plain AIFF otherwise. validBits, when fewer than bitsPerSample, is the depth the
        header gives integer samples, which stand left-justified in bitsPerSample. */
    static std::unique_ptr<AudioFileWriter> CreateWriterFor(File const& file, double sampleRate,
                                                            unsigned int numChannels, int bitsPerSample,
                                                            bool overwrite, bool isFloatingPoint = false,
                                                            File::TrashNotice const& movedToTrash = {},
                                                            Companding companding = Companding::none,
                                                            int validBits = 0);

    AiffFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample,
                   Form form = Form::aiff, int validBits = 0);
    ~AiffFileWriter() override { Finish(); }

    String GetDefaultFileExtensionForThisFormat() const override { return String(".aiff"); }
    std::optional<SampleEncoding> GetPackedSampleEncoding() const override;

protected:
    bool writeSamples(int const** samples, unsigned long long numSamples) override;
    bool hasRoomFor(unsigned long long numSamples) const override;
    bool writeHeader() override;
    bool completeFile() override;

private:
    struct Sizes
    {
        unsigned int numFrames;
        unsigned int dataBytes;
        unsigned int pad;
    };
    Sizes currentSizes() const;
    unsigned long long headerSize() const;

    Form form = Form::aiff;
    unsigned long long headerPosition = 0;
    int validBits = 0;
};

} // namespace zet
