#pragma once

#include "zet/audiofiles/split/BlockProgress.h"
#include "zet/audiofiles/split/BlockRoad.h"
#include "zet/audiofiles/split/ChannelWriters.h"
#include "zet/files/File.h"
#include "zet/utils/BackgroundWorker.h"
#include "zet/utils/SharedTasks.h"

#include <exception>
#include <functional>
#include <optional>

namespace zet::split
{

/** The split of one input, whatever road its blocks take: reads the input piece by piece,
    gathers the pieces into blocks and hands each block to a worker that writes the outputs
    while the next one is read; the reading thread, once it has gathered the next block,
    takes a share of the writes left. An output not yet started starts at its channel's first
    block that is not silent. Stops cleanly between pieces at a stop signal. */
class SplitLoop
{
public:
    /** inputLastRead names the file that a failed read reached. */
    SplitLoop(BlockRoad& road, ChannelWriters& writers, BlockProgress& progress,
              std::function<File()> inputLastRead);

    /** Splits the frames from start to length; false when a stop signal ended the split,
        with every output holding the same frames. Every failure throws, once the block
        being written is written or every output is cut back before it. */
    bool Run(unsigned long long start, unsigned long long length);

private:
    struct FailedWrite
    {
        unsigned int output;
        std::exception_ptr thrown; // null when the write only failed
    };

    /** Run, up to its failures. */
    bool split(unsigned long long start, unsigned long long length);
    /** Hands the block gathered to the worker once the one before is written. */
    void handOver();
    /** Waits until the block handed over is written, sharing the writes where the road
        does; throws when one of them failed or threw. */
    void waitForWrites();
    /** Waits as waitForWrites does; when a write failed or threw, ends every output before
        the block and tells the first that failed. */
    std::optional<FailedWrite> endBlockInHand();

    BlockRoad& road;
    ChannelWriters& writers;
    BlockProgress& progress;
    std::function<File()> inputLastRead;
    /** The frames handed over, and those handed over before the block being written. */
    unsigned long long handedOver = 0;
    unsigned long long handedOverBeforeBlock = 0;
    std::optional<SharedTasks> writes;
    // Declared after the writes: ending, it waits for the ones in hand.
    BackgroundWorker worker{"split-writer"};
};

} // namespace zet::split
