#pragma once

#include "zet/files/File.h"
#include "zet/text/String.h"

namespace zet::split::SplitErrors
{
/** "Error reading <input> file.": the input, or the piece of it, that could not be read. */
String Reading(File const& input);
/** "Error writing <output> file.": the output that could not be written or finished. */
String Writing(File const& output);
} // namespace zet::split::SplitErrors
