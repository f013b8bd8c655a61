#pragma once

#include "zet/audiofiles/AudioFileWriter.h"
#include "zet/audiofiles/SampleEncoding.h"

#include <optional>

namespace zet::split
{

/** How a split moves the chosen channels from the input to their outputs, one block at a
    time: how the frames read are gathered into a block, and how each output's channel of
    a block is written. The reading, the hand-over to the writes, their failures and the
    stop signals are the same on every road (SplitLoop). Outputs are numbered 0-based in
    the order of the chosen channels. */
class BlockRoad
{
public:
    virtual ~BlockRoad() = default;

    /** Frames that one read takes at most. */
    virtual unsigned long long GetFramesPerRead() const = 0;
    /** Reads count frames from position on; false when the input does not hold them. */
    virtual bool Read(unsigned long long position, unsigned long long count) = 0;
    /** Takes frames of the last read, count of them from its frame first on, into the
        block being gathered, as many as it has room for; returns how many it took. */
    virtual unsigned long long Gather(unsigned long long first, unsigned long long count) = 0;
    /** The frames in the block being gathered. */
    virtual unsigned long long GetGatheredFrames() const = 0;
    /** Whether the block being gathered is to be written now. */
    virtual bool IsBlockFull() const = 0;
    /** Whether output's channel is silent through the block being gathered. */
    virtual bool IsSilent(unsigned int output) const = 0;
    /** Makes the block gathered the one written, and starts gathering the next. The one
        written before must be written by then. */
    virtual void HandOver() = 0;
    /** Writes output's channel of the block handed over last; false when the writer
        fails. Runs beside other outputs' writes, on the writing thread or, once the next
        block is gathered, on the reading thread. */
    virtual bool Write(AudioFileWriter& writer, unsigned int output) const = 0;
    /** The encoding of the silence before an output's first sound; none for float zeros. */
    virtual std::optional<SampleEncoding> GetSilenceEncoding() const = 0;
};

} // namespace zet::split
