/*
 * Decides when each output of a split starts, so that with leaveOut set a channel silent all
 * through never starts its writer, and one that sounds late gets silence written up to its first
 * sound. Without leaveOut, StartOutputs starts every writer and FirstFrameToWrite returns 0. With
 * it, FirstFrameToWrite scans the input with Find for the first sounding chosen channel, starts
 * only that writer and returns the frame writing begins from; StartSounding then starts the others
 * as their gathered blocks turn out not silent, padding each with WriteSilence.
 */
#include "zet/audiofiles/split/SilentChannels.h"

#include "zet/audiofiles/split/PackedBlockRoad.h"
#include "zet/audiofiles/split/SilentSamples.h"
#include "zet/audiofiles/split/SplitErrors.h"
#include "zet/containers/AudioBuffer.h"
#include "zet/containers/MemoryBlock.h"
#include "zet/utils/Exception.h"
#include "zet/utils/Interruption.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace zet::split
{
namespace
{
// Caps the silence buffer: 150,000 frames go out as 65,536, 65,536 and 18,928.
constexpr unsigned long long silenceFramesPerWrite = 65536;
}

void SilentChannels::StartOutputs(ChannelWriters& writers) const
{
    if (leaveOut)
        return;
    for (unsigned int output = 0; output < writers.Size(); ++output)
        writers.Start(output);
}

std::optional<unsigned long long> SilentChannels::FirstFrameToWrite(AudioFileReader& reader,
                                                                   std::vector<unsigned int> const& channels,
                                                                   std::function<File()> const& inputLastRead,
                                                                   unsigned long long blockSize, BlockProgress& progress,
                                                                   ChannelWriters& writers) const
{
    if (!leaveOut)
        return 0;
    auto const sound = Find(reader, channels, inputLastRead, blockSize, progress);
    if (!sound.has_value())
        return std::nullopt;
    // frame equals length when every chosen channel is silent, and then no writer starts here.
    if (sound->frame < static_cast<unsigned long long>(reader.GetLengthInSamples()))
        writers.Start(sound->output);
    return sound->frame;
}

std::optional<SilentChannels::FirstSound> SilentChannels::Find(AudioFileReader& reader,
                                                               std::vector<unsigned int> const& channels,
                                                               std::function<File()> const& inputLastRead,
                                                               unsigned long long blockSize, BlockProgress& progress)
{
    auto const numChannels = static_cast<unsigned int>(reader.GetNumChannels());
    auto const length = static_cast<unsigned long long>(reader.GetLengthInSamples());
    std::optional<SampleEncoding> const encoding = reader.GetPackedSampleEncoding();
    // Unpacked input is read as float samples and compared with zero, so the 0 here only fills the
    // optional. A packed encoding without a silent byte makes the first chosen output sound at
    // frame 0 without any read.
    std::optional<char> const silentByte =
        encoding.has_value() ? SilentSamples::PackedByte(*encoding) : std::optional<char>(0);
    if (!silentByte.has_value())
        return FirstSound{0, 0};
    unsigned long long const sampleBytes = encoding.has_value() ? encoding->GetBytesPerSample() : 0;
    unsigned long long const frameBytes = numChannels * sampleBytes;
    // Packed reads take the road's read size; float reads take blockSize frames.
    unsigned long long const framesPerRead =
        std::min(length, encoding.has_value() ? PackedBlockRoad::FramesPerRead(frameBytes) : blockSize);
    MemoryBlock frames;
    // Only one buffer gets room: the AudioBuffer is sized 0 for packed input, and frames stays
    // empty otherwise.
    AudioBuffer block(encoding.has_value() ? 0 : numChannels, encoding.has_value() ? 0 : framesPerRead);
    if (encoding.has_value())
        frames.SetSize(static_cast<unsigned long>(framesPerRead * frameBytes), false);

    auto const isSilent = [&](unsigned int channel, unsigned long long frame) {
        return encoding.has_value()
                   ? SilentSamples::ArePacked(frames.GetData() + frame * frameBytes + channel * sampleBytes,
                                              sampleBytes, *silentByte)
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
            // Each later output scans only up to the earliest frame found so far, giving the
            // earliest sounding frame and, on a tie, the lowest output: output 0 sounding at 100
            // and output 1 at 40 gives frame 40, output 1.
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
        progress.Written(position);
        // An interruption ends the search with nullopt, so nothing is written.
        if (Interruption::ReceivedSignal() != 0)
            return std::nullopt;
    }
    // Also reached for an empty input, whose length is 0.
    return FirstSound{length, 0};
}

void SilentChannels::StartSounding(BlockRoad const& road, ChannelWriters& writers, unsigned long long framesBefore)
{
    // Writers already started go on; one not yet started starts as soon as the road's gathered
    // block of its channel is not silent.
    if (writers.AllStarted())
        return;
    for (unsigned int output = 0; output < writers.Size(); ++output)
    {
        if (writers[output] != nullptr || road.IsSilent(output))
            continue;
        writers.Start(output);
        // framesBefore silent frames bring the new output level with the frames that came before
        // this block.
        WriteSilence(writers, output, framesBefore, road.GetSilenceEncoding());
    }
}

void SilentChannels::WriteSilence(ChannelWriters& writers, unsigned int output, unsigned long long numFrames,
                                  std::optional<SampleEncoding> encoding)
{
    if (numFrames == 0)
        return;
    // One buffer of silence, filled once, is written over and over; the writer of output must
    // already be started.
    unsigned long long const framesPerWrite = std::min(numFrames, silenceFramesPerWrite);
    MemoryBlock packed;
    AudioBuffer zeros(1, encoding.has_value() ? 0 : framesPerWrite);
    if (encoding.has_value())
    {
        auto const sampleBytes = static_cast<unsigned int>(encoding->GetBytesPerSample());
        packed.SetSize(static_cast<unsigned long>(framesPerWrite * sampleBytes), false);
        std::memset(packed.GetData(), *SilentSamples::PackedByte(*encoding), packed.GetSize());
    }
    else
        std::fill_n(zeros.GetWritePointer(0), framesPerWrite, 0.0f);
    for (unsigned long long written = 0; written < numFrames;)
    {
        unsigned long long const frames = std::min(framesPerWrite, numFrames - written);
        bool const ok = encoding.has_value() ? writers[output]->WritePackedFrames(packed.GetData(), frames)
                                             : writers[output]->WriteSamples(zeros, 0, frames, false);
        if (!ok)
        {
            // All writers are ended together before the error is thrown.
            writers.EndTogether(std::numeric_limits<unsigned long long>::max());
            ZET_THROW(SplitErrors::Writing(writers.GetFile(output)));
        }
        written += frames;
    }
}

} // namespace zet::split
