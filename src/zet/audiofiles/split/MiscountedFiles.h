#pragma once

#include "zet/audiofiles/AudioFileReader.h"

#include <ostream>

namespace zet::split
{

/** Tells on out of each file that reader reads whose header counts other frames than the
    file holds: a copy cut short, or an unfinished recording, every frame of which is verb
    ("split", "joined", "merged") all the same. */
void TellMiscountedFiles(AudioFileReader const& reader, char const* verb, std::ostream& out);

} // namespace zet::split
