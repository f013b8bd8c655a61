#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/split/BlockProgress.h"
#include "zet/files/File.h"

#include <functional>
#include <optional>
#include <vector>

namespace zet
{

/** Where the first sound of the chosen channels is, when silent channels are left out. */
struct FirstSound
{
    unsigned long long frame; // the input's length when every chosen channel is silent
    unsigned int output;      // the first of the chosen channels that sounds there

    /** Reads the channels (0-based) up to their first sound, writing nothing, in the
        encoding the input packs them in (a sample is silent when its bytes say zero) or
        else as floats, blockSize frames at a time (when it is +0). None when a stop signal
        came first; inputLastRead names the file that a failed read reached. */
    static std::optional<FirstSound> Find(AudioFileReader& reader, std::vector<unsigned int> const& channels,
                                          std::function<File()> const& inputLastRead, unsigned long long blockSize,
                                          BlockProgress& progress);
};

} // namespace zet
