#include "zet/audiofiles/MonofanTool.h"

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/ChannelBlocks.h"
#include "zet/audiofiles/ChannelWriters.h"
#include "zet/audiofiles/JoinedFileReader.h"
#include "zet/audiofiles/SilentSamples.h"
#include "zet/audiofiles/WavFileReader.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/containers/AudioBufferReference.h"
#include "zet/containers/MemoryBlock.h"
#include "zet/files/FileArray.h"
#include "zet/utils/BackgroundWorker.h"
#include "zet/utils/Interruption.h"
#include "zet/utils/OpenFileLimit.h"
#include "zet/utils/ProgressBar.h"
#include "zet/utils/SharedTasks.h"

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

/** The encoding in which the samples can go from the input to every output started
    unchanged, if there is one. 32-bit integers are excluded: the float road keeps only 24
    bits of them. */
std::optional<SampleEncoding> passthroughEncoding(AudioFileReader const& reader, ChannelWriters const& writers)
{
    std::optional<SampleEncoding> const encoding = reader.GetPackedSampleEncoding();
    if (!encoding.has_value() || (encoding->bitsPerSample == 32 && !encoding->isFloatingPoint))
        return std::nullopt;
    for (unsigned int output = 0; output < writers.Size(); ++output)
        if (writers[output] != nullptr && writers[output]->GetPackedSampleEncoding() != encoding)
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

/** Frames of each output written at once: as many as one header update covers, or an
    equal share of them where the blocks of all channels would take too much memory. */
unsigned long long framesPerWrite(AudioFileWriter const& writer, unsigned int numChannels, int sampleBytes)
{
    unsigned long long const betweenUpdates = writer.GetFramesBetweenHeaderUpdates();
    unsigned long long const bytes = betweenUpdates * numChannels * static_cast<unsigned int>(sampleBytes);
    unsigned long long const shares = (bytes + maxChannelBlocksBytes - 1) / maxChannelBlocksBytes;
    return std::max(1ULL, betweenUpdates / std::max(1ULL, shares));
}

/** Where the first sound of the chosen channels is, when silent channels are left out. */
struct FirstSound
{
    unsigned long long frame; // the input's length when every chosen channel is silent
    unsigned int output;
};

/** Reads the chosen channels up to their first sound, writing nothing, in the encoding the
    input packs them in (a sample is silent when its bytes say zero) or else as floats (when
    it is +0). None when a stop signal came first. */
std::optional<FirstSound> findFirstSound(AudioFileReader& reader, std::vector<unsigned int> const& channels,
                                         std::function<File()> const& inputLastRead, unsigned long long blockSize,
                                         BlockProgress& progress)
{
    auto const numChannels = static_cast<unsigned int>(reader.GetNumChannels());
    auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    std::optional<SampleEncoding> const encoding = reader.GetPackedSampleEncoding();
    std::optional<char> const silentByte =
        encoding.has_value() ? SilentSamples::PackedByte(*encoding) : std::optional<char>(0);
    if (!silentByte.has_value())
        return FirstSound{0, 0};
    unsigned long long const sampleBytes = encoding.has_value() ? encoding->GetBytesPerSample() : 0;
    unsigned long long const frameBytes = numChannels * sampleBytes;
    unsigned long long const framesPerRead =
        encoding.has_value() ? std::min(length, std::max(1ULL, readBytes / frameBytes)) : std::min(length, blockSize);
    MemoryBlock frames;
    AudioBuffer block(encoding.has_value() ? 0 : numChannels, encoding.has_value() ? 0 : framesPerRead);
    if (encoding.has_value())
        frames.SetSize(static_cast<unsigned long>(framesPerRead * frameBytes), false);

    auto const isSilent = [&](unsigned int channel, unsigned long long frame) {
        return encoding.has_value()
                   ? SilentSamples::ArePacked(frames.GetData() + frame * frameBytes + channel * sampleBytes, sampleBytes,
                                              *silentByte)
                   : SilentSamples::AreZero(block.GetReadPointer(channel) + frame, 1);
    };
    for (unsigned long long position = 0; position < length;)
    {
        unsigned long long const count = std::min(framesPerRead, length - position);
        bool read = false;
        if (encoding.has_value())
            read = reader.ReadPackedFrames(frames.GetData(), count, position);
        else
        {
            block.Resize(numChannels, count);
            read = reader.ReadSamples(block, 0, count, position);
        }
        if (!read)
            ZET_THROW("Error reading " + quoted(inputLastRead()) + " file.");
        // Most pieces before the first sound are silent through and through.
        bool const allSilent =
            encoding.has_value() && SilentSamples::ArePacked(frames.GetData(), count * frameBytes, *silentByte);
        std::optional<FirstSound> found;
        for (unsigned int output = 0; output < channels.size() && !allSilent; ++output)
        {
            unsigned long long const end = found.has_value() ? found->frame - position : count;
            for (unsigned long long frame = 0; frame < end; ++frame)
                if (!isSilent(channels[output], frame))
                {
                    found = FirstSound{position + frame, output};
                    break;
                }
        }
        if (found.has_value())
            return found;
        position += count;
        progress.Written(position);
        if (Interruption::ReceivedSignal() != 0)
            return std::nullopt;
    }
    return FirstSound{length, 0};
}

/** Splits by moving bytes: the frames are read in pieces that stay in the cache, and each
    chosen channel goes to its output in writes as large as the header updates allow. The
    writes of one block run on a worker while the next block is read and gathered. An output
    not yet started starts at its channel's first block that is not silent. False when a
    stop signal ended the split, with every output holding the same frames. */
bool splitPackedFrames(AudioFileReader& reader, ChannelWriters& writers, std::vector<unsigned int> const& channels,
                       std::function<File()> const& inputLastRead, FileArray const& outputFiles,
                       SampleEncoding encoding,
                       unsigned long long start, BlockProgress& progress)
{
    auto const numChannels = static_cast<unsigned int>(reader.GetNumChannels());
    auto const numOutputs = static_cast<unsigned int>(channels.size());
    int const sampleBytes = encoding.GetBytesPerSample();
    std::optional<char> const silentByte = SilentSamples::PackedByte(encoding);
    auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    unsigned long long const frameBytes = numChannels * static_cast<unsigned long long>(sampleBytes);
    unsigned long long const framesPerRead = std::min(length, std::max(1ULL, readBytes / frameBytes));
    MemoryBlock frames;
    frames.SetSize(static_cast<unsigned long>(framesPerRead * frameBytes), false);
    unsigned long long const framesPerBlock =
        std::min(length, framesPerWrite(writers.GetFirstStarted(), numOutputs, sampleBytes));
    ChannelBlocks blocks[2] = {ChannelBlocks(numChannels, channels, sampleBytes, framesPerBlock),
                               ChannelBlocks(numChannels, channels, sampleBytes, framesPerBlock)};
    int gathering = 0;
    unsigned long long handedOver = start;
    // Declared after the blocks: ending, it waits for the block in hand before they go.
    BackgroundWorker worker;

    // Outputs start here, not on the worker: their announcements go out in order.
    auto const startSounding = [&](ChannelBlocks const& block) {
        for (unsigned int output = 0; output < numOutputs; ++output)
        {
            if (writers[output] != nullptr ||
                (silentByte.has_value() &&
                 SilentSamples::ArePacked(block.GetChannel(output), block.GetNumFrames() * sampleBytes, *silentByte)))
                continue;
            worker.Wait();
            writers.Start(output);
            writers.WriteSilence(output, handedOver, encoding);
        }
    };
    auto const handOver = [&] {
        ChannelBlocks const& block = blocks[gathering];
        if (!writers.AllStarted())
            startSounding(block);
        unsigned long long const writtenBefore = handedOver;
        worker.Start([&writers, &outputFiles, &block, numOutputs, writtenBefore] {
            for (unsigned int output = 0; output < numOutputs; ++output)
                if (writers[output] != nullptr &&
                    !writers[output]->WritePackedFrames(block.GetChannel(output), block.GetNumFrames()))
                {
                    // Every output ends before this block, as the failing one does.
                    writers.EndTogether(writtenBefore);
                    ZET_THROW("Error writing " + quoted(outputFiles[output]) + " file.");
                }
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

    for (unsigned long long position = start; position < length;)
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

/** Splits through float buffers, the road for every input: blocks of all channels, each
    chosen channel handed to its writer without a copy. Decoding and encoding (FLAC) make
    this road bound by the processor: while this thread reads the next block, a worker
    writes the outputs of the one before, and this thread then takes its share of them. An
    output not yet started starts at its channel's first block that is not silent. */
bool splitSamples(AudioFileReader& reader, ChannelWriters& writers, std::vector<unsigned int> const& channels,
                  std::function<File()> const& inputLastRead, FileArray const& outputFiles,
                  unsigned long long blockSize,
                  unsigned long long start, BlockProgress& progress)
{
    auto const numChannels = static_cast<unsigned int>(reader.GetNumChannels());
    auto const numOutputs = static_cast<unsigned int>(channels.size());
    auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    AudioBuffer blocks[2] = {AudioBuffer(numChannels, std::min(blockSize, length)),
                             AudioBuffer(numChannels, std::min(blockSize, length))};
    int reading = 0;
    std::optional<SharedTasks> writes;
    unsigned long long writesStart = start;
    unsigned long long handedOver = start;
    // Declared after the blocks and their writes: ending, it waits for the writes in hand.
    BackgroundWorker worker;

    auto const finishWrites = [&] {
        if (!writes.has_value())
            return;
        writes->Work();
        worker.Wait();
        if (auto const failed = writes->FirstFailed())
        {
            // Every output ends before this block, as the failing one does.
            writers.EndTogether(writesStart);
            ZET_THROW("Error writing " + quoted(outputFiles[*failed]) + " file.");
        }
        writes.reset();
        progress.Written(handedOver);
    };
    for (unsigned long long position = start; position < length;)
    {
        unsigned long long const frames = std::min(blockSize, length - position);
        AudioBuffer& block = blocks[reading];
        block.Resize(numChannels, frames);
        if (!reader.ReadSamples(block, 0, frames, position))
            ZET_THROW("Error reading " + quoted(inputLastRead()) + " file.");
        finishWrites();

        // Outputs start here, not on the worker: their announcements go out in order.
        for (unsigned int output = 0; output < numOutputs; ++output)
        {
            if (writers[output] != nullptr || SilentSamples::AreZero(block.GetReadPointer(channels[output]), frames))
                continue;
            writers.Start(output);
            writers.WriteSilence(output, position, std::nullopt);
        }
        writes.emplace(numOutputs, [&writers, &channels, &block, frames](unsigned int output) {
            if (writers[output] == nullptr)
                return true;
            AudioBufferReference channelView;
            channelView.Resize(1, frames);
            channelView.ReferenceExternalChannel(0, block, channels[output]);
            return writers[output]->WriteSamples(channelView, 0, frames, false);
        });
        worker.Start([&writes] { writes->Work(); });
        writesStart = position;
        position += frames;
        handedOver = position;
        reading ^= 1;
        if (Interruption::ReceivedSignal() != 0)
        {
            finishWrites();
            return false;
        }
    }
    finishWrites();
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

File MonofanTool::outputFileFor(File const& input, String const& suffix) const
{
    File const besideInput = input.WithStringBeforeExtension(suffix);
    if (outputFolder.GetFullPathName().IsEmpty())
        return besideInput;
    return outputFolder.GetChildNamed(besideInput.GetFileName());
}

OutputNames MonofanTool::outputNamesFor(File const& input, AudioFileReader const* reader) const
{
    auto const* wavReader = dynamic_cast<WavFileReader const*>(reader);
    if (!nameOutputsAfterTracks || wavReader == nullptr)
        return OutputNames(input);
    return OutputNames(input, wavReader->GetIXmlText(), reader->GetNumChannels());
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
    std::vector<OutputNames> numbered;
    for (File const& input : inputs)
        numbered.emplace_back(input);
    // An input's track names are read only once a file name has the form of its outputs'.
    std::vector<std::optional<OutputNames>> named(inputs.Size());
    auto const namesOf = [&](unsigned long i) -> OutputNames const& {
        if (!nameOutputsAfterTracks)
            return numbered[i];
        if (!named[i].has_value())
            named[i] = outputNamesFor(inputs[i], AudioFilesManager::CreateReaderIfReallyHandled(inputs[i]).get());
        return *named[i];
    };
    for (File const& candidate : inputs)
    {
        // Names are compared first: files are looked at only for a name that matches.
        String const name = candidate.GetFileName();
        std::optional<File> owner;
        for (unsigned long i = 0; i < inputs.Size() && !owner.has_value(); ++i)
        {
            if (!numbered[i].MayName(name))
                continue;
            auto const channel = namesOf(i).ChannelNamedBy(name);
            if (!channel.has_value() || !chosenChannels.Contains(*channel) ||
                !outputFileFor(inputs[i], namesOf(i).GetSuffix(*channel)).IsSameFileAs(candidate))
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
    auto const firstReader =
        nameOutputsAfterTracks ? AudioFilesManager::CreateReaderIfReallyHandled(first) : nullptr;
    OutputNames const firstNames = outputNamesFor(first, firstReader.get());
    FileArray pieces;
    pieces.PushBack(first);
    std::vector<std::pair<File, unsigned int>> namedAsOutputs;
    for (unsigned long i = 1; i < inputs.Size(); ++i)
    {
        auto const channel = firstNames.ChannelNamedBy(inputs[i].GetFileName());
        if (channel.has_value() && chosenChannels.Contains(*channel) &&
            outputFileFor(first, firstNames.GetSuffix(*channel)).IsSameFileAs(inputs[i]))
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

    // Told by what was decoded, whatever the file is called; before anything is made per
    // channel, since the channel count of content that cannot be read need not be sound.
    if (String const lossy = reader.GetLossyEncodingName(); !lossy.IsEmpty())
        ZET_THROW(
            AudioFileWriter::LossyEncodingRefusal(lossy, outputFileFor(input, OutputNames(input).GetSuffix(1))));
    std::vector<unsigned int> const channels = chosenChannels.ChannelsOf(input, numChannels);
    OutputNames const names = outputNamesFor(input, &opened.described);
    names.CheckDistinct(input, channels);

    auto const numOutputs = static_cast<unsigned int>(channels.size());
    FileArray outputFiles;
    outputFiles.Resize(numOutputs);
    for (unsigned int output = 0; output < numOutputs; ++output)
        outputFiles[output] = outputFileFor(input, names.GetSuffix(channels[output] + 1));

    // Checked for all outputs first, silent or not: refusing must leave every file as it was.
    checkOutputs(input, outputFiles);
    if (!OpenFileLimit::MakeRoomFor(numOutputs + opened.filesOpenedWhileReading))
        ZET_THROW("Cant open " + String(numOutputs) +
                  " output files at once: the limit of open files is too low (ulimit -n).");

    auto const announceTrash = [&out](File const& moved) {
        out << "Moved to trash : " << quoted(moved) << "\n";
    };
    // Owned here so that the outputs are finished for the frames written whatever happens.
    ChannelWriters writers(outputFiles, [&](unsigned int output) {
        unsigned int const channel = channels[output] + 1;
        CarriedChunks const carried = CarriedChunks::ForSplitChannel(
            opened.described, channel, opened.history + ", channel " + String(channel));
        auto writer = AudioFileWriter::CreateWriterFor(outputFiles[output], sampleRate, 1, bitsPerSample, true,
                                                       description.isFloatingPoint, carried, announceTrash,
                                                       description.companding);
        if (writer == nullptr)
            ZET_THROW("Could not create " + quoted(outputFiles[output]) + " file.");
        if (auto const identity = outputFiles[output].GetIdentity())
            outputsOfThisRun.insert(*identity);
        return writer;
    });
    EmptyOutputsRemover const removeEmptyOutputsOnFailure(writers.GetAll());
    if (!leaveOutSilentChannels)
        for (unsigned int output = 0; output < numOutputs; ++output)
            writers.Start(output);
    unsigned long long const blockSize = numChannels <= maxChannelsForLargeBlocks ? largeBlockSize : smallBlockSize;
    BlockProgress progress(length, blockSize);

    // Left-out channels start their outputs at their first sound; until the first one, the
    // input is only read.
    unsigned long long start = 0;
    if (leaveOutSilentChannels)
    {
        auto const sound = findFirstSound(reader, channels, opened.fileLastRead, blockSize, progress);
        if (!sound.has_value())
            return false;
        start = sound->frame;
        if (start < length)
            writers.Start(sound->output);
    }

    bool complete = true;
    if (writers.AnyStarted())
    {
        // Where input and outputs encode samples alike, the bytes are only deinterleaved:
        // the same samples as the float road, in a fraction of the time.
        std::optional<SampleEncoding> const passthrough = passthroughEncoding(reader, writers);
        for (unsigned int output = 0; output < numOutputs; ++output)
            if (writers[output] != nullptr)
                writers.WriteSilence(output, start, passthrough);
        complete = passthrough.has_value()
                       ? splitPackedFrames(reader, writers, channels, opened.fileLastRead, outputFiles, *passthrough,
                                           start, progress)
                       : splitSamples(reader, writers, channels, opened.fileLastRead, outputFiles, blockSize, start,
                                      progress);
    }
    if (!complete)
        return false;

    for (unsigned int output = 0; output < numOutputs; ++output)
    {
        unsigned int const channel = channels[output] + 1;
        if (writers[output] == nullptr)
        {
            out << "Silent channel left out : " << String(channel) << "\n";
            continue;
        }
        bool const finished = writers.GetAll()[output]->Finish();
        delete writers.GetAll()[output];
        writers.GetAll()[output] = nullptr;
        if (!finished)
            ZET_THROW("Error writing " + quoted(outputFiles[output]) + " file.");
        out << "File written : " << quoted(outputFiles[output]) << "\n";
    }
    return true;
}
