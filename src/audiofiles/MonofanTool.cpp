#include "audiofiles/MonofanTool.h"

#include "audiofiles/AudioFileReader.h"
#include "audiofiles/AudioFileWriter.h"
#include "containers/AudioBuffer.h"
#include "containers/AudioBufferReference.h"
#include "containers/MemoryBlock.h"
#include "files/FileArray.h"
#include "utils/Interruption.h"
#include "utils/OpenFileLimit.h"
#include "utils/ProgressBar.h"

#include <algorithm>
#include <cstring>
#include <optional>

using namespace zet;

namespace
{
constexpr unsigned int maxChannelsForLargeBlocks = 32;
constexpr unsigned long long largeBlockSize = 65536;
constexpr unsigned long long smallBlockSize = 8192;

String quoted(File const& file)
{
    return file.GetFullPathName().Quoted('"');
}

/** The encoding in which the samples can go from the input to every output unchanged, if
    there is one. 32-bit integers are excluded: the float road keeps only 24 bits of them. */
std::optional<SampleEncoding> passthroughEncoding(AudioFileReader const& reader,
                                                  OwnedVector<AudioFileWriter> const& writers)
{
    std::optional<SampleEncoding> const encoding = reader.GetPackedSampleEncoding();
    if (!encoding.has_value() || (encoding->bitsPerSample == 32 && !encoding->isFloatingPoint))
        return std::nullopt;
    for (unsigned int channel = 0; channel < writers.Size(); ++channel)
        if (writers[channel]->GetPackedSampleEncoding() != encoding)
            return std::nullopt;
    return encoding;
}

template <std::size_t sampleBytes>
void copyEvery(char* dest, char const* source, std::size_t stride, unsigned long long numSamples)
{
    for (unsigned long long i = 0; i < numSamples; ++i)
        std::memcpy(dest + i * sampleBytes, source + i * stride, sampleBytes);
}

/** One channel's samples of numFrames interleaved frames, packed side by side into dest. */
void extractChannel(char* dest, char const* frames, unsigned int channel, unsigned int numChannels,
                    int sampleBytes, unsigned long long numFrames)
{
    std::size_t const stride = static_cast<std::size_t>(numChannels) * static_cast<std::size_t>(sampleBytes);
    char const* first = frames + static_cast<std::size_t>(channel) * static_cast<std::size_t>(sampleBytes);
    // A fixed width lets each sample's copy become a plain load and store.
    switch (sampleBytes)
    {
    case 1:
        return copyEvery<1>(dest, first, stride, numFrames);
    case 2:
        return copyEvery<2>(dest, first, stride, numFrames);
    case 3:
        return copyEvery<3>(dest, first, stride, numFrames);
    case 4:
        return copyEvery<4>(dest, first, stride, numFrames);
    default:
        return;
    }
}
} // namespace

void MonofanTool::SetOutputFolder(File const& folder)
{
    if (!folder.IsDirectory())
        ZET_THROW("Output folder " + quoted(folder) + " does not exist.");
    outputFolder = folder;
}

File MonofanTool::outputFileFor(File const& input, unsigned int channel) const
{
    File const besideInput = input.WithStringBeforeExtension("_" + String(channel + 1));
    if (outputFolder.GetFullPathName().IsEmpty())
        return besideInput;
    return File(File::Combine(outputFolder.GetFullPathName(), besideInput.GetFileName()));
}

bool MonofanTool::Process(File const& input, std::ostream& out)
{
    if (!input.ExistsAsFile())
        ZET_THROW("Cant find " + quoted(input) + " file.");
    // The reader that the check opened is the one kept open before any output is touched:
    // the input is parsed once, the samples come from the file asked for whatever happens
    // to the names around it, and the outputs' headers carry its metadata.
    auto const reader = AudioFilesManager::CreateReaderIfReallyHandled(input);
    if (reader == nullptr)
        ZET_THROW("Cant read " + quoted(input) + " file.");
    AudioFilesMetadata const& description = reader->GetMetadata();
    double const sampleRate = description.sampleRate;
    auto const numChannels = static_cast<unsigned int>(description.numChannels);
    int const bitsPerSample = description.bitsPerSample;
    auto const length = static_cast<unsigned long long>(description.lengthInSamples);

    out << "Splitting : " << quoted(input) << " (" << String(numChannels) << " channels)" << "\n";

    FileArray outputFiles;
    outputFiles.Resize(numChannels);
    for (unsigned int channel = 0; channel < numChannels; ++channel)
        outputFiles[channel] = outputFileFor(input, channel);

    // Checked for all outputs first: refusing must leave every file as it was.
    for (unsigned int channel = 0; channel < numChannels; ++channel)
        if (outputFiles[channel].IsSameFileAs(input))
            ZET_THROW("Cant write " + quoted(outputFiles[channel]) + " file: it is the input " + quoted(input) +
                      " itself.");
    // The same input named twice, or two inputs of one name sent to one folder: the earlier
    // outputs are kept, not moved to the trash.
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        auto const identity = outputFiles[channel].GetIdentity();
        if (identity.has_value() && outputsOfThisRun.count(*identity) != 0)
            ZET_THROW("Cant write " + quoted(outputFiles[channel]) +
                      " file: an earlier input of this run wrote it.");
    }
    if (!OpenFileLimit::MakeRoomFor(numChannels))
        ZET_THROW("Cant open " + String(numChannels) +
                  " output files at once: the limit of open files is too low (ulimit -n).");

    // Owned here so that the outputs are finished for the frames written whatever happens.
    OwnedVector<AudioFileWriter> writers;
    writers.Resize(numChannels);
    auto const announceTrash = [&out](File const& moved) {
        out << "Moved to trash : " << quoted(moved) << "\n";
    };
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        CarriedChunks const carried = CarriedChunks::ForSplitChannel(
            *reader, channel + 1, GetApplicationName() + " split, channel " + String(channel + 1));
        auto writer = AudioFileWriter::CreateWriterFor(outputFiles[channel], sampleRate, 1, bitsPerSample, true,
                                                       description.isFloatingPoint, carried, announceTrash);
        if (writer == nullptr)
            ZET_THROW("Could not create " + quoted(outputFiles[channel]) + " file.");
        writers[channel] = writer.release();
        if (auto const identity = outputFiles[channel].GetIdentity())
            outputsOfThisRun.insert(*identity);
    }

    // Where input and outputs encode samples alike, the bytes are only deinterleaved: the
    // same samples as the float road, in a fraction of the time.
    std::optional<SampleEncoding> const passthrough = passthroughEncoding(*reader, writers);
    int const sampleBytes = passthrough.has_value() ? passthrough->GetBytesPerSample() : 0;
    unsigned long long const blockSize = numChannels <= maxChannelsForLargeBlocks ? largeBlockSize : smallBlockSize;
    unsigned long long const framesPerBlock = std::min(blockSize, length);
    MemoryBlock frameBytes;
    MemoryBlock channelBytes;
    frameBytes.SetSize(static_cast<unsigned long>(framesPerBlock * numChannels * sampleBytes), false);
    channelBytes.SetSize(static_cast<unsigned long>(framesPerBlock * sampleBytes), false);
    AudioBufferReference channelView;
    AudioBuffer block(numChannels, passthrough.has_value() ? 0 : framesPerBlock);
    ProgressBar progress(length);

    for (unsigned long long position = 0; position < length;)
    {
        unsigned long long const frames = std::min(blockSize, length - position);
        if (passthrough.has_value())
        {
            if (!reader->ReadPackedFrames(frameBytes.GetData(), frames, position))
                ZET_THROW("Error reading " + quoted(input) + " file.");
            for (unsigned int channel = 0; channel < numChannels; ++channel)
            {
                extractChannel(channelBytes.GetData(), frameBytes.GetData(), channel, numChannels, sampleBytes,
                               frames);
                if (!writers[channel]->WritePackedFrames(channelBytes.GetData(), frames))
                    ZET_THROW("Error writing " + quoted(outputFiles[channel]) + " file.");
            }
        }
        else
        {
            block.Resize(numChannels, frames);
            if (!reader->ReadSamples(block, 0, frames, position))
                ZET_THROW("Error reading " + quoted(input) + " file.");

            channelView.Resize(1, frames);
            for (unsigned int channel = 0; channel < numChannels; ++channel)
            {
                channelView.ReferenceExternalChannel(0, block, channel);
                if (!writers[channel]->WriteSamples(channelView, 0, frames, false))
                    ZET_THROW("Error writing " + quoted(outputFiles[channel]) + " file.");
            }
        }
        position += frames;
        progress.Set(position);
        if (Interruption::ReceivedSignal() != 0)
            return false;
    }

    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        bool const finished = writers[channel]->Finish();
        delete writers[channel];
        writers[channel] = nullptr;
        if (!finished)
            ZET_THROW("Error writing " + quoted(outputFiles[channel]) + " file.");
        out << "File written : " << quoted(outputFiles[channel]) << "\n";
    }
    return true;
}
