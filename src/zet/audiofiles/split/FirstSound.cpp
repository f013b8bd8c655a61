/*
 * Scans an input from its start for the first frame where any chosen channel is not silent,
 * reading packed frames in the input's own encoding where the reader offers one, or float samples
 * otherwise. Each piece read is first checked whole for silence, then channel by channel; progress
 * moves as pieces pass, and a stop signal ends the scan with no result.
 */
#include "zet/audiofiles/split/FirstSound.h"

#include "zet/audiofiles/split/PackedBlockRoad.h"
#include "zet/audiofiles/split/SilentSamples.h"
#include "zet/audiofiles/split/SplitErrors.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/containers/MemoryBlock.h"
#include "zet/utils/Exception.h"
#include "zet/utils/Interruption.h"

#include <algorithm>

namespace zet
{

std::optional<FirstSound> FirstSound::Find(AudioFileReader& reader, std::vector<unsigned int> const& channels,
                                           std::function<File()> const& inputLastRead, unsigned long long blockSize,
                                           BlockProgress& progress)
{
    auto const numChannels = static_cast<unsigned int>(reader.GetNumChannels());
    auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    std::optional<SampleEncoding> const encoding = reader.GetPackedSampleEncoding();
    std::optional<char> const silentByte =
        encoding.has_value() ? SilentSamples::PackedByte(*encoding) : std::optional<char>(0);
    // Where the encoding has no byte that means silence, the scan is skipped and the first sound
    // is taken to be frame 0 of output 0.
    if (!silentByte.has_value())
        return FirstSound{0, 0};
    unsigned long long const sampleBytes = encoding.has_value() ? encoding->GetBytesPerSample() : 0;
    unsigned long long const frameBytes = numChannels * sampleBytes;
    // Packed reads take the packed road's piece size and float reads take blockSize frames; both
    // are capped at the length, so a short input is not given a whole piece of room.
    unsigned long long const framesPerRead =
        encoding.has_value() ? std::min(length, PackedBlockRoad::FramesPerRead(frameBytes)) : std::min(length, blockSize);
    MemoryBlock frames;
    // Only one buffer gets room: the float buffer stays empty for packed input, and the byte block
    // is sized only for packed input.
    AudioBuffer block(encoding.has_value() ? 0 : numChannels, encoding.has_value() ? 0 : framesPerRead);
    if (encoding.has_value())
        frames.SetSize(static_cast<unsigned long>(framesPerRead * frameBytes), false);

    auto const isSilent = [&](unsigned int channel, unsigned long long frame) {
        return encoding.has_value()
                   ? SilentSamples::ArePacked(frames.GetData() + frame * frameBytes + channel * sampleBytes, sampleBytes,
                                              *silentByte)
                   : SilentSamples::AreZero(block.GetReadPointer(channel) + frame, 1);
    };
    for (unsigned long long position = 0; position < length;)
    {
        unsigned long long const count = std::min(framesPerRead, length - position);
        bool read = false;
        if (encoding.has_value())
            read = reader.ReadPackedFrames(frames.GetData(), count, position);
        else
        {
            block.Resize(numChannels, count);
            read = reader.ReadSamples(block, 0, count, position);
        }
        if (!read)
            ZET_THROW(SplitErrors::Reading(inputLastRead()));
        // Most pieces before the first sound are silent through and through.
        bool const allSilent =
            encoding.has_value() && SilentSamples::ArePacked(frames.GetData(), count * frameBytes, *silentByte);
        std::optional<FirstSound> found;
        for (unsigned int output = 0; output < channels.size() && !allSilent; ++output)
        {
            // Once an output has found a sound, later outputs search only the frames before it, so
            // the earliest frame wins and a tie goes to the lower output: output 0 sounding at
            // frame 7 and output 2 at frame 3 give frame 3, output 2.
            unsigned long long const end = found.has_value() ? found->frame - position : count;
            for (unsigned long long frame = 0; frame < end; ++frame)
                if (!isSilent(channels[output], frame))
                {
                    found = FirstSound{position + frame, output};
                    break;
                }
        }
        if (found.has_value())
            return found;
        position += count;
        // Progress counts the frames scanned, so the bar moves before anything is written.
        progress.Written(position);
        if (Interruption::ReceivedSignal() != 0)
            return std::nullopt;
    }
    // Every chosen channel is silent through the whole input, so the frame is the length and the
    // output is 0.
    return FirstSound{length, 0};
}

} // namespace zet
