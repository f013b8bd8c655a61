#include "zet/audiofiles/MonofanTool.h"

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/ChannelBlocks.h"
#include "zet/audiofiles/JoinedFileReader.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/containers/AudioBufferReference.h"
#include "zet/containers/MemoryBlock.h"
#include "zet/files/FileArray.h"
#include "zet/utils/BackgroundWorker.h"
#include "zet/utils/Interruption.h"
#include "zet/utils/OpenFileLimit.h"
#include "zet/utils/ProgressBar.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

using namespace zet;

namespace
{
constexpr unsigned int maxChannelsForLargeBlocks = 32;
constexpr unsigned long long largeBlockSize = 65536;
constexpr unsigned long long smallBlockSize = 8192;
// Packed frames are read in pieces of a quarter mebibyte: few system calls, and the piece
// is still in the second-level cache when it is deinterleaved. The two blocks in which the
// channels gather for their writes take at most 16 MiB.
constexpr unsigned long long readBytes = 256ULL << 10;
constexpr unsigned long long maxChannelBlocksBytes = 8ULL << 20;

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

/** The progress line, moved on one frame block at a time whatever the pieces written, so
    that it reads the same on both roads. */
class BlockProgress
{
public:
    BlockProgress(unsigned long long length_, unsigned long long blockSize_)
        : bar(length_), length(length_), blockSize(blockSize_)
    {
    }

    void Written(unsigned long long frames)
    {
        while (reported + blockSize <= frames || (frames == length && reported < length))
        {
            reported = std::min(reported + blockSize, length);
            bar.Set(reported);
        }
    }

private:
    ProgressBar bar;
    unsigned long long length;
    unsigned long long blockSize;
    unsigned long long reported = 0;
};

/** Removes, when the split of one input fails, each of its outputs that got no frame:
    this run made the file, and a header alone is worth less than the file it replaced,
    which the trash keeps. */
class EmptyOutputsRemover
{
public:
    explicit EmptyOutputsRemover(OwnedVector<AudioFileWriter>& writers_) : writers(writers_) {}
    EmptyOutputsRemover(EmptyOutputsRemover const&) = delete;
    EmptyOutputsRemover& operator=(EmptyOutputsRemover const&) = delete;
    ~EmptyOutputsRemover()
    {
        if (std::uncaught_exceptions() <= exceptionsAtStart)
            return;
        for (unsigned int channel = 0; channel < writers.Size(); ++channel)
            if (writers[channel] != nullptr && writers[channel]->GetLengthInSamples() == 0)
                writers[channel]->Discard();
    }

private:
    OwnedVector<AudioFileWriter>& writers;
    int const exceptionsAtStart = std::uncaught_exceptions();
};

/** An input's file name in the two parts between which outputFileFor puts "_" and the
    channel number: the name without its extension, and the extension. */
struct NameParts
{
    explicit NameParts(File const& input)
    {
        String const stemPath = input.GetFullpathWithoutExtension();
        stem = stemPath.SubString(static_cast<unsigned long>(stemPath.IndexOfLastOccurence('/', false) + 1));
        extension = input.GetFileName().SubString(stem.Length());
    }

    /** The channel number (one-based) when name is one of this input's output names. */
    std::optional<unsigned int> ChannelNamedBy(String const& name) const
    {
        unsigned long const numberStart = stem.Length() + 1;
        if (name.Length() <= numberStart + extension.Length() || name.SubString(0, numberStart) != stem + "_" ||
            !name.EndsWith(extension))
            return std::nullopt;
        String const number = name.SubString(numberStart, name.Length() - extension.Length());
        if (number.Length() > 9 || number[0] == '0')
            return std::nullopt;
        unsigned int channel = 0;
        for (unsigned long i = 0; i < number.Length(); ++i)
        {
            if (number[i] < '0' || number[i] > '9')
                return std::nullopt;
            channel = channel * 10 + static_cast<unsigned int>(number[i] - '0');
        }
        return channel;
    }

    String stem;
    String extension;
};

/** Frames of each output written at once: as many as one header update covers, or an
    equal share of them where the blocks of all channels would take too much memory. */
unsigned long long framesPerWrite(AudioFileWriter const& writer, unsigned int numChannels, int sampleBytes)
{
    unsigned long long const betweenUpdates = writer.GetFramesBetweenHeaderUpdates();
    unsigned long long const bytes = betweenUpdates * numChannels * static_cast<unsigned int>(sampleBytes);
    unsigned long long const shares = (bytes + maxChannelBlocksBytes - 1) / maxChannelBlocksBytes;
    return std::max(1ULL, betweenUpdates / std::max(1ULL, shares));
}

/** Splits by moving bytes: the frames are read in pieces that stay in the cache, and each
    channel goes to its output in writes as large as the header updates allow. The writes
    of one block run on a worker while the next block is read and gathered. False when a
    stop signal ended the split, with every output holding the same frames. */
bool splitPackedFrames(AudioFileReader& reader, OwnedVector<AudioFileWriter>& writers,
                       std::function<File()> const& inputLastRead, FileArray const& outputFiles,
                       int sampleBytes, BlockProgress& progress)
{
    auto const numChannels = static_cast<unsigned int>(writers.Size());
    auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    unsigned long long const frameBytes = numChannels * static_cast<unsigned long long>(sampleBytes);
    unsigned long long const framesPerRead = std::min(length, std::max(1ULL, readBytes / frameBytes));
    MemoryBlock frames;
    frames.SetSize(static_cast<unsigned long>(framesPerRead * frameBytes), false);
    unsigned long long const framesPerBlock = std::min(length, framesPerWrite(*writers[0], numChannels, sampleBytes));
    ChannelBlocks blocks[2] = {ChannelBlocks(numChannels, sampleBytes, framesPerBlock),
                               ChannelBlocks(numChannels, sampleBytes, framesPerBlock)};
    int gathering = 0;
    unsigned long long handedOver = 0;
    // Declared after the blocks: ending, it waits for the block in hand before they go.
    BackgroundWorker worker;

    auto const handOver = [&] {
        ChannelBlocks const& block = blocks[gathering];
        unsigned long long const writtenBefore = handedOver;
        worker.Start([&writers, &outputFiles, &block, numChannels] {
            for (unsigned int channel = 0; channel < numChannels; ++channel)
                if (!writers[channel]->WritePackedFrames(block.GetChannel(channel), block.GetNumFrames()))
                    ZET_THROW("Error writing " + quoted(outputFiles[channel]) + " file.");
        });
        // The worker took this block only once the one before was written.
        progress.Written(writtenBefore);
        handedOver += block.GetNumFrames();
        gathering ^= 1;
        blocks[gathering].Clear();
    };
    auto const finishWrites = [&] {
        handOver();
        worker.Wait();
        progress.Written(handedOver);
    };

    for (unsigned long long position = 0; position < length;)
    {
        unsigned long long const count = std::min(framesPerRead, length - position);
        if (!reader.ReadPackedFrames(frames.GetData(), count, position))
            ZET_THROW("Error reading " + quoted(inputLastRead()) + " file.");
        for (unsigned long long done = 0; done < count;)
        {
            done += blocks[gathering].Append(frames.GetData() + done * frameBytes, count - done);
            if (blocks[gathering].IsFull())
                handOver();
        }
        position += count;
        if (Interruption::ReceivedSignal() != 0)
        {
            finishWrites();
            return false;
        }
    }
    finishWrites();
    return true;
}

/** Splits through float buffers, the road for every input: one block of all channels at a
    time, each channel handed to its writer without a copy. */
bool splitSamples(AudioFileReader& reader, OwnedVector<AudioFileWriter>& writers,
                  std::function<File()> const& inputLastRead, FileArray const& outputFiles,
                  unsigned long long blockSize, BlockProgress& progress)
{
    auto const numChannels = static_cast<unsigned int>(writers.Size());
    auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    AudioBufferReference channelView;
    AudioBuffer block(numChannels, std::min(blockSize, length));
    for (unsigned long long position = 0; position < length;)
    {
        unsigned long long const frames = std::min(blockSize, length - position);
        block.Resize(numChannels, frames);
        if (!reader.ReadSamples(block, 0, frames, position))
            ZET_THROW("Error reading " + quoted(inputLastRead()) + " file.");

        channelView.Resize(1, frames);
        for (unsigned int channel = 0; channel < numChannels; ++channel)
        {
            channelView.ReferenceExternalChannel(0, block, channel);
            if (!writers[channel]->WriteSamples(channelView, 0, frames, false))
                ZET_THROW("Error writing " + quoted(outputFiles[channel]) + " file.");
        }
        position += frames;
        progress.Written(position);
        if (Interruption::ReceivedSignal() != 0)
            return false;
    }
    return true;
}
} // namespace

void MonofanTool::SetOutputFolder(File const& folder)
{
    if (folder.ExistsAsFile())
        ZET_THROW("Output folder " + quoted(folder) + " is a file, not a folder.");
    if (!folder.IsDirectory())
        ZET_THROW("Output folder " + quoted(folder) + " does not exist.");
    outputFolder = folder;
}

File MonofanTool::outputFileFor(File const& input, unsigned int channel) const
{
    File const besideInput = input.WithStringBeforeExtension("_" + String(channel + 1));
    if (outputFolder.GetFullPathName().IsEmpty())
        return besideInput;
    return outputFolder.GetChildNamed(besideInput.GetFileName());
}

bool MonofanTool::isEarlierOutput(File const& candidate, AudioFilesMetadata const& split, unsigned int channel) const
{
    auto const output = AudioFilesManager::CreateReaderIfReallyHandled(candidate);
    if (output == nullptr)
        return false;
    AudioFilesMetadata const& written = output->GetMetadata();
    return channel <= static_cast<unsigned int>(split.numChannels) && written.numChannels == 1 &&
           written.sampleRate == split.sampleRate && written.bitsPerSample == split.bitsPerSample &&
           written.isFloatingPoint == split.isFloatingPoint && written.lengthInSamples == split.lengthInSamples;
}

void MonofanTool::SetInputsOfThisRun(FileArray const& inputs)
{
    inputsToKeep.clear();
    earlierOutputs.clear();
    std::vector<NameParts> parts;
    for (File const& input : inputs)
        parts.emplace_back(input);
    for (File const& candidate : inputs)
    {
        // Names are compared first: files are looked at only for a name that matches.
        String const name = candidate.GetFileName();
        std::optional<File> owner;
        for (unsigned long i = 0; i < inputs.Size() && !owner.has_value(); ++i)
        {
            auto const channel = parts[i].ChannelNamedBy(name);
            if (!channel.has_value() || !outputFileFor(inputs[i], *channel - 1).IsSameFileAs(candidate))
                continue;
            auto const source = AudioFilesManager::CreateReaderIfReallyHandled(inputs[i]);
            if (source != nullptr && isEarlierOutput(candidate, source->GetMetadata(), *channel))
                owner = inputs[i];
        }
        if (owner.has_value())
            earlierOutputs.emplace(candidate.GetFullPathName(), *owner);
        else if (auto const identity = candidate.GetIdentity())
            inputsToKeep.emplace(*identity, candidate);
    }
}

void MonofanTool::checkOutputs(File const& input, FileArray const& outputFiles) const
{
    auto const numChannels = static_cast<unsigned int>(outputFiles.Size());
    auto const inputIdentity = input.GetIdentity();
    std::vector<std::optional<File::Identity>> identities;
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        identities.push_back(outputFiles[channel].GetIdentity());
        if (identities.back().has_value() && identities.back() == inputIdentity)
            ZET_THROW("Cant write " + quoted(outputFiles[channel]) + " file: it is the input " + quoted(input) +
                      " itself.");
    }
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        auto const& identity = identities[channel];
        if (!identity.has_value())
            continue;
        // The same input named twice, or two inputs of one name sent to one folder: the
        // earlier outputs are kept, not moved to the trash.
        if (outputsOfThisRun.count(*identity) != 0)
            ZET_THROW("Cant write " + quoted(outputFiles[channel]) +
                      " file: an earlier input of this run wrote it.");
        if (auto const other = inputsToKeep.find(*identity); other != inputsToKeep.end())
            ZET_THROW("Cant write " + quoted(outputFiles[channel]) + " file: it is the input " +
                      quoted(other->second) + " of this run, not an earlier output of " + quoted(input) + ".");
    }
    for (unsigned int channel = 0; channel < numChannels; ++channel)
        outputFiles[channel].CheckCanTakeNewFile(true);
}

bool MonofanTool::Process(File const& input, std::ostream& out)
{
    if (auto const earlier = earlierOutputs.find(input.GetFullPathName()); earlier != earlierOutputs.end())
    {
        out << "Not split : " << quoted(input) << " (an earlier output of " << quoted(earlier->second)
            << ", replaced by its new one)\n";
        return true;
    }
    if (!input.ExistsAsFile())
        ZET_THROW("Cant find " + quoted(input) + " file.");
    // The reader that the check opened is the one kept open before any output is touched:
    // the input is parsed once, the samples come from the file asked for whatever happens
    // to the names around it, and the outputs' headers carry its metadata.
    auto const reader = AudioFilesManager::CreateReaderIfReallyHandled(input);
    if (reader == nullptr)
        ZET_THROW("Cant read " + quoted(input) + " file.");
    out << "Splitting : " << quoted(input) << " (" << String(reader->GetNumChannels()) << " channels)" << "\n";
    return writeOutputs({*reader, input, *reader, GetApplicationName() + " split", 0,
                         [&input] { return input; }},
                        out);
}

bool MonofanTool::ProcessJoined(FileArray const& inputs, std::ostream& out)
{
    if (inputs.IsEmpty())
        return true;
    inputsToKeep.clear();
    earlierOutputs.clear();
    File const& first = inputs[0];
    // Whether a file named as an output of the first piece is its earlier output is told
    // by the session's length, known once the other pieces are checked.
    NameParts const firstNames(first);
    FileArray pieces;
    pieces.PushBack(first);
    std::vector<std::pair<File, unsigned int>> namedAsOutputs;
    for (unsigned long i = 1; i < inputs.Size(); ++i)
    {
        auto const channel = firstNames.ChannelNamedBy(inputs[i].GetFileName());
        if (channel.has_value() && outputFileFor(first, *channel - 1).IsSameFileAs(inputs[i]))
            namedAsOutputs.emplace_back(inputs[i], *channel);
        else
            pieces.PushBack(inputs[i]);
    }
    JoinedFileReader joined(pieces);
    for (auto const& [candidate, channel] : namedAsOutputs)
    {
        if (isEarlierOutput(candidate, joined.GetMetadata(), channel))
            out << "Not joined : " << quoted(candidate) << " (an earlier output of " << quoted(first)
                << ", replaced by its new one)\n";
        else if (auto const identity = candidate.GetIdentity())
            inputsToKeep.emplace(*identity, candidate);
    }
    for (File const& piece : pieces)
        if (auto const identity = piece.GetIdentity())
            inputsToKeep.emplace(*identity, piece);
    if (pieces.Size() == 1)
        return Process(first, out);

    String const numPieces(joined.GetNumPieces());
    out << "Joining : " << numPieces << " pieces from " << quoted(first) << " (" << String(joined.GetNumChannels())
        << " channels)\n";
    return writeOutputs({joined, first, joined.GetFirstPiece(),
                         GetApplicationName() + " joined " + numPieces + " pieces, split", 1,
                         [&joined] { return joined.GetPieceLastRead(); }},
                        out);
}

bool MonofanTool::writeOutputs(OpenInput const& opened, std::ostream& out)
{
    AudioFileReader& reader = opened.reader;
    File const& input = opened.namedAfter;
    AudioFilesMetadata const& description = reader.GetMetadata();
    double const sampleRate = description.sampleRate;
    auto const numChannels = static_cast<unsigned int>(description.numChannels);
    int const bitsPerSample = description.bitsPerSample;
    auto const length = static_cast<unsigned long long>(description.lengthInSamples);

    // Told by what was decoded, whatever the file is called.
    if (String const lossy = reader.GetLossyEncodingName(); !lossy.IsEmpty())
        ZET_THROW(AudioFileWriter::LossyEncodingRefusal(lossy, outputFileFor(input, 0)));

    FileArray outputFiles;
    outputFiles.Resize(numChannels);
    for (unsigned int channel = 0; channel < numChannels; ++channel)
        outputFiles[channel] = outputFileFor(input, channel);

    // Checked for all outputs first: refusing must leave every file as it was.
    checkOutputs(input, outputFiles);
    if (!OpenFileLimit::MakeRoomFor(numChannels + opened.filesOpenedWhileReading))
        ZET_THROW("Cant open " + String(numChannels) +
                  " output files at once: the limit of open files is too low (ulimit -n).");

    // Owned here so that the outputs are finished for the frames written whatever happens.
    OwnedVector<AudioFileWriter> writers;
    writers.Resize(numChannels);
    EmptyOutputsRemover const removeEmptyOutputsOnFailure(writers);
    auto const announceTrash = [&out](File const& moved) {
        out << "Moved to trash : " << quoted(moved) << "\n";
    };
    for (unsigned int channel = 0; channel < numChannels; ++channel)
    {
        CarriedChunks const carried = CarriedChunks::ForSplitChannel(
            opened.described, channel + 1, opened.history + ", channel " + String(channel + 1));
        auto writer = AudioFileWriter::CreateWriterFor(outputFiles[channel], sampleRate, 1, bitsPerSample, true,
                                                       description.isFloatingPoint, carried, announceTrash,
                                                       description.companding);
        if (writer == nullptr)
            ZET_THROW("Could not create " + quoted(outputFiles[channel]) + " file.");
        writers[channel] = writer.release();
        if (auto const identity = outputFiles[channel].GetIdentity())
            outputsOfThisRun.insert(*identity);
    }

    // Where input and outputs encode samples alike, the bytes are only deinterleaved: the
    // same samples as the float road, in a fraction of the time.
    std::optional<SampleEncoding> const passthrough = passthroughEncoding(reader, writers);
    unsigned long long const blockSize = numChannels <= maxChannelsForLargeBlocks ? largeBlockSize : smallBlockSize;
    BlockProgress progress(length, blockSize);
    bool const complete =
        passthrough.has_value()
            ? splitPackedFrames(reader, writers, opened.fileLastRead, outputFiles, passthrough->GetBytesPerSample(),
                                progress)
            : splitSamples(reader, writers, opened.fileLastRead, outputFiles, blockSize, progress);
    if (!complete)
        return false;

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
