/*
 * Holds channel pointers and counts but no samples of its own, so resizing here only changes the
 * pointer table and the counts, and subclasses decide where the pointers lead. Copies scale by a
 * gain and are clamped to what both buffers hold. Export builds a float matrix with one row per
 * channel for a MAT-file. Loading asks AudioFileReader for a reader, resizes through the virtual
 * Resize so an owning subclass allocates, then reads into itself.
 */
#include "zet/containers/AudioBufferBase.h"

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/math/Array.h"
#include "zet/math/Matrix.h"

#include <algorithm>

namespace zet
{

AudioBufferBase::AudioBufferBase(unsigned int numChannels_, std::size_t numSamples_)
    : numChannels(numChannels_), numSamples(numSamples_), channels(numChannels_)
{
}

void AudioBufferBase::Resize(unsigned int newNumChannels, std::size_t newNumSamples)
{
    if (newNumChannels != numChannels)
    {
        channels.Resize(newNumChannels);
        numChannels = newNumChannels;
    }
    // No pointer is re-aimed here; a subclass that owns samples re-points its channels after this,
    // as AudioBuffer does.
    numSamples = newNumSamples;
}

void AudioBufferBase::SetNumChannels(unsigned int newNumChannels)
{
    // Goes through the virtual Resize, so a subclass reallocates as well.
    if (newNumChannels != numChannels)
        Resize(newNumChannels, numSamples);
}

void AudioBufferBase::SetNumSamples(std::size_t newNumSamples)
{
    if (newNumSamples != numSamples)
        Resize(numChannels, newNumSamples);
}

float AudioBufferBase::GetAllocatedSizeInMB() const
{
    return 0.0f;
}

void AudioBufferBase::CopyFrom(unsigned int channel, std::size_t destOffset, float const* src, std::size_t n,
                               float gain)
{
    // No bounds are checked: the caller keeps destOffset + n within the channel.
    Array::Mul(channels[channel] + destOffset, src, gain, n);
}

void AudioBufferBase::CopyFrom(unsigned int channel, std::size_t destOffset, AudioBufferBase const& source,
                               unsigned int sourceChannel, std::size_t sourceOffset, float gain)
{
    // An offset past the end leaves nothing to copy rather than wrapping to a huge count.
    auto const remaining = [](std::size_t count, std::size_t offset) { return count > offset ? count - offset : 0; };
    // Example: a source of 10 samples read from offset 3 leaves 7, a destination of 5 written from
    // offset 2 leaves 3, so n is 3.
    std::size_t const n = std::min(remaining(source.numSamples, sourceOffset), remaining(numSamples, destOffset));
    if (n > 0)
        CopyFrom(channel, destOffset, source.channels[sourceChannel] + sourceOffset, n, gain);
}

void AudioBufferBase::CopyTo(Matrix<float>& m) const
{
    // Resizing only on a mismatch lets a reused matrix keep its storage.
    if (m.GetNumRows() != numChannels || m.GetNumColumns() != numSamples)
        m.Resize(numChannels, numSamples);
    if (m.GetNumElements() == 0)
        return;
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        // Row k starts at k times numSamples in the matrix's contiguous data; the cast keeps the
        // product in size_t.
        float* row = m.GetData() + static_cast<std::size_t>(channel) * numSamples;
        if (channels[channel] != nullptr)
            std::copy(channels[channel], channels[channel] + numSamples, row);
        else
            std::fill(row, row + numSamples, 0.0f);
    }
}

bool AudioBufferBase::SaveAsMatFile(File const& file, String const& variableName) const
{
    Matrix<float> samples;
    CopyTo(samples);
    return samples.SaveAsMatFile(file, variableName, true);
}

bool AudioBufferBase::LoadFromAudioFile(File const& file)
{
    auto const reader = AudioFileReader::CreateReaderFor(file);
    if (reader == nullptr)
        return false;
    auto const length = static_cast<std::size_t>(reader->GetLengthInSamples());
    // The virtual Resize lets an owning subclass allocate the space the read then fills.
    Resize(reader->GetNumChannels(), length);
    return reader->ReadSamples(*this, 0, length, 0);
}

bool AudioBufferBase::LoadFromAudioFile(File const& file, unsigned int channel)
{
    auto const reader = AudioFileReader::CreateReaderFor(file);
    if (reader == nullptr)
        return false;
    // Checked before resizing, so a bad channel throws with the buffer unchanged.
    if (reader->GetNumChannels() <= channel)
        ZET_THROW("Invalid channel index " + String(channel) + " for file " + file.GetFullPathName().Quoted('"'));
    auto const length = static_cast<std::size_t>(reader->GetLengthInSamples());
    Resize(1, length);
    return reader->ReadSamples(*this, 0, 0, length, channel, 0);
}

} // namespace zet
