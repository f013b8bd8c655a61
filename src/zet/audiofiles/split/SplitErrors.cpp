/*
 * Builds the messages a split throws when a file fails, naming the file by its full, quoted path.
 */
#include "zet/audiofiles/split/SplitErrors.h"

namespace zet::split::SplitErrors
{

String Reading(File const& input)
{
    return "Error reading " + input.GetFullPathName().Quoted('"') + " file.";
}

String Writing(File const& output)
{
    return "Error writing " + output.GetFullPathName().Quoted('"') + " file.";
}

} // namespace zet::split::SplitErrors
