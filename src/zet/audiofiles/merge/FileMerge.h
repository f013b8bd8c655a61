#pragma once

// The merge tool (this class): mono files checked together (MergeInputs), then their blocks
// interleaved into one file's frames (MergeLoop, on the road their encodings allow), its
// tracks named (MergedTrackNames), the output owned as a split's outputs are.

#include "zet/audiofiles/merge/MergeInputs.h"
#include "zet/files/File.h"
#include "zet/files/FileArray.h"
#include "zet/utils/ConsoleStyle.h"

#include <ostream>

namespace zet::merge
{

/** The merge of mono files into one polyphonic file, channel k holding input k: every
    input and the output are checked before anything is written, the samples go over
    exactly in one pass over each input, and the output carries the inputs' bext and an
    iXML that names its tracks. */
class FileMerge
{
public:
    /** toolName names the tool in the output's coding history. */
    explicit FileMerge(String toolName) : toolName(std::move(toolName)) {}

    /** How the progress line is drawn; plain lines until this is called. */
    void SetProgressStyle(ConsoleStyle style) { progressStyle = style; }

    /** Merges inputs into output, in the format its extension names, reporting on out. An
        existing output goes to the trash, announced. True after a complete merge; false
        when a stop signal ended it early, the output holding the frames written. Every
        failure is a zet::Exception that leaves the output holding the frames written
        before it behind an honest header, or removed when that is none. */
    bool Process(File const& output, FileArray const& inputs, std::ostream& out);

private:
    /** Throws when output cannot be written for these inputs, touching nothing: it is one
        of them, its format cannot hold their channels, or the name cannot take a new file. */
    static void checkOutput(File const& output, MergeInputs const& inputs);

    String toolName;
    ConsoleStyle progressStyle = ConsoleStyle::Plain();
};

} // namespace zet::merge
