#pragma once

#include "zet/files/File.h"
#include "zet/utils/ShellTool.h"

#include <ostream>
#include <set>

/** The split tool: one mono file per channel of a multichannel input, beside it or in an
    output folder. One tool splits the inputs of one run, and never replaces what an
    earlier input of the run wrote. */
class MonofanTool : public zet::ShellTool
{
public:
    zet::String GetApplicationName() const override { return zet::String("monofan"); }

    /** Later outputs go into folder, which must exist and be a folder; throws otherwise. */
    void SetOutputFolder(zet::File const& folder);

    /** Splits input into input_1.ext, input_2.ext, …, reporting on out. True after a
        complete split; false when a stop signal ended it early, with every output
        finished for the frames written. Every failure is a zet::Exception. */
    bool Process(zet::File const& input, std::ostream& out);

private:
    zet::File outputFileFor(zet::File const& input, unsigned int channel) const;

    zet::File outputFolder;
    std::set<zet::File::Identity> outputsOfThisRun;
};
