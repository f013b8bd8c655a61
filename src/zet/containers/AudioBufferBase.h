#pragma once

#include "zet/files/File.h"
#include "zet/math/Vector.h"

#include <cstddef>

namespace zet
{

template <typename T>
class Matrix;

/** A multichannel buffer of float samples seen through one pointer per channel. A pointer
    may be null while a channel refers to nothing yet. */
class AudioBufferBase
{
public:
    static constexpr unsigned int DefaultNumChannels = 1;
    static constexpr std::size_t DefaultSampleOffset = 0;
    static constexpr std::size_t DefaultBufferSize = 512;

    /** Sizes the channel table with null pointers; allocates no samples. */
    AudioBufferBase(unsigned int numChannels, std::size_t numSamples);
    virtual ~AudioBufferBase() = default;

    /** Sets both counts. Kept channel pointers stay, added ones are null; no sample is touched. */
    virtual void Resize(unsigned int newNumChannels, std::size_t newNumSamples);
    virtual void SetNumChannels(unsigned int newNumChannels);
    virtual void SetNumSamples(std::size_t newNumSamples);

    /** The samples as a matrix of one row per channel, saved as a Level 5 MAT-file under
        variableName; an existing file goes to the trash. False when it cannot be written. */
    virtual bool SaveAsMatFile(File const& file, String const& variableName) const;
    /** Resizes to the file's channels and length and reads it all; false when no reader
        takes the file or the read fails. */
    virtual bool LoadFromAudioFile(File const& file);
    /** One channel of the file into a one-channel buffer; throws for a channel the file
        does not have. */
    virtual bool LoadFromAudioFile(File const& file, unsigned int channel);

    /** Samples owned by this buffer, in MiB. */
    virtual float GetAllocatedSizeInMB() const;

    /** Writes n samples of src, times gain, to the channel from destOffset on. */
    void CopyFrom(unsigned int channel, std::size_t destOffset, float const* src, std::size_t n, float gain);
    /** Copies, times gain, as many samples as both channels hold from their offsets on. */
    void CopyFrom(unsigned int channel, std::size_t destOffset, AudioBufferBase const& source,
                  unsigned int sourceChannel, std::size_t sourceOffset, float gain);

    /** Row k of m becomes channel k; m takes numChannels x numSamples first. A channel
        that refers to nothing gives a row of zeros. */
    void CopyTo(Matrix<float>& m) const;

    unsigned int GetNumChannels() const noexcept { return numChannels; }
    std::size_t GetNumSamples() const noexcept { return numSamples; }
    float const* GetReadPointer(unsigned int channel) const { return channels[channel]; }
    float* GetWritePointer(unsigned int channel) { return channels[channel]; }

protected:
    unsigned int numChannels;
    std::size_t numSamples;
    Vector<float*> channels;
};

} // namespace zet
