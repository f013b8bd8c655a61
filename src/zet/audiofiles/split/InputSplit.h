#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/split/ChannelWriters.h"
#include "zet/audiofiles/split/RunPlan.h"
#include "zet/audiofiles/split/SilentChannels.h"
#include "zet/files/File.h"
#include "zet/utils/ConsoleStyle.h"

#include <functional>
#include <ostream>
#include <vector>

namespace zet::split
{

/** The split of one open input into a mono file per chosen channel, what a split and a
    join share once the input is open: checks the content and the outputs against the run's
    plan before any file is touched, writes the channels on the road their encoding allows,
    ends the outputs as a set and announces them. */
class InputSplit
{
public:
    /** The open input, as the outputs are to be written and named. */
    struct OpenInput
    {
        AudioFileReader& reader;
        /** The file after which the outputs are named. */
        File const& namedAfter;
        /** The reader whose bext and iXML the outputs carry. */
        AudioFileReader const& described;
        /** The coding history's account of what was done, before the channel. */
        String history;
        /** Files the reader opens while reading, beside those open now. */
        unsigned int filesOpenedWhileReading;
        /** The file that the reader's last read reached, named when it fails. */
        std::function<File()> fileLastRead;
    };

    InputSplit(RunPlan& plan, SilentChannels silence, ConsoleStyle progressStyle);

    /** Writes the outputs of opened, reporting on out. True after a complete split; false
        when a stop signal ended it early, with every output finished for the frames
        written. Every failure is a zet::Exception. */
    bool Write(OpenInput const& opened, std::ostream& out);

private:
    /** Throws for content that is read but not written again (lossy or refused encodings). */
    void checkCanBeSplit(OpenInput const& opened) const;
    /** Throws when the outputs cannot be open at once beside the input's files. */
    static void makeRoomForFiles(OpenInput const& opened, RunPlan::Outputs const& outputs);
    /** Makes the writer of an output, announcing what goes to the trash on out, and
        notes the output as one of this run. */
    ChannelWriters::Factory writerFactory(OpenInput const& opened, RunPlan::Outputs const& outputs,
                                          std::ostream& out);
    /** Writes the channels of the input to their outputs, with the progress line; false
        when a stop signal ended it, every output holding the same frames. */
    bool splitChannels(OpenInput const& opened, std::vector<unsigned int> const& channels, ChannelWriters& writers,
                       std::ostream& out) const;
    /** Announces each output, finished with the others, or the silent channel left out. */
    static void announceOutputs(RunPlan::Outputs const& outputs, ChannelWriters const& writers, std::ostream& out);

    RunPlan& plan;
    SilentChannels silence;
    ConsoleStyle progressStyle;
};

} // namespace zet::split
