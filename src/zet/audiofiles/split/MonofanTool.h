#pragma once

// The split and join tool, everything monofan does with audio (this class): a run of inputs
// is settled first (RunPlan), then each open input is split (InputSplit) into mono files,
// each channel's bytes on the road its encoding allows (BlockRoad, SplitLoop), silent
// channels left out where asked (SilentChannels), the outputs ending as a set
// (ChannelWriters).

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/split/ChannelSelection.h"
#include "zet/audiofiles/split/InputSplit.h"
#include "zet/audiofiles/split/RunPlan.h"
#include "zet/files/File.h"
#include "zet/files/FileArray.h"
#include "zet/utils/ConsoleStyle.h"
#include "zet/utils/ShellTool.h"

#include <memory>
#include <ostream>

namespace zet::split
{

/** The split tool: one mono file per channel of a multichannel input, beside it or in an
    output folder. One tool splits the inputs of one run, and never replaces what an
    earlier input of the run wrote. */
class MonofanTool : public ShellTool
{
public:
    String GetApplicationName() const override { return String("monofan"); }

    /** Later outputs go into folder, which must exist and be a folder; throws otherwise. */
    void SetOutputFolder(File const& folder) { plan.SetOutputFolder(folder); }
    /** Only these channels are split; every channel until this is called. */
    void ChooseChannels(ChannelSelection const& selection) { plan.ChooseChannels(selection); }
    /** Whether a channel whose every sample is zero gets no output, and is announced. */
    void LeaveOutSilentChannels(bool leaveOut) { leaveOutSilentChannels = leaveOut; }
    /** Whether outputs are named after the input's iXML track names rather than numbered. */
    void NameOutputsAfterTracks(bool byTracks) { plan.NameOutputsAfterTracks(byTracks); }
    /** How the progress line is drawn on the stream that a split reports on; plain lines
        until this is called. */
    void SetProgressStyle(ConsoleStyle style) { progressStyle = style; }

    /** Tells the tool every input of the run before the first is split, so that no
        output replaces another input. An input that is one of another input's output
        names and looks like its earlier output (mono, of its rate, sample format and
        length) is not split but replaced by the new output; any other input that holds
        an output's name is kept, and the input whose output it is fails. */
    void SetInputsOfThisRun(FileArray const& inputs) { plan.SetInputsOfThisRun(inputs); }

    /** Splits input into input_1.ext, input_2.ext, … (as chosen by the settings above),
        reporting on out. True after a complete split; false when a stop signal ended it
        early, with every output finished for the frames written. Every failure is a
        zet::Exception. */
    bool Process(File const& input, std::ostream& out);

    /** Joins inputs, the consecutive pieces of one recording in their order, into one mono
        file per channel named after the first piece, as Process splits one input; tells
        the tool the inputs of the run itself. Every piece is checked before any output is
        touched. An input named as an output of the first piece that looks like its earlier
        output (mono, of the session's rate, sample format and length) is no piece but is
        replaced by the new output; any other input that holds an output's name is kept,
        and the join fails. One piece is a plain split. */
    bool ProcessJoined(FileArray const& inputs, std::ostream& out);

private:
    /** Splits input, the one input of a split or, asJoin, the one piece of a join. */
    bool splitAlone(File const& input, bool asJoin, std::ostream& out);
    /** The reader of input, which must exist and be readable; throws otherwise. */
    static std::unique_ptr<AudioFileReader> openInput(File const& input);
    /** The split of an open input with the settings of this run. */
    InputSplit inputSplit() { return InputSplit(plan, SilentChannels(leaveOutSilentChannels), progressStyle); }

    RunPlan plan;
    bool leaveOutSilentChannels = false;
    ConsoleStyle progressStyle = ConsoleStyle::Plain();
};

} // namespace zet::split
