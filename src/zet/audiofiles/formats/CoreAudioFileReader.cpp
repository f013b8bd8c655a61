#include "zet/audiofiles/formats/CoreAudioFileReader.h"

#include "zet/audiofiles/formats/RefusedContent.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace zet
{
namespace
{
/** "FLAC File" for "take.flac"; " File" alone for a name without extension. */
String formatNameFor(File const& file)
{
    String extension = file.GetFileExtension();
    if (extension.BeginsWith('.'))
        extension = extension.SubString(1);
    extension.MakeUpperCase();
    return extension + " File";
}

void zeroFill(int** destSamples, unsigned int numChannels, unsigned long long from, unsigned long long to)
{
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        if (destSamples[channel] != nullptr)
            std::fill(destSamples[channel] + from, destSamples[channel] + to, 0);
    }
}
} // namespace

CoreAudioFileReader::CoreAudioFileReader(File const& file)
    : CoreAudioFileReader(std::make_unique<FileReader>(file))
{
}

CoreAudioFileReader::CoreAudioFileReader(std::unique_ptr<FileReader> input_)
    : AudioFileReader(std::move(input_)), decoder(*input)
{
    // Integer samples keep their depth, so that a split writes them back at the same one.
    metadata.isFloatingPoint = decoder.GetIntegerBits() == 0;
    metadata.bitsPerSample = metadata.isFloatingPoint ? (decoder.HoldsDoubles() ? 64 : 32) : decoder.GetIntegerBits();
    metadata.formatName = formatNameFor(input->GetFileName());
    metadata.companding = decoder.GetCompanding();
    // All 0 for a stream the decoder does not take, which leaves the reader invalid.
    metadata.numChannels = decoder.GetNumChannels();
    metadata.sampleRate = decoder.GetSampleRate();
    metadata.lengthInSamples = decoder.GetLengthInFrames();
    if (metadata.numChannels != 0)
    {
        // The decoder reads what the file holds; what its header counts is told apart,
        // from the stream that the decoder goes on reading where it was.
        long long const resumeAt = input->GetPosition();
        framesCounted = DeclaredFrames::FindIn(*input);
        input->SetPosition(resumeAt);
        return;
    }
    if (auto const refused = RefusedContent::FindIn(*input))
    {
        // As a decoder would deliver it: floats.
        refusedContentName = refused->encodingName;
        metadata.isFloatingPoint = true;
        metadata.bitsPerSample = 32;
        metadata.numChannels = refused->numChannels;
        metadata.sampleRate = refused->sampleRate;
    }
}

String CoreAudioFileReader::GetLossyEncodingName() const
{
    return refusedContentName.IsEmpty() ? String(decoder.GetLossyEncodingName()) : refusedContentName;
}

std::unique_ptr<AudioFileReader> CoreAudioFileReader::CreateReaderFor(File const& file)
{
    return std::make_unique<CoreAudioFileReader>(file);
}

bool CoreAudioFileReader::seekDecoder(long long frame)
{
    return decoder.Seek(frame);
}

long long CoreAudioFileReader::decodeFrames(int* frames, long long numFrames)
{
    return decoder.Read(frames, numFrames);
}

bool CoreAudioFileReader::readSamples(int** destSamples, unsigned long long numSamples,
                                      unsigned long long startSampleInFile)
{
    if (numSamples == 0)
        return true;
    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    auto const length = static_cast<unsigned long long>(metadata.lengthInSamples);
    // Frames past the end are zeros without asking the decoder, which cannot seek there.
    unsigned long long const available =
        startSampleInFile < length ? std::min(numSamples, length - startSampleInFile) : 0;

    unsigned long long done = 0;
    if (available > 0)
    {
        if (!prepareRead(static_cast<long long>(startSampleInFile), static_cast<long long>(available)))
            return false;
        while (done < available)
        {
            long long const wanted = std::min(DecodeBlockFrames, static_cast<long long>(available - done));
            decodeBlock.EnsureSize(numChannels * static_cast<unsigned long>(wanted) * sizeof(int), false);
            long long const got = decodeFrames(reinterpret_cast<int*>(decodeBlock.GetData()), wanted);
            if (got < 0)
                return false;
            long long const delivered = std::min(got, wanted);
            deliver(destSamples, done, delivered);
            nextFramePosition += delivered;
            done += static_cast<unsigned long long>(delivered);
            if (delivered < wanted)
            {
                // The data ends before the frames counted at opening: cut, damaged or shrunk
                // since. The frames decoded are kept, the rest reads as zeros, and the read
                // fails: silence never stands in for frames the file was said to hold.
                dataEnd = nextFramePosition;
                zeroFill(destSamples, numChannels, done, numSamples);
                return false;
            }
        }
    }
    zeroFill(destSamples, numChannels, done, numSamples);
    return true;
}

bool CoreAudioFileReader::prepareRead(long long start, long long count)
{
    // The stream is cut or damaged there: no frames to give, whatever its header announced.
    if (dataEnd >= 0 && start + count > dataEnd)
        return false;
    if (nextFramePosition != start)
    {
        if (!seekDecoder(start))
            return false;
        nextFramePosition = start;
    }
    return true;
}

std::optional<SampleEncoding> CoreAudioFileReader::GetPackedSampleEncoding() const
{
    if (decoder.GetCompanding() != Companding::none)
        return SampleEncoding{8, false, false, false, decoder.GetCompanding()};
    if (!decoder.HoldsDoubles())
        return std::nullopt;
    return SampleEncoding{64, std::endian::native == std::endian::big, true, false};
}

bool CoreAudioFileReader::ReadPackedFrames(char* dest, unsigned long long numFrames, unsigned long long startFrame)
{
    auto const length = static_cast<unsigned long long>(metadata.lengthInSamples);
    if (!GetPackedSampleEncoding().has_value() || startFrame > length || numFrames > length - startFrame)
        return false;
    auto const count = static_cast<long long>(numFrames);
    if (!prepareRead(static_cast<long long>(startFrame), count))
        return false;
    long long const got = decoder.HoldsDoubles() ? decoder.ReadDoubles(reinterpret_cast<double*>(dest), count)
                                                 : decoder.ReadCodes(reinterpret_cast<unsigned char*>(dest), count);
    if (got < 0)
        return false;
    nextFramePosition += got;
    if (got < count)
    {
        dataEnd = nextFramePosition; // cut or shrunk since it was opened
        return false;
    }
    return true;
}

void CoreAudioFileReader::deliver(int** destSamples, unsigned long long destOffset, long long numFrames) const
{
    auto const numChannels = static_cast<unsigned int>(metadata.numChannels);
    auto const* frames = reinterpret_cast<int const*>(decodeBlock.GetData());
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        int* dest = destSamples[channel];
        if (dest == nullptr)
            continue;
        dest += destOffset;
        for (long long frame = 0; frame < numFrames; ++frame)
            std::memcpy(dest + frame, frames + frame * numChannels + channel, sizeof(int));
    }
}

} // namespace zet
