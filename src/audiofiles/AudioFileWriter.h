#pragma once

#include "audiofiles/AudioFilesManager.h"
#include "audiofiles/CarriedChunks.h"
#include "audiofiles/WriteHelper.h"
#include "containers/AudioBufferBase.h"
#include "containers/MemoryBlock.h"
#include "files/FileWriter.h"
#include "math/Vector.h"

#include <memory>

namespace zet
{

/** Base of the format writers: chooses the writer by extension, validates rate and depth,
    and turns float samples into the left-justified integers (or float bits) that a format
    writer packs. A writer finishes its file when it is destroyed. */
class AudioFileWriter : public AudioFilesManager
{
public:
    ~AudioFileWriter() override = default;

    /** The writer for the file's extension with its header written, or null for an empty
        path or a folder that cannot be created. Throws for an extension that cannot be
        written, a refused rate or depth, or a refused overwrite. WAV-family files get the
        carried chunks; other formats have no place for them. */
    static std::unique_ptr<AudioFileWriter> CreateWriterFor(File const& file, double sampleRate,
                                                            unsigned int numChannels, int bitsPerSample,
                                                            bool overwrite, CarriedChunks const& carried = {});

    /** Appends numSamples frames from startSample of buffer channels 0 .. numChannels-1. */
    bool WriteSamples(AudioBufferBase const& buffer, unsigned long long startSample, unsigned long long numSamples,
                      bool throwOnError);

protected:
    explicit AudioFileWriter(File const& file);

    /** Checks depth and rate, applies the overwrite policy and prepares the folder; false
        when the folder cannot be created. */
    static bool prepareOutput(File const& file, double sampleRate, int bitsPerSample, bool overwrite);

    /** samples[channel] holds numSamples values: integers with full scale 2^31, or float
        bits when isFloatingPoint is set. */
    virtual bool writeSamples(int const** samples, unsigned long long numSamples) = 0;
    virtual void writeHeader() = 0;

    /** Bytes that numSamples frames take in the file. */
    unsigned long long bytesFor(unsigned long long numSamples) const;
    /** Packs the frames with pack and appends them in one write. A failed write, or a depth
        without packing, ends the writing as refuseFromNow does. */
    bool appendFrames(int const** samples, unsigned long long numSamples, WriteHelperFunction pack);
    /** Rewrites the header for the frames written so far and refuses every later block. */
    bool refuseFromNow();
    /** One zero byte at dataEnd when the sample data has an odd length. */
    void padOddData(unsigned long long dataEnd);

    std::unique_ptr<FileWriter> output;
    unsigned long long numBytesWritten = 0;
    bool writeFailed = false;

private:
    MemoryBlock packedBytes;
    Vector<int const*> channelPointers;
    Vector<int> intSamples;
};

} // namespace zet
