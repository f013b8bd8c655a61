#pragma once

#include "zet/audiofiles/AudioFileWriter.h"

#include <optional>

namespace zet::merge
{

/** How the blocks of a merge reach its output: every input's part of a block is read and
    laid into the output's frames, two blocks in turn, so that one is gathered while the
    other is written. */
class MergeRoad
{
public:
    virtual ~MergeRoad() = default;

    /** The frames of the block that starts at frame position, before the end of the inputs
        is taken into account. */
    virtual unsigned long long GetBlockFrames(unsigned long long position) const = 0;
    /** Reads count frames from position on of every input into the block being gathered;
        the input (0-based) whose read failed, if one did. */
    virtual std::optional<unsigned int> Gather(unsigned long long position, unsigned long long count) = 0;
    /** Makes the block gathered the one written and starts gathering the next; the one
        written before must be written by then. */
    virtual void HandOver() = 0;
    /** Writes the block handed over last; false when the writer fails. Runs on the writing
        thread beside the next Gather. */
    virtual bool Write(AudioFileWriter& writer) const = 0;
};

} // namespace zet::merge
