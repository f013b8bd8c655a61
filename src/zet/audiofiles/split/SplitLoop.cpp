#include "zet/audiofiles/split/SplitLoop.h"

#include "zet/audiofiles/split/SilentChannels.h"
#include "zet/audiofiles/split/SplitErrors.h"
#include "zet/utils/Exception.h"
#include "zet/utils/Interruption.h"

#include <algorithm>

namespace zet::split
{

SplitLoop::SplitLoop(BlockRoad& road_, ChannelWriters& writers_, BlockProgress& progress_,
                     std::function<File()> inputLastRead_)
    : road(road_), writers(writers_), progress(progress_), inputLastRead(std::move(inputLastRead_))
{
}

bool SplitLoop::Run(unsigned long long start, unsigned long long length)
{
    try
    {
        return split(start, length);
    }
    catch (...)
    {
        // Whatever ends the split (a failed read, a failed or throwing write) ends it after
        // the block being written: the outputs then hold the same frames, to be finished
        // together by their owner. The failure told is the first one.
        endBlockInHand();
        throw;
    }
}

bool SplitLoop::split(unsigned long long start, unsigned long long length)
{
    handedOver = start;
    bool stopped = false;
    for (unsigned long long position = start; position < length && !stopped;)
    {
        unsigned long long const count = std::min(road.GetFramesPerRead(), length - position);
        if (!road.Read(position, count))
            ZET_THROW(SplitErrors::Reading(inputLastRead()));
        for (unsigned long long done = 0; done < count;)
        {
            done += road.Gather(done, count - done);
            if (road.IsBlockFull())
                handOver();
        }
        position += count;
        stopped = Interruption::ReceivedSignal() != 0;
    }
    if (road.GetGatheredFrames() != 0)
        handOver();
    waitForWrites();
    return !stopped;
}

void SplitLoop::handOver()
{
    waitForWrites();
    // Here, not on the worker: the outputs' announcements go out in order.
    SilentChannels::StartSounding(road, writers, handedOver);
    unsigned long long const frames = road.GetGatheredFrames();
    road.HandOver();
    handedOverBeforeBlock = handedOver;
    handedOver += frames;
    writes.emplace(writers.Size(), [this](unsigned int output) {
        return writers[output] == nullptr || road.Write(*writers[output], output);
    });
    worker.Start([this] { writes->Work(); });
}

void SplitLoop::waitForWrites()
{
    if (!writes.has_value())
        return;
    if (auto const failed = endBlockInHand())
    {
        if (failed->thrown == nullptr)
            ZET_THROW(SplitErrors::Writing(writers.GetFile(failed->output)));
        // A standard exception (out of memory, say) tells itself here, whichever thread it
        // came on.
        ReraiseWithLocation(__FILE__, __LINE__, [&] { std::rethrow_exception(failed->thrown); });
    }
    progress.Written(handedOver);
}

std::optional<SplitLoop::FailedWrite> SplitLoop::endBlockInHand()
{
    if (!writes.has_value())
        return std::nullopt;
    // Whichever thread is done first takes outputs from the other.
    writes->Work();
    worker.Wait();
    std::optional<FailedWrite> failed;
    if (auto const output = writes->FirstFailed())
        failed = FailedWrite{*output, writes->GetThrown(*output)};
    writes.reset();
    // Every failed write of a block ends here: the outputs before the failed one may have
    // taken the block, those after it not; all of them end before it, as the failing one does.
    if (failed.has_value())
        writers.EndTogether(handedOverBeforeBlock);
    return failed;
}

} // namespace zet::split
