#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/split/ChannelSelection.h"
#include "zet/audiofiles/split/ChannelWriters.h"
#include "zet/audiofiles/split/OutputNames.h"
#include "zet/files/File.h"
#include "zet/files/FileArray.h"
#include "zet/utils/ConsoleStyle.h"
#include "zet/utils/ShellTool.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <vector>

/** The split tool: one mono file per channel of a multichannel input, beside it or in an
    output folder. One tool splits the inputs of one run, and never replaces what an
    earlier input of the run wrote. */
class MonofanTool : public zet::ShellTool
{
public:
    zet::String GetApplicationName() const override { return zet::String("monofan"); }

    /** Later outputs go into folder, which must exist and be a folder; throws otherwise. */
    void SetOutputFolder(zet::File const& folder);

    /** Only these channels are split; every channel until this is called. */
    void ChooseChannels(zet::ChannelSelection const& selection) { chosenChannels = selection; }
    /** Whether a channel whose every sample is zero gets no output, and is announced. */
    void LeaveOutSilentChannels(bool leaveOut) { leaveOutSilentChannels = leaveOut; }
    /** Whether outputs are named after the input's iXML track names rather than numbered. */
    void NameOutputsAfterTracks(bool byTracks) { nameOutputsAfterTracks = byTracks; }
    /** How the progress line is drawn on the stream that a split reports on; plain lines
        until this is called. */
    void SetProgressStyle(zet::ConsoleStyle style) { progressStyle = style; }

    /** Tells the tool every input of the run before the first is split, so that no
        output replaces another input. An input that is one of another input's output
        names and looks like its earlier output (mono, of its rate, sample format and
        length) is not split but replaced by the new output; any other input that holds
        an output's name is kept, and the input whose output it is fails. */
    void SetInputsOfThisRun(zet::FileArray const& inputs);

    /** Splits input into input_1.ext, input_2.ext, … (as chosen by the settings above),
        reporting on out. True after a complete split; false when a stop signal ended it
        early, with every output finished for the frames written. Every failure is a
        zet::Exception. */
    bool Process(zet::File const& input, std::ostream& out);

    /** Joins inputs, the consecutive pieces of one recording in their order, into one mono
        file per channel named after the first piece, as Process splits one input; tells
        the tool the inputs of the run itself. Every piece is checked before any output is
        touched. An input named as an output of the first piece that looks like its earlier
        output (mono, of the session's rate, sample format and length) is no piece but is
        replaced by the new output; any other input that holds an output's name is kept,
        and the join fails. One piece is a plain split. */
    bool ProcessJoined(zet::FileArray const& inputs, std::ostream& out);

private:
    /** What a split and a join tell the writing of the outputs about their open input. */
    struct OpenInput
    {
        zet::AudioFileReader& reader;
        /** The file after which the outputs are named. */
        zet::File const& namedAfter;
        /** The reader whose bext and iXML the outputs carry. */
        zet::AudioFileReader const& described;
        /** The coding history's account of what was done, before the channel. */
        zet::String history;
        /** Files the reader opens while reading, beside those open now. */
        unsigned int filesOpenedWhileReading;
        /** The file that the reader's last read reached, named when it fails. */
        std::function<zet::File()> fileLastRead;
    };

    /** The outputs of an open input: the chosen channels (0-based) and their files. */
    struct Outputs
    {
        std::vector<unsigned int> channels;
        zet::FileArray files;
    };

    /** Tells, when input is an earlier output of another input of the run, that it is
        replaced rather than split. */
    bool isReplacedEarlierOutput(zet::File const& input, std::ostream& out) const;
    /** Splits input, the one input of a split or, asJoin, the one piece of a join. */
    bool splitAlone(zet::File const& input, bool asJoin, std::ostream& out);
    /** The reader of input, which must exist and be readable; throws otherwise. */
    static std::unique_ptr<zet::AudioFileReader> openInput(zet::File const& input);
    /** Checks and writes the outputs of an open input, the part that a split and a join
        share: every step below, in order. False when a stop signal ended it. */
    bool writeOutputs(OpenInput const& opened, std::ostream& out);
    /** Throws for content that is read but not written again (lossy or refused encodings). */
    void checkCanBeSplit(OpenInput const& opened) const;
    /** The chosen channels and their output files; throws when two would get one name. */
    Outputs nameOutputs(OpenInput const& opened) const;
    /** Throws when the outputs cannot be open at once beside the input's files. */
    static void makeRoomForFiles(OpenInput const& opened, Outputs const& outputs);
    /** Makes the writer of an output, announcing what goes to the trash on out, and
        remembers the output as one of this run. */
    zet::ChannelWriters::Factory writerFactory(OpenInput const& opened, Outputs const& outputs, std::ostream& out);
    /** Starts every output, unless silent channels may be left out. */
    void startOutputs(zet::ChannelWriters& writers) const;
    /** Writes the channels of the input to their outputs, with the progress line; false
        when a stop signal ended it, every output holding the same frames. */
    bool splitChannels(OpenInput const& opened, std::vector<unsigned int> const& channels,
                       zet::ChannelWriters& writers, std::ostream& out) const;
    /** Announces each output, finished with the others, or the silent channel left out. */
    static void announceOutputs(Outputs const& outputs, zet::ChannelWriters const& writers, std::ostream& out);
    /** The output whose name adds suffix to input's, beside it or in the output folder. */
    zet::File outputFileFor(zet::File const& input, zet::String const& suffix) const;
    /** The names of input's outputs, after the tracks of reader's iXML when so asked. */
    zet::OutputNames outputNamesFor(zet::File const& input, zet::AudioFileReader const* reader) const;
    /** Whether candidate is the output of that channel of an input that split describes, as
        an earlier split wrote it. */
    bool isEarlierOutput(zet::File const& candidate, zet::AudioFilesMetadata const& split, unsigned int channel) const;
    /** Throws when an output would replace the input itself, an output of an earlier
        input, another input of the run, or a file that cannot be replaced. */
    void checkOutputs(zet::File const& input, zet::FileArray const& outputFiles) const;

    zet::File outputFolder;
    zet::ChannelSelection chosenChannels;
    bool leaveOutSilentChannels = false;
    bool nameOutputsAfterTracks = false;
    zet::ConsoleStyle progressStyle = zet::ConsoleStyle::Plain();
    std::set<zet::File::Identity> outputsOfThisRun;
    /** Inputs of the run that no output may replace. */
    std::map<zet::File::Identity, zet::File> inputsToKeep;
    /** Inputs that are earlier outputs of another input, by path, with that input. */
    std::map<zet::String, zet::File> earlierOutputs;
};
