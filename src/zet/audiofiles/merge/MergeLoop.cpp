/*
 * Drives a merge one block at a time. This thread gathers a block, waits for the worker to finish
 * the block before, hands the new block over and starts the worker writing it, then moves on.
 * written and handedOver are shared with the worker and are read only once waitForWrite has
 * waited, which is also where progress is reported. Stop signals are checked only between blocks.
 */
#include "zet/audiofiles/merge/MergeLoop.h"

#include "zet/audiofiles/split/SplitErrors.h"
#include "zet/utils/Exception.h"
#include "zet/utils/Interruption.h"

#include <algorithm>

namespace zet::merge
{

MergeLoop::MergeLoop(MergeInputs const& inputs_, MergeRoad& road_, AudioFileWriter& writer_, File const& output_,
                     split::BlockProgress& progress_)
    : inputs(inputs_), road(road_), writer(writer_), output(output_), progress(progress_)
{
}

bool MergeLoop::Run()
{
    unsigned long long const length = inputs.GetLength();
    bool stopped = false;
    for (unsigned long long position = 0; position < length && !stopped;)
    {
        // The last block is cut at the end: with a length of 100000 and blocks of 65536, the
        // second count is 34464.
        unsigned long long const count = std::min(road.GetBlockFrames(position), length - position);
        if (auto const failed = road.Gather(position, count))
        {
            // The output keeps what was handed over before.
            waitForWrite();
            ZET_THROW(split::SplitErrors::Reading(inputs.GetFile(*failed)));
        }
        // The wait must come before HandOver, since HandOver turns the buffer being written into
        // the next one gathered.
        waitForWrite();
        road.HandOver();
        worker.Start([this] { written = road.Write(writer); });
        position += count;
        handedOver = position;
        stopped = Interruption::ReceivedSignal() != 0;
    }
    waitForWrite();
    return !stopped;
}

void MergeLoop::waitForWrite()
{
    // A standard exception (out of memory, say) tells itself here, on the reading thread.
    ReraiseWithLocation(__FILE__, __LINE__, [this] { worker.Wait(); });
    // written starts true, so a wait with no write started passes.
    if (!written)
        ZET_THROW(split::SplitErrors::Writing(output));
    progress.Written(handedOver);
}

} // namespace zet::merge
