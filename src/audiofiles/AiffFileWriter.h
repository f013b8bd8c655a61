#pragma once

#include "audiofiles/AudioFileWriter.h"

namespace zet
{

/** Writes AIFF files of big-endian integer samples behind a fixed 54-byte header (FORM,
    COMM, SSND), rewritten in place with the final sizes when the writer is destroyed.
    32-bit output is integer PCM. The sample data stops short of 4095 MiB, so that every
    size fits its 32-bit field. */
class AiffFileWriter : public AudioFileWriter
{
public:
    static std::unique_ptr<AudioFileWriter> CreateWriterFor(File const& file, double sampleRate,
                                                            unsigned int numChannels, int bitsPerSample,
                                                            bool overwrite);

    AiffFileWriter(File const& file, double sampleRate, unsigned int numChannels, int bitsPerSample);
    /** Pads odd data and rewrites the header with the final sizes. */
    ~AiffFileWriter() override;

    String GetDefaultFileExtensionForThisFormat() const override { return String(".aiff"); }

protected:
    bool writeSamples(int const** samples, unsigned long long numSamples) override;
    void writeHeader() override;

private:
    unsigned long long headerPosition = 0;
};

} // namespace zet
