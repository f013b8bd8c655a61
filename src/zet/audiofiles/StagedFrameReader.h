#pragma once

#include "zet/audiofiles/ReadHelper.h"
#include "zet/audiofiles/SampleEncoding.h"
#include "zet/containers/MemoryBlock.h"
#include "zet/files/InputStream.h"

#include <optional>

namespace zet
{

/** Where each channel's sample lies within a frame: sampleBytes at sampleOffset inside a
    container of containerBytes, the containers side by side from the start of the frame. */
struct SampleContainer
{
    int containerBytes = 0;
    int sampleBytes = 0;
    int sampleOffset = 0;
};

/** Reads the interleaved frames of an uncompressed sample area through one staging block,
    allocated when the layout is set so that reading allocates nothing, and converts them
    with a ReadHelper member. */
class StagedFrameReader
{
public:
    /** Frames of bytesPerFrame bytes start at dataStart; a null conversion means the
        samples cannot be read. The conversion reads packed samples; samples in wider
        containers (or frames with bytes beyond their samples) are packed for it first. */
    void SetLayout(long long dataStart, int bytesPerFrame, unsigned int numChannels, ReadHelperFunction conversion,
                   SampleContainer container = {});

    bool CanRead() const noexcept { return conversion != nullptr && bytesPerFrame > 0; }
    /** Whether ReadPacked can deliver the frames as they lie: packed samples of bytesPerSample
        bytes that fill their frames. */
    bool CanReadPacked(int bytesPerSample) const noexcept
    {
        return CanRead() && isPacked && bytesPerFrame == static_cast<long long>(numChannels) * bytesPerSample;
    }
    /** encoding, when ReadPacked can deliver the frames in it as they lie; none otherwise. */
    std::optional<SampleEncoding> PackedEncoding(SampleEncoding const& encoding) const
    {
        if (!CanReadPacked(encoding.GetBytesPerSample()))
            return std::nullopt;
        return encoding;
    }

    /** numSamples frames from startFrame into destSamples[channel]; frames from numFramesHeld
        on are 0, a null pointer skips its channel. Without a conversion the frames held are
        left as they were. False when the input no longer holds frames it held: the file
        shrank or could not be read. */
    bool Read(InputStream& input, int** destSamples, unsigned long long numSamples, unsigned long long startFrame,
              unsigned long long numFramesHeld);

    /** numFrames whole frames from startFrame, unconverted, straight into dest. False when
        the frames are not packed samples of bytesPerSample bytes, lie beyond numFramesHeld,
        or the input no longer holds them. */
    /** Where in the file frame begins. */
    unsigned long long PositionOf(unsigned long long frame) const
    {
        return static_cast<unsigned long long>(dataStart + bytesPerFrame * static_cast<long long>(frame));
    }

    bool ReadPacked(InputStream& input, char* dest, int bytesPerSample, unsigned long long numFrames,
                    unsigned long long startFrame, unsigned long long numFramesHeld);

private:
    /** Moves each sample of frames frames to where a packed block would have it. */
    void packSamples(long long frames);

    long long dataStart = 0;
    long long bytesPerFrame = 0;
    unsigned int numChannels = 0;
    ReadHelperFunction conversion = nullptr;
    SampleContainer container;
    bool isPacked = true;
    MemoryBlock block;
    long long framesPerBlock = 0;
};

} // namespace zet
