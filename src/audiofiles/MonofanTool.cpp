#include "audiofiles/MonofanTool.h"

#include "audiofiles/AudioFileReader.h"
#include "audiofiles/AudioFileWriter.h"
#include "containers/AudioBuffer.h"
#include "containers/AudioBufferReference.h"
#include "files/FileArray.h"
#include "utils/Interruption.h"
#include "utils/OpenFileLimit.h"
#include "utils/ProgressBar.h"

#include <algorithm>

using namespace zet;

namespace
{
constexpr unsigned int maxChannelsForLargeBlocks = 32;
constexpr unsigned long long largeBlockSize = 65536;
constexpr unsigned long long smallBlockSize = 8192;
// Descriptors besides the outputs: the input (opened twice while probing) and the standard streams.
constexpr unsigned long otherOpenFiles = 16;

String quoted(File const& file)
{
    return file.GetFullPathName().Quoted('"');
}
} // namespace

bool MonofanTool::Process(File const& input, std::ostream& out)
{
    if (!input.ExistsAsFile())
        ZET_THROW("Cant find " + quoted(input) + " file.");
    if (!AudioFilesManager::ReallyCanHandleThisFile(input))
        ZET_THROW("Cant read " + quoted(input) + " file.");

    AudioFilesMetadata const description = AudioFilesManager::GetMetadata(input);
    double const sampleRate = description.sampleRate;
    auto const numChannels = static_cast<unsigned int>(description.numChannels);
    int const bitsPerSample = description.bitsPerSample;
    auto const length = static_cast<unsigned long long>(description.lengthInSamples);

    out << "Splitting : " << quoted(input) << " (" << String(numChannels) << " channels)" << "\n";

    FileArray outputFiles;
    outputFiles.Resize(numChannels);
    for (unsigned int channel = 0; channel < numChannels; ++channel)
        outputFiles[channel] = input.WithStringBeforeExtension("_" + String(channel + 1));

    OpenFileLimit::EnsureAtLeast(numChannels + otherOpenFiles);
    // Before the writers: their headers carry the input's metadata.
    auto const reader = AudioFileReader::CreateReaderFor(input);
    if (reader == nullptr)
        ZET_THROW("Could not read " + quoted(input) + " file.");

    // Owned here so that the outputs are finished for the frames written whatever happens.
    OwnedVector<AudioFileWriter> writers;
    writers.Resize(numChannels);
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        CarriedChunks const carried = CarriedChunks::ForSplitChannel(
            *reader, channel + 1, GetApplicationName() + " split, channel " + String(channel + 1));
        auto writer =
            AudioFileWriter::CreateWriterFor(outputFiles[channel], sampleRate, 1, bitsPerSample, true, carried);
        if (writer == nullptr)
            ZET_THROW("Could not create " + quoted(outputFiles[channel]) + " file.");
        writers[channel] = writer.release();
    }

    unsigned long long const blockSize = numChannels <= maxChannelsForLargeBlocks ? largeBlockSize : smallBlockSize;
    AudioBufferReference channelView;
    AudioBuffer block(numChannels, std::min(blockSize, length));
    ProgressBar progress(length);

    for (unsigned long long position = 0; position < length;)
    {
        unsigned long long const frames = std::min(blockSize, length - position);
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
        position += frames;
        progress.Set(position);
        if (Interruption::ReceivedSignal() != 0)
            return false;
    }

    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        delete writers[channel];
        writers[channel] = nullptr;
        out << "File written : " << quoted(outputFiles[channel]) << "\n";
    }
    return true;
}
