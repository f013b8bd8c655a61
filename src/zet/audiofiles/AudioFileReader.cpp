/*
 * Opens audio files by what detection finds in their contents and reads their samples into float
 * buffers. CreateReaderFor picks the format reader. ReadSamples passes pointers into the
 * destination buffer to the format's readSamples, then converts integer results to float in the
 * same slots. The one-channel ReadSamples reads every channel block by block into conversionBuffer
 * and copies out only the channel it needs.
 */
#include "zet/audiofiles/AudioFileReader.h"

#include "zet/audiofiles/formats/AiffFileReader.h"
#include "zet/audiofiles/AudioFileFormats.h"
#include "zet/audiofiles/formats/CoreAudioFileReader.h"
#include "zet/audiofiles/formats/FlacFileReader.h"
#include "zet/audiofiles/formats/MP3FileReader.h"
#include "zet/audiofiles/formats/WavFileReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zet
{
namespace
{
/** The reader that detection chooses, reading through the stream that detection opened. */
std::unique_ptr<AudioFileReader> createFormatReader(File const& file)
{
    // Detection reads from this stream, and the chosen reader then takes over the same stream. The
    // MP3 reader is the exception: it gets the file and opens it again.
    auto input = std::make_unique<FileReader>(file);
    String const type = AudioFilesManager::TryToDetermineFileType(file, *input);
    if (type == AudioFileFormats::AiffType)
        return std::make_unique<AiffFileReader>(std::move(input));
    if (type == AudioFileFormats::WavType)
        return std::make_unique<WavFileReader>(std::move(input));
    if (type == AudioFileFormats::MP3Type)
        return std::make_unique<MP3FileReader>(file);
    // A type that detection did not name goes to the FLAC check when that reader is available;
    // otherwise CoreAudioFileReader is the fallback.
    if (FlacFileReader::IsAvailable() && FlacFileReader::IsFlacStream(*input))
        return std::make_unique<FlacFileReader>(std::move(input));
    return std::make_unique<CoreAudioFileReader>(std::move(input));
}

/** Whether count samples from start fit below limit, without the sum wrapping around. */
bool fitsWithin(unsigned long long start, unsigned long long count, unsigned long long limit)
{
    // Comparing start with limit - count avoids computing start + count. With start 10, count 5
    // and limit 12, the test is 10 <= 7 and fails; when count exceeds limit, the first test fails
    // before the subtraction could wrap.
    return count <= limit && start <= limit - count;
}

unsigned long long blockSizeFor(unsigned int numChannels)
{
    // Fewer samples per block for many channels keep conversionBuffer bounded. For example, 33
    // channels × 8192 = 270,336 samples, against 32 × 65536 = 2,097,152 at most below 33 channels.
    return numChannels < 33 ? 65536 : 8192;
}

/** Integer samples with full scale 2^31 become floats, in place. */
void convertToFloat(int* samples, unsigned long long numSamples)
{
    // The scale maps the int range -2^31 to 2^31-1 onto -1.0 up to just under 1.0; for example,
    // 1073741824 becomes 0.5.
    constexpr float scale = 1.0f / 2147483648.0f;
    for (unsigned long long i = 0; i < numSamples; ++i)
    {
        float const value = static_cast<float>(samples[i]) * scale;
        // memcpy puts the float's bits into the int's slot without breaking aliasing rules. Each
        // value is read before its slot is overwritten.
        std::memcpy(samples + i, &value, sizeof(value));
    }
}
} // namespace

AudioFileReader::AudioFileReader(File const& file) : AudioFileReader(std::make_unique<FileReader>(file))
{
}

AudioFileReader::AudioFileReader(std::unique_ptr<FileReader> input_)
    : input(std::move(input_)),
      conversionBuffer(AudioBufferBase::DefaultNumChannels, AudioBufferBase::DefaultBufferSize)
{
}

std::unique_ptr<AudioFileReader> AudioFileReader::CreateReaderFor(File const& file)
{
    if (file.GetFullPathName().IsEmpty())
        return nullptr;
    if (!file.ExistsAsFile())
        ZET_THROW("File " + file.GetFullPathName().Quoted('"') + " does not exist.");
    auto reader = createFormatReader(file);
    // isValid catches a reader that was created but could not make sense of the file; both cases
    // throw the same message.
    if (reader == nullptr || !reader->isValid())
        ZET_THROW("File " + file.GetFullPathName().Quoted('"') + " is not a valid audio file.");
    return reader;
}

std::vector<AudioFileReader::MiscountedFile> AudioFileReader::GetMiscountedFiles() const
{
    // A mismatch is reported only when the reader counted frames itself and the count differs from
    // the header length. A negative count is shown as 0.
    if (!framesCounted.has_value() || *framesCounted == metadata.lengthInSamples || input == nullptr)
        return {};
    return {{input->GetFileName(), static_cast<unsigned long long>(std::max(0LL, *framesCounted)),
             static_cast<unsigned long long>(metadata.lengthInSamples)}};
}

bool AudioFileReader::ReadSamples(AudioBufferBase& buffer, unsigned long destStartSample,
                                  unsigned long long numSamples, unsigned long long startSampleInFile)
{
    // Zero samples succeed before any bounds check, even for positions outside the buffer.
    if (numSamples == 0)
        return true;
    unsigned int const numChannels = GetNumChannels();
    // The buffer must hold numSamples from destStartSample and have at least as many channels as
    // the file, and the range in the file must not wrap.
    if (!fitsWithin(destStartSample, numSamples, buffer.GetNumSamples()) || numChannels > buffer.GetNumChannels() ||
        !fitsWithin(startSampleInFile, numSamples, std::numeric_limits<unsigned long long>::max()))
        return false;

    channelPointers.Resize(numChannels);
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        // A channel that refers to nothing stays null, which makes the readers skip it.
        float* const dest = buffer.GetWritePointer(channel);
        channelPointers[channel] = dest != nullptr ? reinterpret_cast<int*>(dest + destStartSample) : nullptr;
    }

    if (!readSamples(channelPointers.GetData(), numSamples, startSampleInFile))
        return false;

    // For non-float data the reader left integers in the float storage; they become floats here,
    // and null channels are skipped.
    if (!metadata.isFloatingPoint)
    {
        for (unsigned int channel = 0; channel < numChannels; ++channel)
        {
            if (channelPointers[channel] != nullptr)
                convertToFloat(channelPointers[channel], numSamples);
        }
    }
    return true;
}

bool AudioFileReader::ReadSamples(AudioBufferBase& buffer, unsigned int destChannel, unsigned long destStartSample,
                                  unsigned long long numSamples, unsigned int sourceChannel,
                                  unsigned long long startSampleInFile)
{
    unsigned int const numChannels = GetNumChannels();
    // Unlike the all-channel overload, a count of 0 still goes through these checks; the loop then
    // returns true at once.
    if (destChannel >= buffer.GetNumChannels() || sourceChannel >= numChannels ||
        !fitsWithin(destStartSample, numSamples, buffer.GetNumSamples()) ||
        !fitsWithin(startSampleInFile, numSamples, std::numeric_limits<unsigned long long>::max()))
        return false;

    unsigned long long const blockSize = blockSizeFor(numChannels);
    for (unsigned long long done = 0; done < numSamples;)
    {
        unsigned long long const count = std::min(numSamples - done, blockSize);
        // Resizing on every block lets the last block take only what remains. For example, 150,000
        // samples arrive as 65536, 65536 and 18928.
        conversionBuffer.Resize(numChannels, count);
        // Each block reads every channel of the file, although only sourceChannel is copied out
        // below.
        if (!ReadSamples(conversionBuffer, 0, count, startSampleInFile + done))
            return false;
        buffer.CopyFrom(destChannel, destStartSample + done, conversionBuffer, sourceChannel, 0, 1.0f);
        done += count;
    }
    return true;
}

} // namespace zet
