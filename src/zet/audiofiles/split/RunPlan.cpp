/*
 * Settles where a split's outputs go, which files given as inputs are earlier outputs to replace,
 * and whether an output may be written. SetOutputFolder, ChooseChannels and NameOutputsAfterTracks
 * set the plan; SetInputsOfThisRun or KeepJoinInputs then fill inputsToKeep and earlierOutputs,
 * each clearing what was there. NameOutputs gives an input's output files, CheckOutputs checks
 * them against the input, inputsToKeep and outputsOfThisRun, and NoteOutputWritten adds each
 * written output to outputsOfThisRun so the checks of later inputs see it.
 */
#include "zet/audiofiles/split/RunPlan.h"

#include "zet/audiofiles/AudioFilesManager.h"
#include "zet/utils/Exception.h"

namespace zet::split
{
namespace
{
String quoted(File const& file)
{
    return file.GetFullPathName().Quoted('"');
}
} // namespace

void RunPlan::SetOutputFolder(File const& folder)
{
    // Tested before IsDirectory so that a file standing where the folder should be gets its own
    // message.
    if (folder.ExistsAsFile())
        ZET_THROW("Output folder " + quoted(folder) + " is a file, not a folder.");
    if (!folder.IsDirectory())
        ZET_THROW("Output folder " + quoted(folder) + " does not exist.");
    outputFolder = folder;
}

File RunPlan::outputFileFor(File const& input, String const& suffix) const
{
    File const besideInput = input.WithStringBeforeExtension(suffix);
    // An empty path means no folder was set, and outputs go beside their input; otherwise only the
    // file name is kept, under the folder.
    if (outputFolder.GetFullPathName().IsEmpty())
        return besideInput;
    return outputFolder.GetChildNamed(besideInput.GetFileName());
}

OutputNames RunPlan::outputNamesFor(File const& input, AudioFileReader const* reader) const
{
    // reader is null for an input that could not be opened, whose outputs are then numbered.
    if (!nameOutputsAfterTracks || reader == nullptr)
        return OutputNames(input);
    return OutputNames(input, reader->GetIXmlText(), reader->GetNumChannels());
}

bool RunPlan::isEarlierOutput(File const& candidate, AudioFilesMetadata const& split, unsigned int channel)
{
    auto const output = AudioFilesManager::CreateReaderIfReallyHandled(candidate);
    if (output == nullptr)
        return false;
    AudioFilesMetadata const& written = output->GetMetadata();
    // A candidate counts as an earlier output only when it is mono, matches the split's rate, bits
    // per sample, float format and length in samples, and channel lies within the split's channel
    // count.
    return channel <= static_cast<unsigned int>(split.numChannels) && written.numChannels == 1 &&
           written.sampleRate == split.sampleRate && written.bitsPerSample == split.bitsPerSample &&
           written.isFloatingPoint == split.isFloatingPoint && written.lengthInSamples == split.lengthInSamples;
}

std::optional<unsigned int> RunPlan::chosenOutputNamedBy(File const& candidate, File const& input,
                                                         OutputNames const& names) const
{
    // Three tests: the name gives a channel, that channel is chosen, and the candidate is the very
    // file outputFileFor gives, so a file of matching name in another folder than the outputs' is
    // not taken.
    auto const channel = names.ChannelNamedBy(candidate.GetFileName());
    if (!channel.has_value() || !chosenChannels.Contains(*channel) ||
        !outputFileFor(input, names.GetSuffix(*channel)).IsSameFileAs(candidate))
        return std::nullopt;
    return channel;
}

void RunPlan::SetInputsOfThisRun(FileArray const& inputs)
{
    inputsToKeep.clear();
    earlierOutputs.clear();
    std::vector<OutputNames> numbered;
    for (File const& input : inputs)
        numbered.emplace_back(input);
    // An input's track names are read only once a file name has the form of its outputs'.
    std::vector<std::optional<OutputNames>> named(inputs.Size());
    // Caches each input's track-named names on first use; the numbered ones serve when naming
    // after tracks is off.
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
        std::optional<File> owner;
        // The first input that claims the candidate owns it. An input never claims itself, since
        // its own name lacks the "_" after its stem.
        for (unsigned long i = 0; i < inputs.Size() && !owner.has_value(); ++i)
        {
            // The numbered names can test the form because both constructors set stem and
            // extension alike, so the named ones would answer the same without opening the input.
            if (!numbered[i].MayName(candidate.GetFileName()))
                continue;
            auto const channel = chosenOutputNamedBy(candidate, inputs[i], namesOf(i));
            if (!channel.has_value())
                continue;
            auto const source = AudioFilesManager::CreateReaderIfReallyHandled(inputs[i]);
            // The input's own metadata describes the split the candidate would have come from.
            if (source != nullptr && isEarlierOutput(candidate, source->GetMetadata(), *channel))
                owner = inputs[i];
        }
        if (owner.has_value())
            earlierOutputs.emplace(candidate.GetFullPathName(), *owner);
        else if (auto const identity = candidate.GetIdentity())
            inputsToKeep.emplace(*identity, candidate);
    }
}

std::optional<File> RunPlan::GetInputReplacing(File const& input) const
{
    auto const earlier = earlierOutputs.find(input.GetFullPathName());
    if (earlier == earlierOutputs.end())
        return std::nullopt;
    // Looked up by full path string, as SetInputsOfThisRun stored it.
    return earlier->second;
}

RunPlan::JoinInputs RunPlan::SortJoinInputs(FileArray const& inputs) const
{
    JoinInputs sorted;
    if (inputs.IsEmpty())
        return sorted;
    // The first input is always a piece, and only its outputs are looked for; its track names are
    // read only when naming after tracks.
    File const& first = inputs[0];
    auto const firstReader =
        nameOutputsAfterTracks ? AudioFilesManager::CreateReaderIfReallyHandled(first) : nullptr;
    OutputNames const firstNames = outputNamesFor(first, firstReader.get());
    sorted.pieces.PushBack(first);
    for (unsigned long i = 1; i < inputs.Size(); ++i)
    {
        if (auto const channel = chosenOutputNamedBy(inputs[i], first, firstNames))
            sorted.namedAsOutputs.emplace_back(inputs[i], *channel);
        else
            sorted.pieces.PushBack(inputs[i]);
    }
    return sorted;
}

FileArray RunPlan::KeepJoinInputs(JoinInputs const& inputs, AudioFilesMetadata const& session)
{
    inputsToKeep.clear();
    earlierOutputs.clear();
    FileArray replaced;
    for (auto const& [candidate, channel] : inputs.namedAsOutputs)
    {
        // session describes all pieces together, so a replaced file matches the joined length, not
        // the first piece's.
        if (isEarlierOutput(candidate, session, channel))
            replaced.PushBack(candidate);
        else if (auto const identity = candidate.GetIdentity())
            inputsToKeep.emplace(*identity, candidate);
    }
    // Every piece is kept, whatever its name.
    for (File const& piece : inputs.pieces)
        if (auto const identity = piece.GetIdentity())
            inputsToKeep.emplace(*identity, piece);
    return replaced;
}

RunPlan::Outputs RunPlan::NameOutputs(File const& input, AudioFileReader const& described,
                                      unsigned int numChannels) const
{
    Outputs outputs;
    outputs.channels = chosenChannels.ChannelsOf(input, numChannels);
    OutputNames const names = outputNamesFor(input, &described);
    // Clashes are refused before any file is named; channels are 0-based, suffixes 1-based.
    names.CheckDistinct(input, outputs.channels);
    for (unsigned int const channel : outputs.channels)
        outputs.files.PushBack(outputFileFor(input, names.GetSuffix(channel + 1)));
    return outputs;
}

File RunPlan::FirstNumberedOutput(File const& input) const
{
    // Numbered whatever the plan's naming: "take_1.wav" for "take.wav", beside it or in the output
    // folder.
    return outputFileFor(input, OutputNames(input).GetSuffix(1));
}

void RunPlan::CheckOutputs(File const& input, FileArray const& outputFiles) const
{
    auto const numChannels = static_cast<unsigned int>(outputFiles.Size());
    auto const inputIdentity = input.GetIdentity();
    std::vector<std::optional<File::Identity>> identities;
    // First pass: every identity is fetched, and an output that is the input itself is refused at
    // once.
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
        // An output without identity passes both checks of the plan.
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
    // Only once every output has passed the plan's checks does each go through
    // CheckCanTakeNewFile.
    for (unsigned int channel = 0; channel < numChannels; ++channel)
        outputFiles[channel].CheckCanTakeNewFile(true);
}

void RunPlan::NoteOutputWritten(File const& file)
{
    // A file without identity is not remembered.
    if (auto const identity = file.GetIdentity())
        outputsOfThisRun.insert(*identity);
}

} // namespace zet::split
