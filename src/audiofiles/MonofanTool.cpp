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

String quoted(File const& file)
{
    return file.GetFullPathName().Quoted('"');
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
    if (!AudioFilesManager::ReallyCanHandleThisFile(input))
        ZET_THROW("Cant read " + quoted(input) + " file.");

    // Open and kept open before any output is touched: the samples come from the file
    // asked for, whatever happens to the names around it, and the outputs' headers carry
    // its metadata. Its description is the one read, so a file replaced since the check
    // cannot change how much is split.
    auto const reader = AudioFileReader::CreateReaderFor(input);
    if (reader == nullptr)
        ZET_THROW("Could not read " + quoted(input) + " file.");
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
        bool const finished = writers[channel]->Finish();
        delete writers[channel];
        writers[channel] = nullptr;
        if (!finished)
            ZET_THROW("Error writing " + quoted(outputFiles[channel]) + " file.");
        out << "File written : " << quoted(outputFiles[channel]) << "\n";
    }
    return true;
}
