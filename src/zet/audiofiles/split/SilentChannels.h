#pragma once

#include "zet/audiofiles/AudioFileReader.h"
#include "zet/audiofiles/SampleEncoding.h"
#include "zet/audiofiles/split/BlockProgress.h"
#include "zet/audiofiles/split/BlockRoad.h"
#include "zet/audiofiles/split/ChannelWriters.h"
#include "zet/files/File.h"

#include <functional>
#include <optional>
#include <vector>

namespace zet::split
{

/** Digital silence on a split's road. Where silent channels may be left out, an output
    starts at its channel's first sound and gets the silence before it then, so that a
    channel that stays silent never touches its output's name; otherwise every output
    starts at once. */
class SilentChannels
{
public:
    /** Where the first sound of the chosen channels is. */
    struct FirstSound
    {
        unsigned long long frame; // the input's length when every chosen channel is silent
        unsigned int output;      // the first of the chosen channels that sounds there
    };

    explicit SilentChannels(bool leaveOut_) : leaveOut(leaveOut_) {}

    /** Starts every output, unless silent channels may be left out. */
    void StartOutputs(ChannelWriters& writers) const;
    /** The first frame the outputs take: 0 where every output started at once; otherwise
        the first sound of the channels (0-based), whose output is started there, or the
        input's length where every channel is silent. None when a stop signal came first;
        inputLastRead names the file that a failed read reached. */
    std::optional<unsigned long long> FirstFrameToWrite(AudioFileReader& reader,
                                                        std::vector<unsigned int> const& channels,
                                                        std::function<File()> const& inputLastRead,
                                                        unsigned long long blockSize, BlockProgress& progress,
                                                        ChannelWriters& writers) const;

    /** Reads the channels (0-based) up to their first sound, writing nothing, in the
        encoding the input packs them in (a sample is silent when its bytes say zero) or
        else as floats, blockSize frames at a time (when it is +0). None when a stop signal
        came first; inputLastRead names the file that a failed read reached. */
    static std::optional<FirstSound> Find(AudioFileReader& reader, std::vector<unsigned int> const& channels,
                                          std::function<File()> const& inputLastRead, unsigned long long blockSize,
                                          BlockProgress& progress);
    /** Starts the outputs not yet started whose channel sounds in the block that road is
        gathering, each with the silence of the frames before the block. */
    static void StartSounding(BlockRoad const& road, ChannelWriters& writers, unsigned long long framesBefore);
    /** Gives output's writer numFrames frames of silence: packed in encoding when one is
        given, otherwise as float zeros. Ends every output and throws when the writer fails. */
    static void WriteSilence(ChannelWriters& writers, unsigned int output, unsigned long long numFrames,
                             std::optional<SampleEncoding> encoding);

private:
    bool leaveOut;
};

} // namespace zet::split
