#include "zet/audiofiles/split/MonofanTool.h"

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/split/BlockProgress.h"
#include "zet/audiofiles/split/FirstSound.h"
#include "zet/audiofiles/split/FloatBlockRoad.h"
#include "zet/audiofiles/split/JoinedFileReader.h"
#include "zet/audiofiles/split/PackedBlockRoad.h"
#include "zet/audiofiles/split/SplitLoop.h"
#include "zet/files/FileArray.h"
#include "zet/utils/OpenFileLimit.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

/** count with its digits in groups of three: 1,234,567. */
std::string grouped(unsigned long long count)
{
    std::string digits = std::to_string(count);
    for (auto at = static_cast<long>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), 1, ',');
    return digits;
}

/** Tells of each file whose header counts other frames than it holds: every frame held is
    verb ("split", "joined"), those of an unfinished recording too. */
void announceMiscountedFiles(AudioFileReader const& reader, char const* verb, std::ostream& out)
{
    for (auto const& file : reader.GetMiscountedFiles())
    {
        if (file.held > file.counted)
            out << "Unfinished recording : " << quoted(file.file) << " counts " << grouped(file.counted)
                << " frames and holds " << grouped(file.held) << ": all of them are " << verb << "\n";
        else
            out << "Cut short : " << quoted(file.file) << " holds " << grouped(file.held) << " of the "
                << grouped(file.counted) << " frames its header counts\n";
    }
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
    if (!nameOutputsAfterTracks || reader == nullptr)
        return OutputNames(input);
    return OutputNames(input, reader->GetIXmlText(), reader->GetNumChannels());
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
    if (isReplacedEarlierOutput(input, out))
        return true;
    return splitAlone(input, false, out);
}

bool MonofanTool::splitAlone(File const& input, bool asJoin, std::ostream& out)
{
    std::unique_ptr<AudioFileReader> const reader = openInput(input);
    out << (asJoin ? "Joining : 1 piece from " : "Splitting : ") << quoted(input) << " ("
        << String(reader->GetNumChannels()) << " channels)" << "\n";
    announceMiscountedFiles(*reader, asJoin ? "joined" : "split", out);
    return writeOutputs({*reader, input, *reader, GetApplicationName() + " split", 0,
                         [&input] { return input; }},
                        out);
}

bool MonofanTool::isReplacedEarlierOutput(File const& input, std::ostream& out) const
{
    auto const earlier = earlierOutputs.find(input.GetFullPathName());
    if (earlier == earlierOutputs.end())
        return false;
    out << "Not split : " << quoted(input) << " (an earlier output of " << quoted(earlier->second)
        << ", replaced by its new one)\n";
    return true;
}

std::unique_ptr<AudioFileReader> MonofanTool::openInput(File const& input)
{
    if (!input.ExistsAsFile())
        ZET_THROW("Cant find " + quoted(input) + " file.");
    // The reader that the check opened is the one kept open before any output is touched:
    // the input is parsed once, the samples come from the file asked for whatever happens
    // to the names around it, and the outputs' headers carry its metadata.
    auto reader = AudioFilesManager::CreateReaderIfReallyHandled(input);
    if (reader == nullptr)
        ZET_THROW("Cant read " + quoted(input) + " file.");
    return reader;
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
        return splitAlone(first, true, out);

    String const numPieces(joined.GetNumPieces());
    out << "Joining : " << numPieces << " pieces from " << quoted(first) << " (" << String(joined.GetNumChannels())
        << " channels)\n";
    announceMiscountedFiles(joined, "joined", out);
    return writeOutputs({joined, first, joined.GetFirstPiece(),
                         GetApplicationName() + " joined " + numPieces + " pieces, split", 1,
                         [&joined] { return joined.GetPieceLastRead(); }},
                        out);
}

bool MonofanTool::writeOutputs(OpenInput const& opened, std::ostream& out)
{
    checkCanBeSplit(opened);
    Outputs const outputs = nameOutputs(opened);
    // Checked for all outputs first, silent or not: refusing must leave every file as it was.
    checkOutputs(opened.namedAfter, outputs.files);
    makeRoomForFiles(opened, outputs);
    // Owned here so that the outputs end together whatever happens: a failure that does
    // not end them cuts them back to what all of them hold.
    ChannelWriters writers(outputs.files, writerFactory(opened, outputs, out));
    startOutputs(writers);
    bool const complete = splitChannels(opened, outputs.channels, writers, out);
    // After a stop signal too: the outputs keep the frames written.
    writers.Finish();
    if (complete)
        announceOutputs(outputs, writers, out);
    return complete;
}

void MonofanTool::checkCanBeSplit(OpenInput const& opened) const
{
    // Told by what was decoded, whatever the file is called; before anything is made per
    // channel, since the channel count of content that cannot be read need not be sound.
    if (String const lossy = opened.reader.GetLossyEncodingName(); !lossy.IsEmpty())
        ZET_THROW(AudioFileWriter::LossyEncodingRefusal(
            lossy, outputFileFor(opened.namedAfter, OutputNames(opened.namedAfter).GetSuffix(1))));
}

MonofanTool::Outputs MonofanTool::nameOutputs(OpenInput const& opened) const
{
    File const& input = opened.namedAfter;
    Outputs outputs;
    outputs.channels = chosenChannels.ChannelsOf(input, static_cast<unsigned int>(opened.reader.GetNumChannels()));
    OutputNames const names = outputNamesFor(input, &opened.described);
    names.CheckDistinct(input, outputs.channels);
    for (unsigned int const channel : outputs.channels)
        outputs.files.PushBack(outputFileFor(input, names.GetSuffix(channel + 1)));
    return outputs;
}

void MonofanTool::makeRoomForFiles(OpenInput const& opened, Outputs const& outputs)
{
    auto const numOutputs = static_cast<unsigned int>(outputs.files.Size());
    if (!OpenFileLimit::MakeRoomFor(numOutputs + opened.filesOpenedWhileReading))
        ZET_THROW("Cant open " + String(numOutputs) +
                  " output files at once: the limit of open files is too low (ulimit -n).");
}

ChannelWriters::Factory MonofanTool::writerFactory(OpenInput const& opened, Outputs const& outputs,
                                                   std::ostream& out)
{
    return [this, &opened, &outputs, &out](unsigned int output) {
        AudioFilesMetadata const& description = opened.reader.GetMetadata();
        File const& file = outputs.files[output];
        unsigned int const channel = outputs.channels[output] + 1;
        CarriedChunks const carried = CarriedChunks::ForSplitChannel(
            opened.described, channel, opened.history + ", channel " + String(channel));
        auto writer = AudioFileWriter::CreateWriterFor(
            file, description.sampleRate, 1, description.bitsPerSample, true, description.isFloatingPoint, carried,
            [&out](File const& moved) { out << "Moved to trash : " << quoted(moved) << "\n"; },
            description.companding);
        if (writer == nullptr)
            ZET_THROW("Could not create " + quoted(file) + " file.");
        writer->ExpectFrames(static_cast<unsigned long long>(opened.reader.GetLengthInSamples()));
        if (auto const identity = file.GetIdentity())
            outputsOfThisRun.insert(*identity);
        return writer;
    };
}

void MonofanTool::startOutputs(ChannelWriters& writers) const
{
    // An output whose channel may be left out starts at its channel's first sound.
    if (leaveOutSilentChannels)
        return;
    for (unsigned int output = 0; output < writers.Size(); ++output)
        writers.Start(output);
}

bool MonofanTool::splitChannels(OpenInput const& opened, std::vector<unsigned int> const& channels,
                                ChannelWriters& writers, std::ostream& out) const
{
    AudioFileReader& reader = opened.reader;
    auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    unsigned long long const blockSize =
        static_cast<unsigned int>(reader.GetNumChannels()) <= maxChannelsForLargeBlocks ? largeBlockSize
                                                                                        : smallBlockSize;
    BlockProgress progress(length, blockSize, out, progressStyle);

    // Left-out channels start their outputs at their first sound; until the first one, the
    // input is only read.
    unsigned long long start = 0;
    if (leaveOutSilentChannels)
    {
        auto const sound = FirstSound::Find(reader, channels, opened.fileLastRead, blockSize, progress);
        if (!sound.has_value())
            return false;
        start = sound->frame;
        if (start < length)
            writers.Start(sound->output);
    }
    if (!writers.AnyStarted())
        return true;

    // Where input and outputs encode samples alike, the bytes are only deinterleaved:
    // the same samples as the float road, in a fraction of the time.
    std::optional<SampleEncoding> const passthrough = passthroughEncoding(reader, writers);
    for (unsigned int output = 0; output < writers.Size(); ++output)
        if (writers[output] != nullptr)
            writers.WriteSilence(output, start, passthrough);
    std::unique_ptr<BlockRoad> const road =
        passthrough.has_value()
            ? std::unique_ptr<BlockRoad>(
                  std::make_unique<PackedBlockRoad>(reader, channels, *passthrough, writers))
            : std::make_unique<FloatBlockRoad>(reader, channels, blockSize);
    return SplitLoop(*road, writers, progress, opened.fileLastRead).Run(start, length);
}

void MonofanTool::announceOutputs(Outputs const& outputs, ChannelWriters const& writers, std::ostream& out)
{
    for (unsigned int output = 0; output < writers.Size(); ++output)
    {
        if (writers[output] == nullptr)
            out << "Silent channel left out : " << String(outputs.channels[output] + 1) << "\n";
        else
            out << "File written : " << quoted(outputs.files[output]) << "\n";
    }
}
