#pragma once

#include "files/File.h"
#include "utils/ShellTool.h"

#include <ostream>

/** The split tool: one mono file per channel of a multichannel input, beside it. */
class MonofanTool : public zet::ShellTool
{
public:
    zet::String GetApplicationName() const override { return zet::String("monofan"); }

    /** Splits input into input_1.ext, input_2.ext, …, reporting on out. True after a
        complete split; false when a stop signal ended it early, with every output
        finished for the frames written. Every failure is a zet::Exception. */
    bool Process(zet::File const& input, std::ostream& out);
};
