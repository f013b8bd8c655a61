#pragma once

#include "zet/text/String.h"

namespace zet
{

class AudioFileReader;

/** How a file stores its samples, in words for a message: "24-bit integers", "32-bit
    floats", "A-law codes", and what they were decoded from where that is a lossy encoding.
    Two files whose samples can be carried into one output have the same name. */
String SampleFormatName(AudioFileReader const& reader);

} // namespace zet
