#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/split/ChannelSelection.h"
#include "zet/audiofiles/split/OutputNames.h"
#include "zet/files/File.h"
#include "zet/files/FileArray.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zet::split
{

/** What a run of the split tool settles before it touches a file: where each input's
    outputs go and what they are called, which files given as inputs are to be kept and
    which are earlier outputs that their new ones replace, and which outputs the run has
    written so far, so that no output replaces an input or another output of the run. */
class RunPlan
{
public:
    /** The chosen channels of an input and their output files, in the same order. */
    struct Outputs
    {
        std::vector<unsigned int> channels; // 0-based
        FileArray files;
    };

    /** The inputs of a join: its pieces, and the files named as outputs of the first piece
        that are no piece (those kept as inputs and those replaced, told apart by
        KeepJoinInputs once the session's length is known). */
    struct JoinInputs
    {
        FileArray pieces;
        std::vector<std::pair<File, unsigned int>> namedAsOutputs; // with their channel, 1-based
    };

    /** Later outputs go into folder, which must exist and be a folder; throws otherwise. */
    void SetOutputFolder(File const& folder);
    /** Only these channels get an output; every channel until this is called. */
    void ChooseChannels(ChannelSelection const& selection) { chosenChannels = selection; }
    /** Whether outputs are named after the input's iXML track names rather than numbered. */
    void NameOutputsAfterTracks(bool byTracks) { nameOutputsAfterTracks = byTracks; }

    /** Sorts the inputs of a run of splits before the first is split: an input that is one
        of another input's output names and looks like its earlier output (mono, of its
        rate, sample format and length) is replaced by the new output; any other is kept. */
    void SetInputsOfThisRun(FileArray const& inputs);
    /** The input whose earlier output input is, when it is replaced rather than split. */
    std::optional<File> GetInputReplacing(File const& input) const;

    /** Tells a join's pieces from the files named as outputs of its first piece. */
    JoinInputs SortJoinInputs(FileArray const& inputs) const;
    /** Sorts the files of a join, whose pieces together describe session: a file named as
        an output that looks like its earlier output is replaced (and returned), every
        other file given is kept. */
    FileArray KeepJoinInputs(JoinInputs const& inputs, AudioFilesMetadata const& session);

    /** The chosen channels of the input after which outputs are named, which has
        numChannels, and their output files, named after described's tracks when so asked;
        throws when two would get one name. */
    Outputs NameOutputs(File const& input, AudioFileReader const& described, unsigned int numChannels) const;
    /** The file of channel 1's output of input, numbered: named in refusals of the input's
        content before any channel is chosen. */
    File FirstNumberedOutput(File const& input) const;
    /** Throws when an output would replace the input itself, an output of an earlier
        input, another input of the run, or a file that cannot be replaced. */
    void CheckOutputs(File const& input, FileArray const& outputFiles) const;
    /** Remembers file as an output of this run, which no later output replaces. */
    void NoteOutputWritten(File const& file);

private:
    /** The output whose name adds suffix to input's, beside it or in the output folder. */
    File outputFileFor(File const& input, String const& suffix) const;
    /** The names of input's outputs, after the tracks of reader's iXML when so asked. */
    OutputNames outputNamesFor(File const& input, AudioFileReader const* reader) const;
    /** Whether candidate is the output of that channel (1-based) of an input that split
        describes, as an earlier split wrote it. */
    static bool isEarlierOutput(File const& candidate, AudioFilesMetadata const& split, unsigned int channel);
    /** The channel (1-based) of input whose chosen output candidate is, by its name. */
    std::optional<unsigned int> chosenOutputNamedBy(File const& candidate, File const& input,
                                                    OutputNames const& names) const;

    File outputFolder;
    ChannelSelection chosenChannels;
    bool nameOutputsAfterTracks = false;
    std::set<File::Identity> outputsOfThisRun;
    /** Inputs of the run that no output may replace. */
    std::map<File::Identity, File> inputsToKeep;
    /** Inputs that are earlier outputs of another input, by path, with that input. */
    std::map<String, File> earlierOutputs;
};

} // namespace zet::split
